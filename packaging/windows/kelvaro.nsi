; The Windows installer: both editions with their DLLs, Start-menu entries
; for each (the console and the security desk's site view), for one user or
; for all. Silent with /S (add /AllUsers or
; /CurrentUser to choose). The readings live in each user's
; %LOCALAPPDATA%\Kelvaro, which the uninstaller leaves alone. For all users
; it also makes %ProgramData%\Kelvaro, where a site's administrator puts the
; kelvaro.ini holding the supervisor's PIN, writable by administrators only.
; makensis -DVERSION=... -DDEPLOY=<folder of the programs> -DOUTFILE=... kelvaro.nsi
; A 64-bit installer for 64-bit programs (it also runs where Wine has no 32-bit side).
Target amd64-unicode
!define APPNAME "Kelvaro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPNAME}"
!define MULTIUSER_USE_PROGRAMFILES64
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Kelvaro"
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortCut "$SMPROGRAMS\${APPNAME}\Kelvaro (English).lnk" "$INSTDIR\Kelvaro_EN.exe"
  CreateShortCut "$SMPROGRAMS\${APPNAME}\Kelvaro (Español).lnk" "$INSTDIR\Kelvaro_SP.exe"
  CreateShortCut "$SMPROGRAMS\${APPNAME}\Kelvaro site view (English).lnk" "$INSTDIR\Kelvaro_EN.exe" "--site-view"
  CreateShortCut "$SMPROGRAMS\${APPNAME}\Kelvaro site view (Español).lnk" "$INSTDIR\Kelvaro_SP.exe" "--site-view"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  ${If} $MultiUser.InstallMode == "AllUsers"
    Call ProtectMachineSettings
  ${EndIf}
SectionEnd

; ProgramData lets every user create files in it, so a user could otherwise
; write the machine-wide kelvaro.ini first. Nothing inherited from it: full
; control for Administrators and SYSTEM, read for Users, named by their
; well-known SIDs so that a Spanish Windows matches too. An install that
; cannot protect the folder stops rather than leave it open.
Function ProtectMachineSettings
  CreateDirectory "$APPDATA\${APPNAME}"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$APPDATA\${APPNAME}" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP "$APPDATA\${APPNAME}: its access could not be limited to administrators (icacls: $0)" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

; Only what the installer wrote: each user's readings stay where they are,
; and so does %ProgramData%\Kelvaro with the site's PIN.
Section "Uninstall"
  Delete "$SMPROGRAMS\${APPNAME}\Kelvaro (English).lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Kelvaro (Español).lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Kelvaro site view (English).lnk"
  Delete "$SMPROGRAMS\${APPNAME}\Kelvaro site view (Español).lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  !include "${FILE_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
