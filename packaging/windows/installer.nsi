; The KVTTools installer for 64-bit Windows (NSIS 3). scripts/package-windows.sh builds it:
;   makensis -DVERSION=1.0 -DSTAGE=<folder with the programs> -DICON=<kvttools.ico> -DOUTFILE=<installer> installer.nsi
; It installs the programs into Program Files\KVTTools with a Start-menu entry and an entry in
; the system's list of programs; its uninstaller removes exactly what was installed and leaves
; the user's settings (%APPDATA%\KVTTools) and logs. /S runs either without a window.
; The Uninstall.exe beside the programs also tells kvttools that it is an installed copy, which
; keeps its settings in %APPDATA%\KVTTools, never in the program folder.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE | ICON
  !error "VERSION, STAGE, OUTFILE and ICON must be defined"
!endif

!define PRODUCT "KVTTools"
!define PUBLISHER "KVTTools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KVTTools"
!define SETTINGS_KEY "Software\KVTTools"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${SETTINGS_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${SETTINGS_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kvttools.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "English"

; The Start-menu entry's name, in the language of the installation.
LangString EntryName ${LANG_SIMPCHINESE} "KVTTools 电池保护板维护工具"
LangString EntryName ${LANG_TRADCHINESE} "KVTTools 電池保護板維護工具"
LangString EntryName ${LANG_ENGLISH} "KVTTools"
LangString Needs64Bit ${LANG_SIMPCHINESE} "KVTTools 需要 64 位 Windows。"
LangString Needs64Bit ${LANG_TRADCHINESE} "KVTTools 需要 64 位元 Windows。"
LangString Needs64Bit ${LANG_ENGLISH} "KVTTools needs 64-bit Windows."

; What the installer puts down, one line each: the uninstaller removes these and nothing else.
!macro InstalledFiles Action
  ${Action} "kvttools.exe"
  ${Action} "kvtt.exe"
  ${Action} "kvtt-plot.exe"
  ${Action} "README.md"
!macroend
!macro PutFile Name
  File "${STAGE}\${Name}"
!macroend
!macro RemoveFile Name
  Delete "$INSTDIR\${Name}"
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "$(Needs64Bit)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${IfNot} ${Silent}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
FunctionEnd

Section "KVTTools"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstalledFiles "!insertmacro PutFile"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(EntryName).lnk" "$INSTDIR\kvttools.exe" "" "$INSTDIR\kvttools.exe" 0
  WriteRegStr HKLM "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${SETTINGS_KEY}" "StartMenuEntry" "$SMPROGRAMS\${PRODUCT}\$(EntryName).lnk"

  ; The entry in the system's list of programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kvttools.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetRegView 64
  ${IfNot} ${Silent}
    !insertmacro MUI_UNGETLANGUAGE
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $0 HKLM "${SETTINGS_KEY}" "StartMenuEntry"
  ${If} $0 != ""
    Delete "$0"
  ${EndIf}
  RMDir "$SMPROGRAMS\${PRODUCT}"
  !insertmacro InstalledFiles "!insertmacro RemoveFile"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: a settings file or log the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${SETTINGS_KEY}"
SectionEnd
