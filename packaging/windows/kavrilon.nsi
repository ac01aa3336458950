; The per-user installer: no administrator rights, the program under the
; user's own Programs folder, a Start-menu entry, an optional desktop shortcut
; and an entry in Apps. Silent with /S. The uninstaller removes what this
; installed; the user's settings and browser profiles go only when the user
; ticks that box (never in a silent uninstall).
;
; The user's running Kavrilon is asked to end before its files are replaced or
; removed. When a file still cannot be replaced or removed, nothing is left
; half done: the user may close the program and try again, and a silent run
; ends with exit code 2. A newer installed version is never replaced by an
; older one (exit code 3) unless /ALLOWDOWNGRADE is given.
;
; Built by scripts/package.sh: makensis -DVERSION=1.0.0 -DEXE=... -DICON=... -DOUTFILE=...
;   [-DSIGN=command]  signs the uninstaller as it is built, so that the one the
;                     installer writes carries a signature of its own
;   [-DURL=address]   the maker's address in Apps (help and about links)
Unicode true
; The program is 64-bit, so is its installer (it also runs where no 32-bit layer is).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!define APP "Kavrilon"
!define COMPANY "Pelmorin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrilon"
; The class of the hidden window by which the running program can be asked to end.
!define END_WINDOW "KavrilonInstance"
!define EXIT_NOT_REPLACED 2
!define EXIT_NEWER_INSTALLED 3
; How often the program's file is tried again, 200 ms apart, before the user is asked.
!define FILE_RETRIES 10

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1" uninstall.exe' = 0
!endif

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright © 2026 ${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "WinMessages.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\kavrilon.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

; Asks the user's running Kavrilon to end (it saves every change as it
; happens, so nothing is lost) and gives it five seconds to go. One that does
; not answer in that time is left alone; the file step after this then fails.
!macro END_RUNNING un
Function ${un}EndRunning
  FindWindow $0 "${END_WINDOW}"
  ${If} $0 = 0
    Return
  ${EndIf}
  DetailPrint "סוגרים את Kavrilon שפתוחה..."
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
  StrCpy $1 0
  ${DoWhile} $1 < 50
    Sleep 100
    FindWindow $0 "${END_WINDOW}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro END_RUNNING ""
!insertmacro END_RUNNING "un."

; Deletes the installed program, trying again for a moment (an ended program
; lets go of its file a moment after its window goes); then asks the user to
; close it. Cancelled, or silent: nothing more is done, exit code 2. (A running
; program's file can be renamed but not deleted, so its deletion is the test.)
!macro REMOVE_PROGRAM CANNOT FAILED
  StrCpy $R9 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\kavrilon.exe"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    ${If} $R9 < ${FILE_RETRIES}
      IntOp $R9 $R9 + 1
      Sleep 200
      ${Continue}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${CANNOT} $INSTDIR\kavrilon.exe: התוכנה עדיין פתוחה.$\r$\nסגרו את Kavrilon ונסו שוב." /SD IDCANCEL IDRETRY`
      ${Continue}
    ${EndIf}
    SetErrorLevel ${EXIT_NOT_REPLACED}
    Abort "${FAILED}: $INSTDIR\kavrilon.exe בשימוש."
  ${Loop}
!macroend

Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} "${VERSION}" "$0" $1
  ${If} $1 != 2
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} "$2" "/ALLOWDOWNGRADE" $3
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "כבר מותקנת גרסה חדשה יותר של Kavrilon ($0). ההתקנה של גרסה ${VERSION} לא תחליף אותה.$\r$\nכדי לחזור לגרסה ישנה יותר, הריצו את ההתקנה עם /ALLOWDOWNGRADE." /SD IDOK
  SetErrorLevel ${EXIT_NEWER_INSTALLED}
  Quit
FunctionEnd

Section "Kavrilon" SecMain
  SectionIn RO
  SetShellVarContext current
  Call EndRunning
  SetOutPath "$INSTDIR"
  ; The old program goes first: when it cannot, the old installation stays whole.
  !insertmacro REMOVE_PROGRAM "לא ניתן להחליף את" "Kavrilon לא הותקנה"
  File "/oname=kavrilon.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kavrilon.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavrilon.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef URL
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${URL}"
!endif
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "קיצור דרך בשולחן העבודה" SecDesktop
  SetShellVarContext current
  CreateShortcut "$DESKTOP\${APP}.lnk" "$INSTDIR\kavrilon.exe"
SectionEnd

Section "un.Kavrilon" UnSecMain
  SectionIn RO
  SetShellVarContext current
  Call un.EndRunning
  ; The program first: when it cannot be removed, the shortcuts and the Apps
  ; entry stay, so the user can remove it later.
  !insertmacro REMOVE_PROGRAM "לא ניתן למחוק את" "Kavrilon לא הוסרה"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$DESKTOP\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; Off unless the user ticks it: the settings (terms, the last booklet) and the
; browser profiles of the window and of PDF printing. Only the program's own
; files go; the folders themselves only when nothing else is left in them.
Section /o "un.מחיקת ההגדרות והפרופילים של התוכנה" UnSecData
  SetShellVarContext current
  Delete "$APPDATA\Sudoku\settings.json"
  Delete "$APPDATA\Sudoku\settings.json.tmp*"
  RMDir "$APPDATA\Sudoku"
  Delete "$LOCALAPPDATA\Sudoku\instance.json"
  Delete "$LOCALAPPDATA\Sudoku\instance.json.tmp*"
  Delete "$LOCALAPPDATA\Sudoku\instance.lock"
  Delete "$LOCALAPPDATA\Sudoku\window.html"
  Delete "$LOCALAPPDATA\Sudoku\window.html.tmp*"
  RMDir /r "$LOCALAPPDATA\Sudoku\window"
  RMDir /r "$LOCALAPPDATA\Sudoku\pdf"
  RMDir "$LOCALAPPDATA\Sudoku"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd
