; The per-user Windows installer of the launcher, built by scripts/windows-installer with NSIS.
; It needs no administrator rights: the program goes under %LOCALAPPDATA%\Programs, the entry of
; the installed programs list under HKCU. The data directory (%APPDATA%\KestroLauncher) belongs to
; the player: installing and upgrading never touch it, and the uninstaller removes it only when
; asked to.
;
; Defined by the script (makensis -D…): VERSION (the program's version, as the launcher's build
; states it), PROGRAM (the launcher's executable to carry), OUTFILE, and SIGN, a command that signs
; the file named by its last argument in place (run for the uninstaller and for the installer).
;
; Switches: /S installs silently; /DESKTOP adds the desktop shortcut (off by default, also when
; silent); /WAITPID=n waits (up to two minutes) until the process n has ended, and /RUN starts the
; launcher once installed: the launcher's self-update runs "/S /WAITPID=<its id> /RUN" as it
; closes, so the program is never replaced while it runs. The uninstaller's /REMOVEDATA also
; removes the data directory (kept by default).

; The launcher is a 64-bit program; a 64-bit installer sees the registry and folders it will.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
; The tests ask for a faster compressor (COMPRESSOR=zlib); a release is packed with LZMA.
!ifdef COMPRESSOR
  SetCompressor ${COMPRESSOR}
!else
  SetCompressor /SOLID lzma
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Ulvo 클라이언트"
!define PUBLISHER "Kestro Launcher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestroLauncher"
!define EXE "kestro-launcher.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; An upgrade goes where the installed copy is, wherever the player put it.
InstallDir "$LOCALAPPDATA\Programs\Kestro Launcher"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} 설치"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN
  ; The uninstaller is signed before it is packed into the installer, the installer once written.
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Section "-program"
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "바탕 화면 바로 가기" desktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${desktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/WAITPID=" $2
  ${IfNot} ${Errors}
    ; SYNCHRONIZE access is all a wait needs; a process that is already gone opens as nothing.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i $2) p .r3'
    ${If} $3 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r3, i 120000) i .r4'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RUN" $1
  ${IfNot} ${Errors}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
FunctionEnd

Section "un.-program"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Profiles, worlds' copies, the account and downloads live here; only the player's choice
; removes them.
Section /o "un.런처 데이터(프로필, 계정, 다운로드)도 삭제" removeData
  RMDir /r "$APPDATA\KestroLauncher"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${removeData}
  ${EndIf}
FunctionEnd
