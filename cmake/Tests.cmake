# Whether this tree has tests: every tree but a bundle-only Windows one (TORQUENIX_BUNDLE_ONLY). A folder
# of tests is added through torquenix_test_subdirectory(); test targets defined beside product code sit
# under if(TORQUENIX_TESTS).
include_guard(GLOBAL)

if(TORQUENIX_BUNDLE_ONLY)
  set(TORQUENIX_TESTS OFF)
else()
  set(TORQUENIX_TESTS ON)
  enable_testing()
  # GoogleTest from the sources Debian ships, so that the Windows build has it too.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

function(torquenix_test_subdirectory dir)
  if(TORQUENIX_TESTS)
    add_subdirectory(${dir})
  endif()
endfunction()

# Wine tests side by side, each in a session of its own: torquenix_wine_test().
include(${CMAKE_CURRENT_LIST_DIR}/WineTests.cmake)
