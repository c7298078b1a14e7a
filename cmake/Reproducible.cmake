# What makes the Windows bundle rebuild byte for byte from the same commit, whoever builds it, where and
# when (README, "What ships"): no link time, no build path and no build date in the binaries.
#
# TORQUENIX_SOURCE_DATE_EPOCH and TORQUENIX_SOURCE_COMMIT: the time (seconds since 1970) and id of the
# commit being built, read when the build is configured (a new commit configures again). Whatever the
# build writes that needs a date or a unique name (the bill of materials) takes them from here, never
# from the clock. SOURCE_DATE_EPOCH in the environment, the usual convention, overrides the time, for
# a source tree without its git history.
include_guard(GLOBAL)

find_package(Git QUIET)
set(_torquenix_commit_time "")
set(TORQUENIX_SOURCE_COMMIT "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct:%H HEAD
                  OUTPUT_VARIABLE _torquenix_head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _torquenix_git
                  ERROR_QUIET)
  if(_torquenix_git EQUAL 0 AND _torquenix_head MATCHES "^([0-9]+):([0-9a-f]+)$")
    set(_torquenix_commit_time ${CMAKE_MATCH_1})
    set(TORQUENIX_SOURCE_COMMIT ${CMAKE_MATCH_2})
    # A commit, a checkout or a reset moves HEAD and writes its log: configure again then.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute
                            --git-path logs/HEAD
                    OUTPUT_VARIABLE _torquenix_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${_torquenix_head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_torquenix_head_log}")
    endif()
  endif()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TORQUENIX_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(TORQUENIX_SOURCE_DATE_EPOCH "${_torquenix_commit_time}")
endif()
if(NOT TORQUENIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The commit's time is unknown (no git history here, and SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\"): "
                      "build from a git clone, or set SOURCE_DATE_EPOCH to the source's time in seconds since 1970")
endif()
if(NOT TORQUENIX_SOURCE_COMMIT)
  # Without a commit id the document names derive from the time alone.
  set(TORQUENIX_SOURCE_COMMIT "source-date-${TORQUENIX_SOURCE_DATE_EPOCH}")
endif()
unset(_torquenix_commit_time)
unset(_torquenix_head)
unset(_torquenix_git)
unset(_torquenix_head_log)

if(WIN32 AND NOT MSVC)
  # No folder of this machine in the binaries: __FILE__ (assertions, log locations) names files
  # relative to the source or build folder. The build folder lies in the source folder, so its map
  # comes second: GCC tries the last-given map first.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>"
                      # __DATE__, __TIME__ and __TIMESTAMP__ would put the build's date in: refused.
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-Werror=date-time>")
  # No link time in the PE header and the export table: the linker writes zero.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
