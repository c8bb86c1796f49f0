; Flowtab installer. Built by installer/installer.cmake:
;   makensis -DFLOWTAB_EXE=<Flowtab.exe> -DSERVICE_EXE=<Service.exe> -DFLOWTAB_CHM=<Flowtab.chm>
;            -DFLOWTAB_ICON=<flowtab.ico> -DOUTFILE=<FlowtabSetup.exe> flowtab.nsi
; Installs Flowtab.exe, its service program Service.exe and the manual for all users and
; writes the installation record that the program reads at start. /S installs
; silently; /ALLUSERS (or /PERUSER) chooses the data folders without the page
; that asks. The uninstaller keeps the data folder unless asked to remove it
; (its page, or /REMOVEDATA when silent).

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
!define PROFILE_LIST_KEY "Software\Microsoft\Windows NT\CurrentVersion\ProfileList"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

; 1 when each Windows user gets a data folder of their own (the record's per-user
; flag), 0 when all users share one.
Var PerUser
; The record's data directory.
Var DataDir
; 1 when an installation record was there before this setup ran.
Var Upgrade
Var PerUserRadio
Var AllUsersRadio
; Uninstaller: 1 when the data folder goes too.
Var RemoveData
Var RemoveDataBox

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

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
Page custom DataFolderPage DataFolderPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.DataPage un.DataPageLeave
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

; Reads the installation record an earlier setup wrote: $R0 1 when there is one
; (540 bytes or more, as the program requires), then $R1 its per-user flag, $R2
; the installation directory and $R3 the data directory; $R0 0 otherwise.
!macro ReadInstallationRecord un
  Function ${un}ReadInstallationRecord
    StrCpy $R0 0
    StrCpy $R1 1
    StrCpy $R2 ""
    StrCpy $R3 ""
    ; KEY_READ with KEY_WOW64_64KEY.
    System::Call "advapi32::RegOpenKeyExW(p -2147483646, w '${RECORD_KEY}', i 0, i 0x20119, *p .r1) i.r0"
    ${If} $0 != 0
      Return
    ${EndIf}
    System::Alloc 4096
    Pop $2
    System::Call "advapi32::RegQueryValueExW(p r1, w '${PRODUCT}', p 0, *i .r3, p r2, *i 4096 r4) i.r0"
    System::Call "advapi32::RegCloseKey(p r1)"
    ${If} $0 == 0
    ${AndIf} $4 >= ${RECORD_BYTES}
      StrCpy $R0 1
      IntPtrOp $3 $2 + 14
      System::Call "*$3(&i2 .R1)"
      IntPtrOp $3 $2 + 16
      System::Call "*$3(&m260 .R2)"
      IntPtrOp $3 $2 + 276
      System::Call "*$3(&m264 .R3)"
    ${EndIf}
    System::Free $2
  FunctionEnd
!macroend
!insertmacro ReadInstallationRecord ""
!insertmacro ReadInstallationRecord "un."

; Is $0 a data folder this setup may keep using or remove: a full path (drive
; letter or network share), no "." or ".." step and no forward slash in it, and
; its last step named for the product (so never a drive root, a profile or
; Program Files)? $1 is 1 when it is, else 0; $0 loses any trailing backslash.
!macro CheckDataFolder un
  Function ${un}CheckDataFolder
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 -1
      ${If} $2 != "\"
        ${Break}
      ${EndIf}
      StrCpy $0 $0 -1
    ${Loop}
    StrCpy $2 $0 2 1
    StrCpy $3 $0 2
    ${If} $2 != ":\"
    ${AndIf} $3 != "\\"
      Return
    ${EndIf}
    ; Walk the steps: $4 the position, $5 the step read so far.
    StrLen $6 $0
    StrCpy $4 0
    StrCpy $5 ""
    ${Do}
      StrCpy $2 $0 1 $4
      ${If} $2 == "/"
        Return
      ${EndIf}
      ${If} $2 == "\"
      ${OrIf} $4 >= $6
        ${If} $5 == "."
        ${OrIf} $5 == ".."
          Return
        ${EndIf}
        ${If} $4 >= $6
          ${Break}
        ${EndIf}
        StrCpy $5 ""
      ${Else}
        StrCpy $5 "$5$2"
      ${EndIf}
      IntOp $4 $4 + 1
    ${Loop}
    ; NSIS compares case-insensitively, as Windows names files.
    ${If} $5 == "${PRODUCT}"
      StrCpy $1 1
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro CheckDataFolder ""
!insertmacro CheckDataFolder "un."

; Per-user data folders unless the earlier installation shares one, or the
; command line says otherwise; an upgrade keeps its data directory and, unless
; /D= names another, its installation directory.
Function .onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $PerUser 1
  ; With the shell context "all" this is the common application data folder; a
  ; per-user installation adds each user's name to it. SetDataFolderRights gives
  ; it rights of its own.
  StrCpy $DataDir "$APPDATA\${PRODUCT}"
  StrCpy $Upgrade 0
  ${GetParameters} $7
  Call ReadInstallationRecord
  ${If} $R0 == 1
    StrCpy $Upgrade 1
    ${If} $R1 == 0
      StrCpy $PerUser 0
    ${EndIf}
    StrCpy $0 $R3
    Call CheckDataFolder
    ${If} $1 == 1
      StrCpy $DataDir $0
    ${EndIf}
    ; NSIS takes /D= off the command line and puts it into $INSTDIR before this
    ; runs: a folder other than the default is the user's.
    ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    ${AndIf} $R2 != ""
      StrCpy $INSTDIR $R2
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $7 "/ALLUSERS" $0
  ${IfNot} ${Errors}
    StrCpy $PerUser 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $7 "/PERUSER" $0
  ${IfNot} ${Errors}
    StrCpy $PerUser 1
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $RemoveData 0
  ${GetParameters} $7
  ClearErrors
  ${GetOptions} $7 "/REMOVEDATA" $0
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
  ; The record goes with the uninstall; what it says is needed afterwards.
  Call un.ReadInstallationRecord
  StrCpy $DataDir $R3
  StrCpy $PerUser $R1
FunctionEnd

; The page that chooses between data folders per user and one shared folder.
Function DataFolderPage
  !insertmacro MUI_HEADER_TEXT "Data Folders" "Choose where ${PRODUCT} keeps its settings and statistics."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 20u "Where should ${PRODUCT} keep its Filters, graphs, alerts, settings and statistics?"
  Pop $0
  ${NSD_CreateRadioButton} 0 26u 100% 12u "Each &user separately"
  Pop $PerUserRadio
  ${NSD_AddStyle} $PerUserRadio ${WS_GROUP}
  ${NSD_CreateLabel} 12u 39u -12u 20u "Every Windows user of this computer gets a folder of their own:$\r$\n$DataDir\<user name>"
  Pop $0
  ${NSD_CreateRadioButton} 0 64u 100% 12u "Shared by &all users"
  Pop $AllUsersRadio
  ${NSD_CreateLabel} 12u 77u -12u 20u "One folder for everybody: $DataDir$\r$\n${PRODUCT} can run as a Windows service only this way."
  Pop $0
  ${If} $Upgrade == 1
    ${NSD_CreateLabel} 0 106u 100% 30u "${PRODUCT} is installed already; its choice is shown. No file of the data folder is changed or removed, and data kept for the other choice is not moved."
    Pop $0
  ${EndIf}
  ${If} $PerUser == 1
    ${NSD_Check} $PerUserRadio
  ${Else}
    ${NSD_Check} $AllUsersRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function DataFolderPageLeave
  ${NSD_GetState} $AllUsersRadio $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $PerUser 0
  ${Else}
    StrCpy $PerUser 1
  ${EndIf}
FunctionEnd

; The uninstaller's page with the choice to remove the data folder as well.
Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "Settings and Statistics" "Choose whether your data stays."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  StrCpy $0 $DataDir
  Call un.CheckDataFolder
  ${If} $1 == 1
    ${NSD_CreateLabel} 0 0 100% 30u "${PRODUCT}'s Filters, graphs, alerts, settings and statistics stay for a later installation, unless you tick the box. They are in:$\r$\n$0"
    Pop $2
    ${NSD_CreateCheckbox} 0 40u 100% 12u "Also remove my statistics and settings"
    Pop $RemoveDataBox
    ${If} $PerUser != 0
      ${NSD_CreateLabel} 12u 54u -12u 20u "This removes the folder with the data of every user of this computer."
      Pop $2
    ${EndIf}
    ${If} $RemoveData == 1
      ${NSD_Check} $RemoveDataBox
    ${EndIf}
  ${ElseIf} $DataDir == ""
    StrCpy $RemoveDataBox ""
    ${NSD_CreateLabel} 0 0 100% 30u "This installation names no data folder; the uninstaller removes no data."
    Pop $2
  ${Else}
    StrCpy $RemoveDataBox ""
    ${NSD_CreateLabel} 0 0 100% 30u "The data folder this installation names is not a ${PRODUCT} folder; the uninstaller leaves it alone:$\r$\n$DataDir"
    Pop $2
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${If} $RemoveDataBox != ""
    ${NSD_GetState} $RemoveDataBox $0
    ${If} $0 == ${BST_CHECKED}
      StrCpy $RemoveData 1
    ${Else}
      StrCpy $RemoveData 0
    ${EndIf}
  ${EndIf}
FunctionEnd

; Creates the data folder, and in per-user mode the installing user's own folder
; in it, named as the program names it (the logged-on user's name).
Function CreateDataFolders
  CreateDirectory "$DataDir"
  ${If} $PerUser != 0
    System::Call "advapi32::GetUserNameW(w .r0, *i ${NSIS_MAX_STRLEN} r1) i.r2"
    ${If} $2 != 0
    ${AndIf} $0 != ""
      CreateDirectory "$DataDir\$0"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Gives the data folder its own rights instead of those of the common application
; data folder, where every user may add files to any folder (also to another
; user's) and may not change the files another user made. SIDs, not names, since
; the names are translated: S-1-5-18 the system, S-1-5-32-544 the
; administrators, S-1-5-32-545 the users, S-1-3-0 the creator of an object.
; Shared by all users: every user changes every file (the statistics, the running
; and settings files are everybody's); the program makes each notification file
; private to the user who writes it, and acts in full only on notifications from
; its own user, the administrators or the system.
; Per user: a user may only read the folder (and the files directly in it, such as
; Service.dcf) and make a folder in it, which is then theirs alone; the installing
; user's folder, made here by the elevated setup, is given to that user.
; No /T: rights set on the folder flow on to what inherits from it, and files that
; keep rights of their own (the private notification files) keep them.
Function SetDataFolderRights
  StrCpy $0 "$SYSDIR\icacls.exe"
  ${If} $PerUser == 0
    nsExec::ExecToLog '"$0" "$DataDir" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)M'
  ${Else}
    nsExec::ExecToLog '"$0" "$DataDir" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-3-0:(OI)(CI)(IO)F *S-1-5-32-545:(OI)(NP)(RX) *S-1-5-32-545:(AD)'
  ${EndIf}
  Pop $1
  DetailPrint "Rights of the data folder $DataDir set (result $1)."
  ${If} $PerUser != 0
    System::Call "advapi32::GetUserNameW(w .r2, *i ${NSIS_MAX_STRLEN} r3) i.r4"
    ${If} $4 != 0
    ${AndIf} $2 != ""
    ${AndIf} ${FileExists} "$DataDir\$2\*.*"
      nsExec::ExecToLog '"$0" "$DataDir\$2" /grant:r "$2:(OI)(CI)F"'
      Pop $1
      DetailPrint "The folder $DataDir\$2 given to $2 (result $1)."
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes the Startup-folder shortcut "Start with Windows" makes. The program puts
; it into the Startup folder of the user who turned it on, so besides the user
; running this, every profile Windows lists is looked at, in the Startup folder's
; usual places (Vista and later, and older Windows).
Function un.RemoveStartupShortcuts
  SetShellVarContext current
  Delete "$SMSTARTUP\${PRODUCT}.lnk"
  SetShellVarContext all
  StrCpy $0 0
  ${Do}
    EnumRegKey $1 HKLM "${PROFILE_LIST_KEY}" $0
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    ReadRegStr $2 HKLM "${PROFILE_LIST_KEY}\$1" "ProfileImagePath"
    ExpandEnvStrings $2 $2
    ${If} $2 != ""
      Delete "$2\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\${PRODUCT}.lnk"
      Delete "$2\Start Menu\Programs\Startup\${PRODUCT}.lnk"
    ${EndIf}
    IntOp $0 $0 + 1
  ${LoopUntil} $0 >= 10000
FunctionEnd

; Removes the data folder when asked to, and only when it is a folder named for
; the product (never what holds it).
Function un.RemoveDataFolder
  ${If} $RemoveData != 1
    DetailPrint "The data folder $DataDir stays."
    Return
  ${EndIf}
  StrCpy $0 $DataDir
  Call un.CheckDataFolder
  ${If} $1 != 1
    DetailPrint "The data folder '$DataDir' is not a ${PRODUCT} folder: it stays."
    Return
  ${EndIf}
  RMDir /r "$0"
  ${If} ${FileExists} "$0\*.*"
    DetailPrint "The data folder $0 could not be removed completely."
  ${Else}
    DetailPrint "The data folder $0 was removed."
  ${EndIf}
FunctionEnd

; Writes the 540-byte record: 14 reserved bytes, the per-user flag (16 bits) at 14,
; the installation directory at 16 (260 bytes) and the data directory at 276
; (264 bytes), both ANSI and zero-terminated. With the per-user flag the program
; gives each user a folder of their own in the data directory.
Function WriteInstallationRecord
  StrCpy $5 "$INSTDIR"
  StrCpy $6 "$DataDir"
  ; GPTR: fixed and zeroed, so the reserved bytes and the string tails are 0.
  System::Call "kernel32::GlobalAlloc(i 0x40, p ${RECORD_BYTES}) p.r0"
  ${If} $0 P= 0
    DetailPrint "Out of memory for the installation record."
    SetErrors
    Return
  ${EndIf}
  IntPtrOp $1 $0 + 14
  System::Call "*$1(&i2 $PerUser)"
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
  DetailPrint "Installation record written: $5, data in $6 (per user: $PerUser)."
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

  ; Only folders are made there: no file of the data folder is written or removed.
  Call CreateDataFolders
  Call SetDataFolderRights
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

; Removes what the installer put there, the service with its entry and the
; Startup shortcut. The data directory stays unless the user asked to remove it;
; it goes only after Flowtab has quit, since quitting saves.
Section "Uninstall"
  Call un.StopService
  Call un.RemoveService
  Call un.QuitRunningProgram
  Call un.RemoveStartupShortcuts
  Call un.RemoveDataFolder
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
