# The names and numbers that code in more than one language spells, declared here once. The build
# writes them for C++ and the resource compiler, the NSIS script, Python and the shell
# (torquenix_write_shared_names); nothing else spells them out, so a rename is an edit here. The names
# test (test/shared_names) pins each one to the value that the world outside the build knows it by.

# The product and its version: the window title carries "19.1.1", the program file's version block
# "19.1.1+403" and 19.1.1.403, the setup program's name 19.1.1.403.
set(TORQUENIX_PRODUCT_NAME "TORQUENIX")
set(TORQUENIX_VERSION_MAJOR 19)
set(TORQUENIX_VERSION_MINOR 1)
set(TORQUENIX_VERSION_PATCH 1)
# The fourth number, the build number, is the one a release pipeline sets when it configures
# (-DTORQUENIX_VERSION_BUILD=410), and the one the updater compares: a newer setup has a higher one.
# 403 is the build the tests know.
set(TORQUENIX_VERSION_BUILD 403 CACHE STRING "The build number, the fourth part of the file version (0-65535)")
# A version block holds each part in 16 bits; anything else would wrap silently in the resource compiler.
if(NOT TORQUENIX_VERSION_BUILD MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)$" OR TORQUENIX_VERSION_BUILD GREATER 65535)
  message(FATAL_ERROR "TORQUENIX_VERSION_BUILD = \"${TORQUENIX_VERSION_BUILD}\" is not a number from 0 to 65535")
endif()

# The bundle's third-party notices (written by the build, installed with the program, offered on the
# setup's last page): the name users and their lawyers look for.
set(TORQUENIX_THIRD_PARTY_NOTICES_FILE_NAME "THIRD-PARTY-NOTICES.txt")

# The install folder's layout (launcher/): one folder per build, BUILD_FOLDER_PREFIX and its four-part
# build (STAGE_ and TRASH_FOLDER_PREFIX the folders being written and being removed); the state file INSTALL_STATE_FILE_NAME, which says which of them is current; and the folder of
# the bundle that holds the launcher, which the setup puts at the install folder's top. The setup, the
# uninstaller, the launcher, the program and the tests of every later version use them.
set(TORQUENIX_LAUNCHER_FOLDER_NAME "launcher")

# The feed the updater asks for a newer version: fixed when configuring (a release pipeline names its
# server), https, or plain http to this machine only. An administrator can point a copy elsewhere by
# policy; the default lies in a domain reserved for examples, so a build that names none asks nobody.
set(TORQUENIX_UPDATE_FEED_URL "https://updates.torquenix.example/windows-x64/update.json" CACHE STRING
    "The URL of the signed update feed that the program checks")
if(NOT TORQUENIX_UPDATE_FEED_URL MATCHES "^(https://[A-Za-z0-9.-]+|http://(127\\.0\\.0\\.1|localhost))(:[0-9]+)?(/[A-Za-z0-9._~:/?!&*+,=%-]*)?$")
  message(FATAL_ERROR "TORQUENIX_UPDATE_FEED_URL = \"${TORQUENIX_UPDATE_FEED_URL}\" is not an https URL (or http to "
                      "127.0.0.1 or localhost) of letters, digits and . _ ~ : / ? ! & * + , = % - only (no fragment: the "
                      "updater refuses one)")
endif()

# One row per name: NAME|value, NAME|value|wide for a name that C++ passes to the wide Windows API, or
# NAME|value|url for a URL. NAME becomes kCamelCase in C++ (SINGLE_INSTANCE_MUTEX_NAME:
# kSingleInstanceMutexName) and stays NAME in NSIS, Python and the shell. Values are plain: letters,
# digits and _ . + - / only; a URL may also hold ~ : ? # ! & * , = % (never a quote, a backslash, a
# blank, $, @ or ;, which one of the languages or this file's own writing would read otherwise). The
# setup program needs no URL: NSIS gets none.
set(TORQUENIX_SHARED_NAMES
  # The named mutex that the first copy of TORQUENIX.exe owns while it runs. The setup program and the
  # uninstaller of every version look for it, so it outlives any one version.
  "SINGLE_INSTANCE_MUTEX_NAME|mutex"
  # The class of TORQUENIX.exe's top-level window. A fact of the world outside: programs built on the
  # same desktop shell use this class name, and a second copy finds the first one's window by it.
  "WINDOW_CLASS_NAME|FLUTTER_RUNNER_WIN32_WINDOW|wide"
  # The certificate plugin's scratch file, in the working directory; the uninstaller removes a leftover.
  "CERTIFICATE_SCRATCH_FILE_NAME|cert_temp.pfx"
  # The method channel between the Dart application and the certificate plugin, and its methods: a
  # bundle's fields, the certificates of the user's personal store, a signature with one of them.
  # Facts of the world outside: the application's Dart code uses the same names.
  "VEXOLT_CHANNEL_NAME|vexolt"
  "GET_CERTIFICATE_METHOD|getCertificate"
  "LIST_CERTIFICATES_METHOD|listCertificates"
  "SIGN_WITH_CERTIFICATE_METHOD|signWithCertificate"
  # The method channel on which TORQUENIX.exe tells the application of later starts that a second copy
  # handed on, and its two methods. Facts of the world outside: the application's Dart code uses them.
  "INSTANCE_CHANNEL_NAME|torquenix/instance"
  "FORWARDED_START_METHOD|forwardedStart"
  "TAKE_FORWARDED_STARTS_METHOD|takeForwardedStarts"
  # The ProgID under which the setup offers TORQUENIX.exe in "Open with" for .pfx and .p12; the
  # uninstaller of every version removes it by this name.
  "CERTIFICATE_PROG_ID|TORQUENIX.Certificado"
  "THIRD_PARTY_NOTICES_FILE_NAME|${TORQUENIX_THIRD_PARTY_NOTICES_FILE_NAME}"
  # The updater's feed: the platform that a feed names (one feed per platform), the payload type of its
  # signature envelope, and the URL it is fetched from by default. The publishing tool writes the first
  # two, the program checks them.
  "UPDATE_PLATFORM|windows-x64"
  "UPDATE_PAYLOAD_TYPE|application/vnd.torquenix.update+json"
  "UPDATE_FEED_URL|${TORQUENIX_UPDATE_FEED_URL}|url"
  # The method channel on which the application learns of updates and asks for them: the status
  # ("state"), a check at once, installing a ready update and starting again, and the status sent on
  # each change. Facts of the world outside: the application's Dart code uses them.
  "UPDATE_CHANNEL_NAME|torquenix/update"
  "UPDATE_STATE_METHOD|state"
  "UPDATE_CHECK_NOW_METHOD|checkNow"
  "INSTALL_AND_RESTART_METHOD|installAndRestart"
  "UPDATE_STATE_CHANGED_METHOD|stateChanged"
  # The folder under the user's %LOCALAPPDATA%\<product> where the updater keeps the one setup it
  # downloaded (or the part of one); the uninstaller removes it with the program.
  "UPDATES_FOLDER_NAME|updates|wide"
  "BUILD_FOLDER_PREFIX|app-|wide"
  # A build being written (never started), and a folder being taken away whole.
  "STAGE_FOLDER_PREFIX|stage-|wide"
  "TRASH_FOLDER_PREFIX|trash-|wide"
  # Held by a setup while it runs: the launcher takes nothing away then (a stage being written, a
  # build folder not yet current).
  "SETUP_RUNNING_MUTEX_NAME|TORQUENIX-setup-running|wide"
  "INSTALL_STATE_FILE_NAME|current-build.txt|wide"
  "LAUNCHER_FOLDER_NAME|${TORQUENIX_LAUNCHER_FOLDER_NAME}|wide"
  # The user's registry key under Software\<product> where the updater keeps what it remembers, and the
  # value in it where a setup that the updater started records how it ended, for the next start.
  "UPDATE_STORE_KEY_NAME|Update|wide"
  "SETUP_OUTCOME_VALUE_NAME|SetupOutcome|wide"
)

# torquenix_write_shared_names(<folder>): writes into <folder>
#   torquenix/version.h       the product and version as plain #defines, for C++ and the resource compiler
#   torquenix/shared_names.h  the names as C++ constants
#   shared_names.nsh          the names as NSIS !defines
#   shared_names.py           both as Python constants
#   shared_names.sh           both as shell variables
# and makes the interface library torquenix_shared_names, which puts <folder> on the include path, and
# TORQUENIX_SHARED_NAMES_DIR, <folder> for what is not C++.
function(torquenix_write_shared_names folder)
  set(version "${TORQUENIX_VERSION_MAJOR}.${TORQUENIX_VERSION_MINOR}.${TORQUENIX_VERSION_PATCH}")
  set(values
    "PRODUCT_NAME|${TORQUENIX_PRODUCT_NAME}"
    "VERSION|${version}"
    "VERSION_WITH_BUILD|${version}+${TORQUENIX_VERSION_BUILD}"
    "FILE_VERSION|${version}.${TORQUENIX_VERSION_BUILD}"
    ${TORQUENIX_SHARED_NAMES})

  set(header_note "Made by the build from cmake/SharedNames.cmake; change the names there.")
  set(cpp "// ${header_note}\n#ifndef TORQUENIX_SHARED_NAMES_H_\n#define TORQUENIX_SHARED_NAMES_H_\n\n")
  set(nsis "; ${header_note}\n")
  set(python "\"\"\"${header_note}\"\"\"\n\n")
  set(shell "# ${header_note}\n")
  foreach(row IN LISTS values)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 value)
    list(LENGTH fields field_count)
    set(kind "")
    if(field_count GREATER 2)
      list(GET fields 2 kind)
    endif()
    if(kind STREQUAL "url")
      set(value_pattern "^[a-z]+://[A-Za-z0-9._~:/?#!&*+,=%-]+$")
    else()
      set(value_pattern "^[A-Za-z0-9_.+/-]+$")
    endif()
    if(NOT name MATCHES "^[A-Z][A-Z0-9_]*$" OR NOT value MATCHES "${value_pattern}")
      message(FATAL_ERROR "cmake/SharedNames.cmake: ${name} = \"${value}\" is not a plain name and value")
    endif()
    string(APPEND python "${name} = \"${value}\"\n")
    string(APPEND shell "${name}='${value}'\n")
    # The setup program takes the product and version from the program file it ships.
    if(name MATCHES "^(PRODUCT_NAME|VERSION|VERSION_WITH_BUILD|FILE_VERSION)$")
      continue()
    endif()
    if(NOT kind STREQUAL "url")
      string(APPEND nsis "!define ${name} \"${value}\"\n")
    endif()
    # SINGLE_INSTANCE_MUTEX_NAME: kSingleInstanceMutexName.
    string(TOLOWER "${name}" lower)
    string(REPLACE "_" ";" words "${lower}")
    set(identifier "k")
    foreach(word IN LISTS words)
      string(SUBSTRING "${word}" 0 1 first)
      string(SUBSTRING "${word}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      string(APPEND identifier "${first}${rest}")
    endforeach()
    if(kind STREQUAL "wide")
      string(APPEND cpp "inline constexpr wchar_t ${identifier}[] = L\"${value}\";\n")
    else()
      string(APPEND cpp "inline constexpr char ${identifier}[] = \"${value}\";\n")
    endif()
  endforeach()
  string(APPEND cpp "\n#endif  // TORQUENIX_SHARED_NAMES_H_\n")

  # Plain #defines and C comments only: the resource compiler reads this one too.
  set(version_h "/* ${header_note} */
#ifndef TORQUENIX_VERSION_H
#define TORQUENIX_VERSION_H

#define TORQUENIX_PRODUCT_NAME \"${TORQUENIX_PRODUCT_NAME}\"

#define TORQUENIX_VERSION_MAJOR ${TORQUENIX_VERSION_MAJOR}
#define TORQUENIX_VERSION_MINOR ${TORQUENIX_VERSION_MINOR}
#define TORQUENIX_VERSION_PATCH ${TORQUENIX_VERSION_PATCH}
#define TORQUENIX_VERSION_BUILD ${TORQUENIX_VERSION_BUILD}

/* The version users see, e.g. in the window title. */
#define TORQUENIX_VERSION \"${version}\"
/* The build number appears only in the file's version block. */
#define TORQUENIX_VERSION_WITH_BUILD \"${version}+${TORQUENIX_VERSION_BUILD}\"
/* The four numbers, as the fixed version of the program file and the setup program give them. */
#define TORQUENIX_FILE_VERSION \"${version}.${TORQUENIX_VERSION_BUILD}\"

#endif
")

  # Written only when the text changes, so that an unchanged configure rebuilds nothing.
  file(CONFIGURE OUTPUT "${folder}/torquenix/shared_names.h" CONTENT "${cpp}" @ONLY)
  file(CONFIGURE OUTPUT "${folder}/torquenix/version.h" CONTENT "${version_h}" @ONLY)
  file(CONFIGURE OUTPUT "${folder}/shared_names.nsh" CONTENT "${nsis}" @ONLY)
  file(CONFIGURE OUTPUT "${folder}/shared_names.py" CONTENT "${python}" @ONLY)
  file(CONFIGURE OUTPUT "${folder}/shared_names.sh" CONTENT "${shell}" @ONLY)

  set(TORQUENIX_SHARED_NAMES_DIR "${folder}" PARENT_SCOPE)
  add_library(torquenix_shared_names INTERFACE)
  target_include_directories(torquenix_shared_names INTERFACE "${folder}")
endfunction()
