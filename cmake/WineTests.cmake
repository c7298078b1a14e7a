# Wine tests that run side by side: each in a session of its own (scripts/wine-test.sh), with a Wine
# prefix copied from the tree's template (wine-template/, made once) and a private X display.
#
# torquenix_wine_test(NAME <name> [OWN_PREFIX] COMMAND <command> [<arg>...] [WORKING_DIRECTORY <dir>])
#   add_test() for a test that starts Windows programs: in the Windows tree it runs in a session of
#   its own; a <command> that is an executable target of this tree runs under Wine. In the other trees
#   it is add_test() itself. OWN_PREFIX: the test makes its Wine prefixes itself, as copies of the
#   template that TORQUENIX_WINE_TEMPLATE names; it gets the display only.
#
# A test program registered with a plain add_test(NAME n COMMAND <target>) gets a session of its own
# too, through the emulator (scripts/wine-exec.sh). Tests that share something that cannot be private
# (a port fixed by the outside world, a file outside the tree) say so with RESOURCE_LOCK, named for it.
include_guard(GLOBAL)

function(torquenix_wine_test)
  cmake_parse_arguments(ARG "OWN_PREFIX" "NAME;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "torquenix_wine_test: NAME <name> [OWN_PREFIX] COMMAND <command>... expected")
  endif()
  set(command ${ARG_COMMAND})
  if(WIN32)
    list(POP_FRONT command program)
    if(TARGET ${program})
      get_target_property(type ${program} TYPE)
      if(type STREQUAL "EXECUTABLE")
        set(program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
      endif()
    endif()
    set(session ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh run --name ${ARG_NAME})
    if(ARG_OWN_PREFIX)
      list(APPEND session --own-prefix)
    endif()
    set(command ${session} ${program} ${command})
  endif()
  if(ARG_WORKING_DIRECTORY)
    add_test(NAME ${ARG_NAME} COMMAND ${command} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${command})
  endif()
endfunction()

# The template every Wine test copies, made by the Windows tree's build (once: its mark of completion is
# the command's output; made again when the script that makes it changes), beside the compiling, so that
# no test's time goes into making it and a test run by hand with ctest finds it made. A test run without
# it (the template removed since) makes it itself. The test wine_template reads back what it holds.
if(WIN32 AND TORQUENIX_TESTS)
  set(TORQUENIX_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
  add_custom_command(OUTPUT ${TORQUENIX_WINE_TEMPLATE}/.complete
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TORQUENIX_WINE_TEMPLATE}/.complete
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh template ${TORQUENIX_WINE_TEMPLATE}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh ${PROJECT_SOURCE_DIR}/scripts/xvfb.sh
    COMMENT "The Wine template that every Wine test copies"
    VERBATIM)
  add_custom_target(wine_template ALL DEPENDS ${TORQUENIX_WINE_TEMPLATE}/.complete)
  add_test(NAME wine_template COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh check ${TORQUENIX_WINE_TEMPLATE})
endif()
