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
  # The tests' own code, GoogleTest and whatever links it, compiles with -Og in the optimized trees: it
  # drives the code under test, which keeps the tree's -O2, and takes a sixth to a third less time to
  # compile so (-Og keeps the flow analysis that the warnings on uninitialized values need). MSVC has no
  # such level (/O1 is for size): it keeps the tree's.
  if(NOT MSVC)
    foreach(gtest_target IN ITEMS gtest gtest_main)
      target_compile_options(${gtest_target} PUBLIC "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>")
    endforeach()
  endif()
endif()

# The benchmark programs of the native trees (not tests: build/native/bin/*benchmark*, *_weights, with
# Google Benchmark): built in the native tree only, whose optimized code their figures are about. Under
# the sanitizers the figures would mean nothing, and the native tree compiles them already.
set(TORQUENIX_BENCHMARKS OFF)
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  find_package(benchmark QUIET)
  set(TORQUENIX_BENCHMARKS ${benchmark_FOUND})
endif()

function(torquenix_test_subdirectory dir)
  if(TORQUENIX_TESTS)
    add_subdirectory(${dir})
  endif()
endfunction()

# torquenix_tests_in_own_folder(TEST...): each test runs in an empty folder of its own under
# build/<tree>/test-folders/, made afresh each time the tree is configured. For the tests that call the
# certificate plugin, which writes its scratch file into the working folder: whatever a run leaves there
# stays inside the build tree and cannot meet another test's, nor the checkout.
function(torquenix_tests_in_own_folder)
  foreach(test IN LISTS ARGN)
    set(folder ${CMAKE_BINARY_DIR}/test-folders/${test})
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    set_tests_properties(${test} PROPERTIES WORKING_DIRECTORY ${folder})
  endforeach()
endfunction()

# Wine tests side by side, each in a session of its own: torquenix_wine_test().
include(${CMAKE_CURRENT_LIST_DIR}/WineTests.cmake)
