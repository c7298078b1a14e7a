# The Windows bundle: the folder a user receives, build/windows/bundle. Targets and files are added
# with torquenix_bundle(); torquenix_finish_bundle() copies them there after every build and writes
# THIRD-PARTY-NOTICES.txt beside them (release/third_party_notices.py), from the linker map of each
# shipped target, the header-only libraries it is built with, and the OpenSSL prefix.

set(TORQUENIX_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
# The linker's map of each shipped target: what it took from which archive.
set(TORQUENIX_LINKER_MAP_DIR ${CMAKE_BINARY_DIR}/linker-maps)
file(MAKE_DIRECTORY ${TORQUENIX_LINKER_MAP_DIR})
# The third-party components as JSON, beside the notices, for the bill of materials.
set(TORQUENIX_COMPONENTS_FILE ${CMAKE_BINARY_DIR}/release/third-party-components.json)

# torquenix_bundle(TARGETS t... | FILES f... [DESTINATION subdir])
function(torquenix_bundle)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESTINATION" "TARGETS;FILES" ${ARGN})
  set(destination ${TORQUENIX_BUNDLE_DIR})
  set(relative "")
  if(ARG_DESTINATION)
    set(destination ${TORQUENIX_BUNDLE_DIR}/${ARG_DESTINATION})
    set(relative "${ARG_DESTINATION}/")
  endif()
  foreach(target IN LISTS ARG_TARGETS)
    set_property(GLOBAL APPEND PROPERTY TORQUENIX_BUNDLE_DEPENDS ${target})
    set_property(GLOBAL APPEND PROPERTY TORQUENIX_BUNDLE_COPIES "${destination}|$<TARGET_FILE:${target}>")
    set_property(GLOBAL APPEND PROPERTY TORQUENIX_BUNDLE_TARGETS "${relative}|${target}")
    if(NOT MSVC)
      target_link_options(${target} PRIVATE "-Wl,-Map=${TORQUENIX_LINKER_MAP_DIR}/${target}.map")
    endif()
  endforeach()
  foreach(file IN LISTS ARG_FILES)
    set_property(GLOBAL APPEND PROPERTY TORQUENIX_BUNDLE_COPIES "${destination}|${file}")
    set_property(GLOBAL APPEND PROPERTY TORQUENIX_BUNDLE_FILES "${relative}|${file}")
  endforeach()
endfunction()

# The host header folders (torquenix_host_headers) of |target| and of every library compiled into it:
# static, object and interface libraries it links, and theirs, but not another DLL, a file of its own.
function(_torquenix_compiled_in_headers target out)
  set(seen ${target})
  set(queue ${target})
  set(folders "")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(recorded ${current} TORQUENIX_HOST_HEADERS)
    if(recorded)
      list(APPEND folders ${recorded})
    endif()
    get_target_property(type ${current} TYPE)
    set(linked "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface_linked ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS linked interface_linked)
      if(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
        set(item ${CMAKE_MATCH_1})
      endif()
      if(item MATCHES "^(::@|\\$<)" OR NOT TARGET "${item}" OR item IN_LIST seen)
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      get_target_property(item_type ${item} TYPE)
      if(imported OR NOT item_type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND queue ${item})
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# The bundle's files for the notices: their place in the bundle, where they come from, the map of
# those we link and the header folders compiled into them.
function(_torquenix_write_bundle_manifest path)
  get_property(targets GLOBAL PROPERTY TORQUENIX_BUNDLE_TARGETS)
  get_property(files GLOBAL PROPERTY TORQUENIX_BUNDLE_FILES)
  set(entries "")
  foreach(row IN LISTS targets)
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 relative)
    list(GET parts 1 target)
    _torquenix_compiled_in_headers(${target} folders)
    list(TRANSFORM folders PREPEND "\"")
    list(TRANSFORM folders APPEND "\"")
    list(JOIN folders ", " folders)
    list(APPEND entries "{\"path\": \"${relative}$<TARGET_FILE_NAME:${target}>\", \"source\": \"$<TARGET_FILE:${target}>\", \"map\": \"${TORQUENIX_LINKER_MAP_DIR}/${target}.map\", \"headers\": [${folders}]}")
  endforeach()
  foreach(row IN LISTS files)
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 relative)
    list(GET parts 1 file)
    get_filename_component(name "${file}" NAME)
    list(APPEND entries "{\"path\": \"${relative}${name}\", \"source\": \"${file}\"}")
  endforeach()
  list(JOIN entries ",\n  " entries)
  set(version "${TORQUENIX_VERSION_MAJOR}.${TORQUENIX_VERSION_MINOR}.${TORQUENIX_VERSION_PATCH}.${TORQUENIX_VERSION_BUILD}")
  file(GENERATE OUTPUT ${path} CONTENT "{
 \"product\": \"${TORQUENIX_PRODUCT_NAME}\",
 \"version\": \"${version}\",
 \"sourceDir\": \"${CMAKE_SOURCE_DIR}\",
 \"binaryDir\": \"${CMAKE_BINARY_DIR}\",
 \"opensslPrefix\": \"${OPENSSL_WINDOWS_PREFIX}\",
 \"files\": [
  ${entries}
 ]
}
")
endfunction()

function(torquenix_finish_bundle)
  if(NOT WIN32)
    return()
  endif()
  get_property(depends GLOBAL PROPERTY TORQUENIX_BUNDLE_DEPENDS)
  get_property(copies GLOBAL PROPERTY TORQUENIX_BUNDLE_COPIES)
  set(commands "")
  foreach(copy IN LISTS copies)
    string(REPLACE "|" ";" parts "${copy}")
    list(GET parts 0 destination)
    list(GET parts 1 file)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${destination})
  endforeach()
  if(NOT MSVC)
    find_program(TORQUENIX_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    set(manifest ${CMAKE_BINARY_DIR}/release/bundle-manifest.json)
    _torquenix_write_bundle_manifest(${manifest})
    list(APPEND commands COMMAND ${TORQUENIX_DEBIAN_PYTHON3} ${CMAKE_SOURCE_DIR}/release/third_party_notices.py
                                 --manifest ${manifest} --licences ${CMAKE_SOURCE_DIR}/release/third_party_licences.json
                                 --notices ${TORQUENIX_BUNDLE_DIR}/${TORQUENIX_THIRD_PARTY_NOTICES_FILE_NAME}
                                 --components ${TORQUENIX_COMPONENTS_FILE})
  endif()
  add_custom_target(bundle ALL ${commands} COMMENT "Assembling ${TORQUENIX_BUNDLE_DIR}" VERBATIM)
  if(depends)
    add_dependencies(bundle ${depends})
  endif()
endfunction()
