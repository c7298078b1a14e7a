; The TORQUENIX setup program: a per-user install (no elevation) into %LOCALAPPDATA%\Programs\TORQUENIX,
; with Start menu and desktop shortcuts, an uninstall entry, upgrades in place and an uninstaller.
; Each build lies whole in a folder of its own (BUILD_FOLDER_PREFIX and its four-part build), the
; launcher at the folder's top starts the one the state file (INSTALL_STATE_FILE_NAME) names: the setup
; writes the new build beside the one that runs, has its helper check every file against the setup's
; own list (sizes and SHA-256) and make it current in one step, and never writes over, deletes or
; renames a file of a build that may run. build_setup.py writes the product header (name, version,
; company, paths), the build's list and the commands that write its files, and runs makensis on this
; script. The names the program shares with it (its single-instance
; mutex SINGLE_INSTANCE_MUTEX_NAME, the plugin's scratch file CERTIFICATE_SCRATCH_FILE_NAME) come from the
; build's shared_names.nsh.

!include "${PRODUCT_HEADER}"
!include "${SHARED_NAMES}"

Unicode true
; Wine runs only 64-bit programs, and the program itself is one.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true
; A file that cannot be written ends the setup with an error, silently too: never a build with a file
; missing or left from another build.
AllowSkipFiles off

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_NAME}"
!define UNINSTALLER "desinstalar.exe"
!define SHORTCUT "${PRODUCT_NAME}.lnk"
; What the program keeps for the user (the window's placement), removed with the program.
!define SETTINGS_KEY "Software\${PRODUCT_NAME}"
; "Open with" for certificate bundles: our ProgID CERTIFICATE_PROG_ID (shared_names.nsh), and the
; extensions that list it. The extensions' own default handler (the system's certificate import) is
; never touched.
!define CLASSES_KEY "Software\Classes"
!define SHCNE_ASSOCCHANGED 0x08000000
!define SHCNF_IDLIST 0
; Exit codes (README, "Setup program for Windows"): 0 installed, and what starts now is this build;
; 2 nothing changed because the program runs; 3 the build could not be written whole (a file refused,
; the disk full, a file not as listed), nothing changed; 4 it could not be made current, nothing
; changed. The setup's helper answers with the same codes.
!define EXIT_PROGRAM_RUNNING 2
!define EXIT_NOT_WRITTEN 3
!define EXIT_NOT_SWITCHED 4
; The helper's answer when the build's folder is already there, whole.
!define HELPER_ALREADY_WHOLE 10
!define ERROR_ACCESS_DENIED 5

Name "${PRODUCT_NAME}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An installed copy is upgraded where it is, unless /D= says otherwise.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${PRODUCT_VERSION}"

VIProductVersion "${PRODUCT_VERSION}"
VIFileVersion "${PRODUCT_VERSION}"

!finalize '"${SIGN}" "%1"' = 0
; The signed uninstaller is kept for the bill of materials, which lists the files the setup installs.
!uninstfinalize '"${SIGN}" "%1" "${GENERATED}/signed-uninstaller.exe"' = 0

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ABORTWARNING
!define MUI_ICON "${GENERATED}/program.ico"
!define MUI_UNICON "${GENERATED}/program.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
; The third-party notices that ship with the program, offered unticked: opened in the user's text viewer.
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${BUILD_FOLDER}\${THIRD_PARTY_NOTICES_FILE_NAME}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Ver os avisos de terceiros (licenças)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "${COMPANY_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "${LEGAL_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalação do ${PRODUCT_NAME} ${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${PRODUCT_VERSION}"

; Installer and uninstaller functions that both need, defined once for each ("" or "un.").
!macro SHARED_FUNCTIONS UN
  ; Quits before anything changes while the program runs. Interactively the user may close it and try
  ; again; silently the exit code tells the caller.
  Function ${UN}WaitUntilProgramClosed
    Push $0
    Push $1
    retry:
      ; A mutex this user may not open (a copy started as administrator) exists all the same.
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${SINGLE_INSTANCE_MUTEX_NAME}") p .r0 ?e'
      Pop $1
      ${If} $0 P<> 0
      ${OrIf} $1 = ${ERROR_ACCESS_DENIED}
        ${If} $0 P<> 0
          System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
        ${IfNot} ${Silent}
          MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Feche o ${PRODUCT_NAME} para continuar." IDRETRY retry
        ${EndIf}
        !if "${UN}" == ""
          Call RecordProgramRunning
        !endif
        SetErrorLevel ${EXIT_PROGRAM_RUNNING}
        Quit
      ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd

  ; Removes what the installed file list of a copy from before build folders names: the files, then
  ; their folders when empty. Without a list there is nothing to do. The setup's helper does this for
  ; the setup.
  !if "${UN}" == "un."
  Function ${UN}RemoveListedFiles
    Push $0
    Push $1
    Push $2
    ClearErrors
    FileOpen $0 "$INSTDIR\${FILE_LIST}" r
    ${IfNot} ${Errors}
      ${Do}
        ClearErrors
        FileReadUTF16LE $0 $1
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        Call ${UN}TrimLineEnd
        ${If} $1 == ""
          ${Continue}
        ${EndIf}
        StrCpy $2 $1 1 -1
        ${If} $2 == "\"
          RMDir "$INSTDIR\$1"
        ${Else}
          Delete "$INSTDIR\$1"
        ${EndIf}
      ${Loop}
      FileClose $0
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
  !endif

  ; $1 without its line end.
  !if "${UN}" == "un."
  Function ${UN}TrimLineEnd
    Push $2
    ${Do}
      StrCpy $2 $1 1 -1
      ${If} $2 == "$\n"
      ${OrIf} $2 == "$\r"
        StrCpy $1 $1 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    Pop $2
  FunctionEnd
  !endif
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; The size in KB (rounded up) of what the current build takes: its folder, the launcher, the state
; file and the uninstaller. A previous build kept on probation and files the user added do not count.
Var SizeBytes
Function InstalledSizeKB
  Push $0
  Push $1
  Push $2
  ${GetSize} "$INSTDIR\${BUILD_FOLDER}" "/S=0B" $SizeBytes $1 $2
  Push "$INSTDIR\${PROGRAM_FILE}"
  Call AddFileSize
  Push "$INSTDIR\${INSTALL_STATE_FILE_NAME}"
  Call AddFileSize
  Push "$INSTDIR\${UNINSTALLER}"
  Call AddFileSize
  IntOp $SizeBytes $SizeBytes + 1023
  IntOp $SizeBytes $SizeBytes / 1024
  Pop $2
  Pop $1
  Pop $0
  Push $SizeBytes
FunctionEnd

; Adds the size of the file named on the stack to $SizeBytes.
Function AddFileSize
  Exch $0
  Push $1
  Push $2
  FileOpen $1 $0 r
  FileSeek $1 0 END $2
  FileClose $1
  IntOp $SizeBytes $SizeBytes + $2
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Test-only: TORQUENIX_SETUP_TEST_STOP_AFTER=<step> ends the setup right after that step, as a power
; cut there would (the tests run every step so). A copy left so starts as a kill there leaves it.
!macro TEST_STOP_AFTER STEP
  ReadEnvStr $R9 TORQUENIX_SETUP_TEST_STOP_AFTER
  ${If} $R9 == "${STEP}"
    SetErrorLevel 99
    Quit
  ${EndIf}
!macroend

; Runs the setup's helper with ARGUMENTS; its exit code in $0.
!macro HELPER ARGUMENTS
  ExecWait '"$PLUGINSDIR\${HELPER}" ${ARGUMENTS}' $0
  ${If} ${Errors}
    StrCpy $0 ${EXIT_NOT_WRITTEN}
  ${EndIf}
!macroend

; Ends the setup with exit code $0 when it is not 0: nothing that starts has changed. An update's setup
; says so for the program's next start (setup_outcome.nsh).
!macro QUIT_UNLESS_DONE
  ${If} $0 <> 0
    !insertmacro RECORD_SETUP_OUTCOME "failed"
    SetErrorLevel $0
    Quit
  ${EndIf}
!macroend

; The program's updater starts the setup as "/S /UPDATE" (and "/RESTART" when the program is to start
; again) just before the program exits: the setup waits for the running copy to go instead of refusing.
; TEST_UPDATE_WAIT_STEPS comes only from build_setup.py --test-update-wait-steps, which the updater's
; tests give for the one setup whose wait they see run out three times; a setup signed with a real
; certificate is never built so, and installer_setup_wait checks that the package's setup waits 60 s.
!ifdef TEST_UPDATE_WAIT_STEPS
  !define UPDATE_WAIT_STEPS ${TEST_UPDATE_WAIT_STEPS}
!else
  !define UPDATE_WAIT_STEPS 240
!endif
!define UPDATE_WAIT_STEP_MS 250
Var UpdateMode
Var RestartMode
!include "setup_outcome.nsh"

Function ReadUpdateOptions
  Push $0
  Push $1
  StrCpy $UpdateMode 0
  StrCpy $RestartMode 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    StrCpy $UpdateMode 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/RESTART" $1
  ${IfNot} ${Errors}
    StrCpy $RestartMode 1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Up to 60 seconds (UPDATE_WAIT_STEPS of UPDATE_WAIT_STEP_MS) for the single-instance mutex to go; then
; WaitUntilProgramClosed decides as for any other start.
Function WaitForRunningCopyToExit
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${SINGLE_INSTANCE_MUTEX_NAME}") p .r0 ?e'
    Pop $1
    ${If} $0 P= 0
    ${AndIf} $1 <> ${ERROR_ACCESS_DENIED}
      ${Break}
    ${EndIf}
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 >= ${UPDATE_WAIT_STEPS}
      ${Break}
    ${EndIf}
    Sleep ${UPDATE_WAIT_STEP_MS}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  Call ReadUpdateOptions
  ${If} $UpdateMode = 1
    Call WaitForRunningCopyToExit
  ${EndIf}
  Call WaitUntilProgramClosed
FunctionEnd

; An update asked to start the program again once it is installed.
Function .onInstSuccess
  !insertmacro RECORD_SETUP_OUTCOME "installed"
  ${If} $UpdateMode = 1
  ${AndIf} $RestartMode = 1
    Call StartProgram
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM_FILE}"'
FunctionEnd

Section "${PRODUCT_NAME}" SectionProgram
  SectionIn RO
  ; Again: the program may have been started while the pages were shown.
  Call WaitUntilProgramClosed
  ; Until the build is current, a failure leaves the copy as it was and says so.
  SetErrorLevel ${EXIT_NOT_WRITTEN}
  ; Held until this process ends, however it ends: a launcher started meanwhile takes nothing away.
  System::Call 'kernel32::CreateMutexW(p 0, i 1, w "${SETUP_RUNNING_MUTEX_NAME}") p .r0'

  InitPluginsDir
  File "/oname=$PLUGINSDIR\${HELPER}" "${GENERATED}\${HELPER}"
  File "/oname=$PLUGINSDIR\${BUILD_LIST}" "${GENERATED}\${BUILD_LIST}"
  CreateDirectory "$INSTDIR"

  ; What an earlier run left half done goes; a build folder already whole (the same update run again)
  ; is kept.
  ClearErrors
  !insertmacro HELPER 'prepare "$INSTDIR" ${PRODUCT_VERSION} "$PLUGINSDIR\${BUILD_LIST}"'
  !insertmacro TEST_STOP_AFTER "prepared"
  ${If} $0 <> ${HELPER_ALREADY_WHOLE}
    !insertmacro QUIT_UNLESS_DONE
    ; The new build, written beside the one that runs, in a folder that nothing starts.
    !include "${GENERATED}/install_files.nsh"
    !insertmacro TEST_STOP_AFTER "staged"
    ; Flushed, checked against the list and renamed to the build's folder, or taken away.
    ClearErrors
    !insertmacro HELPER 'commit "$INSTDIR" ${PRODUCT_VERSION} "$PLUGINSDIR\${BUILD_LIST}"'
    !insertmacro QUIT_UNLESS_DONE
  ${EndIf}
  !insertmacro TEST_STOP_AFTER "committed"

  ; The one step that makes it current: the state file replaced; then the launcher put in place (over
  ; the program itself in a copy from before build folders).
  ClearErrors
  !insertmacro HELPER 'switch "$INSTDIR" ${PRODUCT_VERSION}'
  !insertmacro QUIT_UNLESS_DONE
  SetErrorLevel 0
  !insertmacro TEST_STOP_AFTER "switched"

  ; Written beside the old one and put in its place in one step.
  WriteUninstaller "$INSTDIR\${UNINSTALLER}.new"
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${UNINSTALLER}.new", w "$INSTDIR\${UNINSTALLER}", i 9) i .r0'

  ; The working directory of a shortcut is the output path: the install folder, which the user can
  ; write to (the plugin's scratch file goes there). Every way in goes through the launcher, whose
  ; path is the program's in every version.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  Call InstalledSizeKB
  Pop $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; "Open with" for .pfx and .p12, for this user: the program opens the file it is given ("%1"); a
  ; running copy takes it from a second start.
  WriteRegStr HKCU "${CLASSES_KEY}\${CERTIFICATE_PROG_ID}" "" "Certificado digital"
  WriteRegStr HKCU "${CLASSES_KEY}\${CERTIFICATE_PROG_ID}\DefaultIcon" "" "$INSTDIR\${PROGRAM_FILE},0"
  WriteRegStr HKCU "${CLASSES_KEY}\${CERTIFICATE_PROG_ID}\shell\open\command" "" '"$INSTDIR\${PROGRAM_FILE}" "%1"'
  WriteRegNone HKCU "${CLASSES_KEY}\.pfx\OpenWithProgids" "${CERTIFICATE_PROG_ID}"
  WriteRegNone HKCU "${CLASSES_KEY}\.p12\OpenWithProgids" "${CERTIFICATE_PROG_ID}"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i ${SHCNF_IDLIST}, p 0, p 0)'
  !insertmacro TEST_STOP_AFTER "registered"

  ; What is no longer kept: builds neither current nor previous, half-done folders, the files of a
  ; copy from before build folders. Whatever is in use stays whole for a later run.
  !insertmacro HELPER 'tidy "$INSTDIR"'
  SetErrorLevel 0
SectionEnd

Section "Atalho na área de trabalho" SectionDesktop
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0
SectionEnd

Function un.onInit
  Call un.WaitUntilProgramClosed
FunctionEnd

; Removes every folder of the install folder whose name begins with a name of the layout's: the builds,
; a build being written, a folder being taken away.
Function un.RemoveBuildFolders
  Push $0
  Push $1
  Push $2
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} ${FileExists} "$INSTDIR\$1\*.*"
    ${AndIf} $1 != "."
    ${AndIf} $1 != ".."
      StrLen $2 "${BUILD_FOLDER_PREFIX}"
      StrCpy $2 $1 $2
      ${If} $2 == "${BUILD_FOLDER_PREFIX}"
        RMDir /r "$INSTDIR\$1"
      ${EndIf}
      StrLen $2 "${STAGE_FOLDER_PREFIX}"
      StrCpy $2 $1 $2
      ${If} $2 == "${STAGE_FOLDER_PREFIX}"
        RMDir /r "$INSTDIR\$1"
      ${EndIf}
      StrLen $2 "${TRASH_FOLDER_PREFIX}"
      StrCpy $2 $1 $2
      ${If} $2 == "${TRASH_FOLDER_PREFIX}"
        RMDir /r "$INSTDIR\$1"
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Uninstall"
  Call un.WaitUntilProgramClosed

  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  ; Every build, and what a setup left half done; then the launcher and the state file.
  Call un.RemoveBuildFolders
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\${PROGRAM_FILE}.new"
  Delete "$INSTDIR\${INSTALL_STATE_FILE_NAME}"
  Delete "$INSTDIR\${INSTALL_STATE_FILE_NAME}.new"
  ; A copy from before build folders whose update stopped half way still has its file list.
  Call un.RemoveListedFiles
  Delete "$INSTDIR\${CERTIFICATE_SCRATCH_FILE_NAME}"
  Delete "$INSTDIR\${FILE_LIST}"
  Delete "$INSTDIR\${UNINSTALLER}.new"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: files the user put there stay, and with them the folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Our ProgID and our entries in the extensions' lists, nothing else of theirs.
  DeleteRegKey HKCU "${CLASSES_KEY}\${CERTIFICATE_PROG_ID}"
  DeleteRegValue HKCU "${CLASSES_KEY}\.pfx\OpenWithProgids" "${CERTIFICATE_PROG_ID}"
  DeleteRegValue HKCU "${CLASSES_KEY}\.p12\OpenWithProgids" "${CERTIFICATE_PROG_ID}"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i ${SHCNF_IDLIST}, p 0, p 0)'
  ; What the program kept for this user.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The setup the updater downloaded for this user, or the part of one (up to 512 MiB): the program's,
  ; not the user's. The support log and crash dumps beside it stay for support staff.
  RMDir /r "$LOCALAPPDATA\${PRODUCT_NAME}\${UPDATES_FOLDER_NAME}"
SectionEnd
