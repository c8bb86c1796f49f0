; Flowtab installer. Built by installer/installer.cmake:
;   makensis -DFLOWTAB_EXE=<Flowtab.exe> -DSERVICE_EXE=<Service.exe> -DFLOWTAB_ICON=<flowtab.ico>
;            -DOUTFILE=<FlowtabSetup.exe> flowtab.nsi
; Installs Flowtab.exe and its service program Service.exe for all users and
; writes the installation record that the program reads at start. /S installs
; silently.

Unicode true
Target amd64-unicode

!ifndef FLOWTAB_EXE
  !error "FLOWTAB_EXE must name the Flowtab.exe to install"
!endif
!ifndef SERVICE_EXE
  !error "SERVICE_EXE must name the Service.exe to install"
!endif
!ifndef FLOWTAB_CHM
  !error "FLOWTAB_CHM must name the manual Flowtab.chm to install"
!endif
!ifndef OUTFILE
  !define OUTFILE "FlowtabSetup.exe"
!endif

!define PRODUCT "Flowtab"
!define VERSION "1.8.0"
!define MAKER "Velkaris"
; The installation record: HKLM\Software\<maker>, value named by the product.
!define RECORD_KEY "Software\${MAKER}"
!define RECORD_BYTES 540
; The service entry the program writes when "Run as a Service" is turned on.
!define SERVICE_KEY "System\CurrentControlSet\Services\${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "1.8.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${MAKER}"

!ifdef FLOWTAB_ICON
  !define MUI_ICON "${FLOWTAB_ICON}"
  !define MUI_UNICON "${FLOWTAB_ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\Flowtab.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks a running Flowtab to quit (command 1020 to its main window) and waits
; until its process has ended, so that its files can be replaced or removed: the
; window goes before the process has saved and let go of its files.
!macro QuitRunningProgram un
  Function ${un}QuitRunningProgram
    FindWindow $0 "TovWindow" "${PRODUCT}"
    ${If} $0 == 0
      Return
    ${EndIf}
    ${IfNot} ${Silent}
      MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT} is running. It will be ended now." IDOK +2
      Abort
    ${EndIf}
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    ; SYNCHRONIZE access is enough to wait for it.
    System::Call "kernel32::OpenProcess(i 0x100000, i 0, i r1) p.r2"
    System::Call "user32::PostMessageW(p r0, i 0x83ED, p 1020, p 0)"
    StrCpy $3 1
    ${If} $2 P<> 0
      System::Call "kernel32::WaitForSingleObject(p r2, i 15000) i.r3"
      System::Call "kernel32::CloseHandle(p r2)"
    ${Else}
      ; No handle: wait for the window to go, then a little for the process.
      StrCpy $1 0
      ${Do}
        Sleep 250
        FindWindow $0 "TovWindow" "${PRODUCT}"
        ${If} $0 == 0
          Sleep 2000
          StrCpy $3 0
          ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
      ${LoopUntil} $1 >= 60
    ${EndIf}
    ${If} $3 == 0
      Return
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is still running. Quit it and try again." /SD IDOK
    SetErrorLevel 2
    Quit
  FunctionEnd
!macroend
!insertmacro QuitRunningProgram ""
!insertmacro QuitRunningProgram "un."

; Stops the Flowtab service when it runs (the service quits Flowtab the way a user
; would, so that it saves) and waits until it has stopped; $R9 is 1 when it was
; running, else 0. Without a service manager or an entry there is nothing to do.
!macro StopService un
  Function ${un}StopService
    StrCpy $R9 0
    ; SC_MANAGER_CONNECT
    System::Call "advapi32::OpenSCManagerW(p 0, p 0, i 1) p.r0"
    ${If} $0 P= 0
      Return
    ${EndIf}
    ; SERVICE_QUERY_STATUS | SERVICE_STOP
    System::Call "advapi32::OpenServiceW(p r0, w '${PRODUCT}', i 0x24) p.r1"
    ${If} $1 P<> 0
      ; SERVICE_STATUS, seven DWORDs; the second is the state, 1 stopped.
      System::Call "*(i 0, i 0, i 0, i 0, i 0, i 0, i 0) p.r2"
      System::Call "advapi32::QueryServiceStatus(p r1, p r2) i.r3"
      System::Call "*$2(i .r5, i .r4)"
      ${If} $3 != 0
      ${AndIf} $4 != 1
        StrCpy $R9 1
        DetailPrint "Stopping the ${PRODUCT} service."
        System::Call "advapi32::ControlService(p r1, i 1, p r2) i"
        ; The service gives Flowtab 20 s to quit; wait up to 40 s.
        StrCpy $5 0
        ${Do}
          Sleep 250
          System::Call "advapi32::QueryServiceStatus(p r1, p r2) i.r3"
          System::Call "*$2(i .r6, i .r4)"
          ${If} $3 == 0
          ${OrIf} $4 == 1
            ${Break}
          ${EndIf}
          IntOp $5 $5 + 1
        ${LoopUntil} $5 >= 160
        ; The process goes a moment after it reports the stop; until then its
        ; file cannot be replaced or removed.
        Sleep 1000
      ${EndIf}
      System::Free $2
      System::Call "advapi32::CloseServiceHandle(p r1)"
    ${EndIf}
    System::Call "advapi32::CloseServiceHandle(p r0)"
  FunctionEnd
!macroend
!insertmacro StopService ""
!insertmacro StopService "un."

; Starts the service again after an update, when it was running before.
Function StartServiceAgain
  ${If} $R9 != 1
    Return
  ${EndIf}
  System::Call "advapi32::OpenSCManagerW(p 0, p 0, i 1) p.r0"
  ${If} $0 P= 0
    Return
  ${EndIf}
  ; SERVICE_START
  System::Call "advapi32::OpenServiceW(p r0, w '${PRODUCT}', i 0x10) p.r1"
  ${If} $1 P<> 0
    System::Call "advapi32::StartServiceW(p r1, i 0, p 0) i.r2"
    DetailPrint "The ${PRODUCT} service was started again (result $2)."
    System::Call "advapi32::CloseServiceHandle(p r1)"
  ${EndIf}
  System::Call "advapi32::CloseServiceHandle(p r0)"
FunctionEnd

; Removes the service from the service manager, and its entry from the registry
; also when the manager does not know it yet (written since the last restart).
Function un.RemoveService
  System::Call "advapi32::OpenSCManagerW(p 0, p 0, i 1) p.r0"
  ${If} $0 P<> 0
    ; DELETE
    System::Call "advapi32::OpenServiceW(p r0, w '${PRODUCT}', i 0x10000) p.r1"
    ${If} $1 P<> 0
      System::Call "advapi32::DeleteService(p r1) i.r2"
      DetailPrint "The ${PRODUCT} service was removed (result $2)."
      System::Call "advapi32::CloseServiceHandle(p r1)"
    ${EndIf}
    System::Call "advapi32::CloseServiceHandle(p r0)"
  ${EndIf}
  DeleteRegKey HKLM "${SERVICE_KEY}"
FunctionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Writes the 540-byte record: 14 reserved bytes, the per-user flag (16 bits) at 14,
; the installation directory at 16 (260 bytes) and the data directory at 276
; (264 bytes), both ANSI and zero-terminated. Data directory: the per-machine
; application data folder; with the per-user flag each user gets a folder in it.
Function WriteInstallationRecord
  StrCpy $5 "$INSTDIR"
  StrCpy $6 "$APPDATA\${PRODUCT}"
  ; GPTR: fixed and zeroed, so the reserved bytes and the string tails are 0.
  System::Call "kernel32::GlobalAlloc(i 0x40, p ${RECORD_BYTES}) p.r0"
  ${If} $0 P= 0
    DetailPrint "Out of memory for the installation record."
    SetErrors
    Return
  ${EndIf}
  IntPtrOp $1 $0 + 14
  System::Call "*$1(&i2 1)"
  IntPtrOp $1 $0 + 16
  System::Call "kernel32::lstrcpynA(p r1, m r5, i 260)"
  IntPtrOp $1 $0 + 276
  System::Call "kernel32::lstrcpynA(p r1, m r6, i 264)"
  ; HKEY_LOCAL_MACHINE, sign-extended as Windows defines it; KEY_WRITE with
  ; KEY_WOW64_64KEY, since the program is 64-bit.
  System::Call "advapi32::RegCreateKeyExW(p -2147483646, w '${RECORD_KEY}', i 0, p 0, i 0, i 0x20106, p 0, *p .r2, p 0) i.r3"
  ${If} $3 != 0
    DetailPrint "Could not create HKLM\${RECORD_KEY} (error $3)."
    System::Call "kernel32::GlobalFree(p r0)"
    SetErrors
    Return
  ${EndIf}
  System::Call "advapi32::RegSetValueExW(p r2, w '${PRODUCT}', i 0, i 3, p r0, i ${RECORD_BYTES}) i.r3"
  System::Call "advapi32::RegCloseKey(p r2)"
  System::Call "kernel32::GlobalFree(p r0)"
  ${If} $3 != 0
    DetailPrint "Could not write the installation record (error $3)."
    SetErrors
    Return
  ${EndIf}
  DetailPrint "Installation record written: $5, data in $6."
FunctionEnd

Section "Flowtab" SecMain
  SectionIn RO
  Call StopService
  Call QuitRunningProgram
  SetOutPath "$INSTDIR"
  File "/oname=Flowtab.exe" "${FLOWTAB_EXE}"
  File "/oname=Service.exe" "${SERVICE_EXE}"
  File "/oname=Flowtab.chm" "${FLOWTAB_CHM}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$APPDATA\${PRODUCT}"
  ClearErrors
  Call WriteInstallationRecord
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "The installation record could not be written." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Flowtab.exe" "" "$INSTDIR\Flowtab.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Flowtab.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  Call StartServiceAgain
SectionEnd

; Removes what the installer put there, and the service with its entry. The data
; directory stays: it holds the user's settings and statistics.
Section "Uninstall"
  Call un.StopService
  Call un.RemoveService
  Call un.QuitRunningProgram
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\Flowtab.exe"
  Delete "$INSTDIR\Service.exe"
  Delete "$INSTDIR\Flowtab.chm"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegValue HKLM "${RECORD_KEY}" "${PRODUCT}"
  DeleteRegKey /ifempty HKLM "${RECORD_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
