# Resources of TORQUENIX.exe: the icon (drawn at build time), the manifest and the version block.
#
# Include from the directory that defines the program, then:
#   add_executable(TORQUENIX WIN32 ... ${TORQUENIX_RESOURCE_SOURCES})
#   target_include_directories(TORQUENIX PRIVATE ${TORQUENIX_RESOURCE_INCLUDE_DIR})
# The second line lets the code include "resource.h". The product name and version come from
# <torquenix/version.h>, which the build writes from cmake/SharedNames.cmake.

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TORQUENIX_RESOURCE_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}")

set(_torquenix_icon "${CMAKE_CURRENT_BINARY_DIR}/app_icon.ico")
set(_torquenix_rc "${CMAKE_CURRENT_LIST_DIR}/Runner.rc")

add_custom_command(
  OUTPUT "${_torquenix_icon}"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/make_icon.py" "${_torquenix_icon}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make_icon.py"
  COMMENT "Drawing the program icon"
  VERBATIM)

# The resource compiler reports no header or file dependencies to the build tool, so they are
# listed here; the icon also appears among the sources so the target runs the command above.
set_source_files_properties("${_torquenix_rc}" PROPERTIES
  INCLUDE_DIRECTORIES "${CMAKE_CURRENT_BINARY_DIR};${CMAKE_CURRENT_LIST_DIR};${TORQUENIX_SHARED_NAMES_DIR}"
  OBJECT_DEPENDS "${_torquenix_icon};${CMAKE_CURRENT_LIST_DIR}/runner.exe.manifest;${TORQUENIX_SHARED_NAMES_DIR}/torquenix/version.h;${CMAKE_CURRENT_LIST_DIR}/resource.h")

set(TORQUENIX_RESOURCE_SOURCES "${_torquenix_rc}" "${_torquenix_icon}")

unset(_torquenix_icon)
unset(_torquenix_rc)
