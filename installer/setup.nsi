; The TORQUENIX setup program: a per-user install (no elevation) into %LOCALAPPDATA%\Programs\TORQUENIX,
; with Start menu and desktop shortcuts, an uninstall entry, upgrades in place and an uninstaller.
; build_setup.py writes the product header (name, version, company, paths) and the file list from the
; bundle, and runs makensis on this script. The names the program shares with it (its single-instance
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
; Exit code of a setup or uninstaller that did nothing because the program runs.
!define EXIT_PROGRAM_RUNNING 2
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
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${THIRD_PARTY_NOTICES_FILE_NAME}"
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

  ; Removes what the installed file list names: the files, then their folders when empty. Without a
  ; list (no installed copy) there is nothing to do.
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

  ; $1 without its line end.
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
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; The size in KB (rounded up) of what the setup put in the folder: the listed files, the list and the
; uninstaller. Files the user added do not count.
Var SizeBytes
Function InstalledSizeKB
  Push $0
  Push $1
  Push $2
  StrCpy $SizeBytes 0
  FileOpen $0 "$INSTDIR\${FILE_LIST}" r
  ${Do}
    ClearErrors
    FileReadUTF16LE $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    Call TrimLineEnd
    StrCpy $2 $1 1 -1
    ${If} $1 != ""
    ${AndIf} $2 != "\"
      Push "$INSTDIR\$1"
      Call AddFileSize
    ${EndIf}
  ${Loop}
  FileClose $0
  Push "$INSTDIR\${FILE_LIST}"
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

; The program's updater starts the setup as "/S /UPDATE" (and "/RESTART" when the program is to start
; again) just before the program exits: the setup waits for the running copy to go instead of refusing.
!define UPDATE_WAIT_STEPS 240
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

  ; An upgrade: the previous version's files go first, so that none it shipped and this one does not
  ; stays behind. Files the user put in the folder are not on the list.
  Call RemoveListedFiles

  SetOutPath "$INSTDIR"
  !include "${GENERATED}/install_files.nsh"
  File "/oname=${FILE_LIST}" "${GENERATED}/${FILE_LIST}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The working directory of a shortcut is the output path: the install folder, which the user can
  ; write to (the plugin's scratch file goes there).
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
SectionEnd

Section "Atalho na área de trabalho" SectionDesktop
  SetOutPath "$INSTDIR"
  CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0
SectionEnd

Function un.onInit
  Call un.WaitUntilProgramClosed
FunctionEnd

Section "Uninstall"
  Call un.WaitUntilProgramClosed

  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  Call un.RemoveListedFiles
  Delete "$INSTDIR\${CERTIFICATE_SCRATCH_FILE_NAME}"
  Delete "$INSTDIR\${FILE_LIST}"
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
