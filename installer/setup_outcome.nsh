; How a setup that the program's updater started (/UPDATE) ended, recorded for the program's next start:
; "<this setup's build> <outcome>" in HKCU\Software\<product>\UPDATE_STORE_KEY_NAME, value
; SETUP_OUTCOME_VALUE_NAME (both from shared_names.nsh). The outcomes (updater/core/setup_outcome.h
; reads them):
;   installed        this build is installed;
;   program-running  nothing changed: the program still ran when the wait for it ended;
;   failed           the install did not complete.
; The updater counts "failed", or a setup that ended without a record, as a failed attempt; a user who
; started the program again while the setup waited for it is not the setup's failure. A setup run by
; hand records nothing. Included after the update options' variables (UpdateMode).

!define SETUP_OUTCOME_KEY "Software\${PRODUCT_NAME}\${UPDATE_STORE_KEY_NAME}"

!macro RECORD_SETUP_OUTCOME OUTCOME
  ${If} $UpdateMode = 1
    WriteRegStr HKCU "${SETUP_OUTCOME_KEY}" "${SETUP_OUTCOME_VALUE_NAME}" "${PRODUCT_VERSION} ${OUTCOME}"
  ${EndIf}
!macroend

; Called just before a setup quits because the program runs (WaitUntilProgramClosed).
Function RecordProgramRunning
  !insertmacro RECORD_SETUP_OUTCOME "program-running"
FunctionEnd

; NSIS calls this when the install did not complete (an aborted or cancelled section).
Function .onInstFailed
  !insertmacro RECORD_SETUP_OUTCOME "failed"
FunctionEnd
