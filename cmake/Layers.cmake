# The dependency rules of the README's Layout, checked on every target when the build is configured:
# a target links only targets of its own layer or of a layer below it, and the system's code (runner/,
# vexolt/windows/) never links the stand-in engine's own interface (flutter_standin). Tests may link
# anything, and what lies outside the tree (OpenSSL, GoogleTest) is not checked.
#
# The layers, lowest first, by the folder a target is defined in:
#   0  the names the build writes (cmake/SharedNames.cmake), base/win, base/openssl (the OpenSSL owners);
#      base/support_log: the support log, which the runner and the updater's Windows edges both write;
#      launcher/: the install layout that the setup, the launcher, the program and its updater share,
#      and the launcher, which uses nothing else
#   1  platform/flutter: the stand-in engine and client wrapper, and beside them (engine_owner/) the
#      owner of an engine made through the engine's function interface
#   2  platform/plugins: the stand-ins of the outside plugins
#   3  vexolt/windows: the certificate plugin; updater/: the updater (its portable core, the keys it
#      trusts, its Windows edges)
#   4  runner: TORQUENIX.exe, which binds the plugin libraries and runs the updater
#   5  what uses the product: vexolt/client, dart_app (the stand-in application), tools/, installer/
#   tests: any folder named test or fuzz, and what lies below one; and a target whose sources lie there

# The layer of the folder |dir| (absolute) into |out|: a number, "test", or "" for a folder outside
# these rules.
function(_torquenix_layer_of dir out)
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${dir}")
  if(relative MATCHES "^\\.\\./")
    set(layer "")
  elseif(relative MATCHES "(^|/)(test|fuzz)(/|$)")
    set(layer "test")
  elseif(relative STREQUAL "" OR relative MATCHES "^(base/win|base/openssl|base/support_log|launcher)(/|$)")
    set(layer 0)
  elseif(relative MATCHES "^platform/flutter(/|$)")
    set(layer 1)
  elseif(relative MATCHES "^platform/plugins(/|$)")
    set(layer 2)
  elseif(relative MATCHES "^(vexolt/windows|updater)(/|$)")
    set(layer 3)
  elseif(relative MATCHES "^runner(/|$)")
    set(layer 4)
  elseif(relative MATCHES "^(vexolt/client|dart_app|tools|installer)(/|$)")
    set(layer 5)
  else()
    message(FATAL_ERROR "cmake/Layers.cmake: ${relative}/ is in no layer; add it to the Layout rules")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The layer of |target| into |out|: its folder's, or "test" when its sources lie in a test folder.
function(_torquenix_target_layer target out)
  get_target_property(source_dir ${target} SOURCE_DIR)
  _torquenix_layer_of("${source_dir}" layer)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
    string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
    if(in_build EQUAL -1 AND relative MATCHES "(^|/)(test|fuzz)/")
      set(layer "test")
    endif()
  endforeach()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Every target defined in |dir| and below it, into |out|.
function(_torquenix_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _torquenix_targets_below("${subdirectory}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# torquenix_check_layers(): call last in the top-level CMakeLists.txt.
function(torquenix_check_layers)
  _torquenix_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(violations "")
  foreach(target IN LISTS targets)
    _torquenix_target_layer(${target} layer)
    if(layer STREQUAL "test" OR layer STREQUAL "")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(linked "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface_linked ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS linked interface_linked)
      # Not targets: system libraries, linker flags, generator expressions and the markers that CMake
      # puts around what another folder's target_link_libraries added.
      if(item MATCHES "^(::@|\\$<)" OR NOT TARGET "${item}")
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      _torquenix_target_layer(${item} item_layer)
      if(item_layer STREQUAL "")
        continue()
      endif()
      if(item_layer STREQUAL "test" OR item_layer GREATER layer)
        string(APPEND violations "\n  ${target} (layer ${layer}) links ${item} (layer ${item_layer})")
      elseif(item STREQUAL "flutter_standin" AND layer GREATER_EQUAL 3 AND layer LESS_EQUAL 4)
        string(APPEND violations "\n  ${target}, the system's code, links the stand-in engine's own interface")
      endif()
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "Dependencies that break the Layout rules (cmake/Layers.cmake):${violations}")
  endif()
endfunction()
