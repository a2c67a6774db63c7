; The Windows installer of Lumora, zoo and tilegame (a 64-bit, Unicode NSIS installer).
; It installs for the current user without administrator rights, under
; %LOCALAPPDATA%\Programs\Lumora; an elevated administrator may install for all users instead
; (the page that asks, or /AllUsers), under Program Files. Start-menu entries for Lumora and zoo,
; the entry in the installed programs (HKCU or HKLM, as the install), and an uninstaller that
; removes what the installer made and nothing else. /S installs and uninstalls silently; an
; install over an earlier one goes into the same folder and replaces its files.
;
; makensis -DVERSION=1.0.0.1 -DBIN=<folder of the three programs> -DREADME=<README.txt, CRLF>
;          -DICON=<Lumora's .ico> -DOUTFILE=<setup.exe> lumora-setup.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
; No elevation prompt: the default install is the user's own; "Run as administrator" gives the
; installer the rights for an install for all users.
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!macro Required symbol
  !ifndef ${symbol}
    !error "give -D${symbol}=..."
  !endif
!macroend
!insertmacro Required VERSION
!insertmacro Required BIN
!insertmacro Required README
!insertmacro Required ICON
!insertmacro Required OUTFILE

!define PRODUCT "Lumora"
!define PUBLISHER "Lumora and zoo developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora"
!define UNINSTALLER "uninstall.exe"
!define MENU_FOLDER "Lumora"
; Windows' answer when an action needs an elevated administrator.
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1028 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1028 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "FileDescription" "${PRODUCT} 安裝程式"
VIAddVersionKey /LANG=1028 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1028 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "TradChinese"

LangString ModeTitle ${LANG_TRADCHINESE} "選擇安裝對象"
LangString ModeSubtitle ${LANG_TRADCHINESE} "選擇要為誰安裝 $(^NameDA)。"
LangString ModeCurrentUser ${LANG_TRADCHINESE} "只為我安裝(&M)"
LangString ModeCurrentUserNote ${LANG_TRADCHINESE} "安裝在您的使用者資料夾，只有您能使用。"
LangString ModeAllUsers ${LANG_TRADCHINESE} "為這部電腦的所有使用者安裝(&A)"
LangString ModeAllUsersNote ${LANG_TRADCHINESE} "安裝在 Program Files，需要系統管理員權限。"
LangString NeedsAdministrator ${LANG_TRADCHINESE} "為所有使用者安裝或解除安裝 $(^NameDA) 需要系統管理員權限：請以系統管理員身分執行。"
LangString LumoraDescription ${LANG_TRADCHINESE} "遠端攝影機影像檢視程式 (連線到 127.0.0.1)"
LangString ZooDescription ${LANG_TRADCHINESE} "在主控台視窗中玩方塊遊戲；按 Ctrl+C 或關閉這個視窗即可停止 zoo。"
LangString ZooStopLine ${LANG_TRADCHINESE} "按 Ctrl+C 或關閉這個視窗即可停止 zoo。"

Var allUsers        ; 1: the install for all users
Var administrator   ; 1: the process has an administrator's rights
Var folderGiven     ; 1: /D= chose the folder
Var modeGiven       ; 1: /AllUsers or /CurrentUser chose the mode
Var modeRadioAll

; $administrator: 1 when the token holds the administrators' group (an elevated process).
!macro ReadAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $administrator 1
  ${Else}
    StrCpy $administrator 0
  ${EndIf}
!macroend

; The shell folders and registry root of the mode, and the install folder: the one the last
; install of that mode recorded, else the mode's own, unless /D= gave one.
Function ApplyMode
  ${If} $allUsers == 1
    SetShellVarContext all
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    SetShellVarContext current
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
  ${If} $folderGiven != 1
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${Else}
      StrCpy $INSTDIR $1
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  !insertmacro ReadAdministrator
  StrCpy $folderGiven 0
  ${If} $INSTDIR != ""
    StrCpy $folderGiven 1
  ${EndIf}
  StrCpy $allUsers 0
  StrCpy $modeGiven 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $allUsers 1
    StrCpy $modeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    StrCpy $allUsers 0
    StrCpy $modeGiven 1
  ${EndIf}
  ${If} $allUsers == 1
  ${AndIf} $administrator != 1
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
  Call ApplyMode
FunctionEnd

; Asked only of an administrator, and only when the command line has not answered.
Function ModePageShow
  ${If} $administrator != 1
  ${OrIf} $modeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "$(ModeCurrentUser)"
  Pop $1
  ${NSD_AddStyle} $1 ${WS_GROUP}
  ${NSD_CreateLabel} 12u 24u 95% 12u "$(ModeCurrentUserNote)"
  Pop $0
  ${NSD_CreateRadioButton} 0 46u 100% 12u "$(ModeAllUsers)"
  Pop $modeRadioAll
  ${NSD_CreateLabel} 12u 60u 95% 12u "$(ModeAllUsersNote)"
  Pop $0
  ${If} $allUsers == 1
    ${NSD_Check} $modeRadioAll
  ${Else}
    ${NSD_Check} $1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $modeRadioAll $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $allUsers 1
  ${Else}
    StrCpy $allUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

; Adds the size in bytes of the file at `path` to `total`.
!macro AddFileSize total path
  FileOpen $9 "${path}" r
  FileSeek $9 0 END $8
  FileClose $9
  IntOp ${total} ${total} + $8
!macroend

Section "Lumora" SecMain
  SetOutPath "$INSTDIR"
  File "${BIN}/Lumora.exe"
  File "${BIN}/zoo.exe"
  File "${BIN}/tilegame.exe"
  File "/oname=README.txt" "${README}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateDirectory "$SMPROGRAMS\${MENU_FOLDER}"
  ; Lumora saves its snapshots in the folder it starts in: the Documents folder (the public one
  ; for all users), which its users can write to, as they cannot write to Program Files.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\${MENU_FOLDER}\Lumora.lnk" "$INSTDIR\Lumora.exe" "" \
      "$INSTDIR\Lumora.exe" 0 SW_SHOWNORMAL "" "$(LumoraDescription)"
  ; zoo runs in a console of its own, which first says how to stop it and stays open after zoo
  ; has ended, so that its last boards and moves can be read.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${MENU_FOLDER}\zoo.lnk" "$SYSDIR\cmd.exe" \
      '/k "title zoo & echo $(ZooStopLine) & "$INSTDIR\zoo.exe""' \
      "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "$(ZooDescription)"

  StrCpy $0 0
  !insertmacro AddFileSize $0 "$INSTDIR\Lumora.exe"
  !insertmacro AddFileSize $0 "$INSTDIR\zoo.exe"
  !insertmacro AddFileSize $0 "$INSTDIR\tilegame.exe"
  !insertmacro AddFileSize $0 "$INSTDIR\README.txt"
  !insertmacro AddFileSize $0 "$INSTDIR\${UNINSTALLER}"
  IntOp $0 $0 + 1023  ; KiB, rounded up
  IntOp $0 $0 / 1024

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lumora.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller's mode is the install's: for all users when the machine's entry names this
; folder, which then takes an administrator.
Function un.onInit
  !insertmacro ReadAdministrator
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    ${If} $administrator != 1
      MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdministrator)" /SD IDOK
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Every file by name, so that the user's own files (snapshots, recordings) stay, and with them
; the folder; the menu entries and the registry entry only when they are this copy's.
Section "Uninstall"
  Delete "$INSTDIR\Lumora.exe"
  Delete "$INSTDIR\zoo.exe"
  Delete "$INSTDIR\tilegame.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Delete "$SMPROGRAMS\${MENU_FOLDER}\Lumora.lnk"
    Delete "$SMPROGRAMS\${MENU_FOLDER}\zoo.lnk"
    RMDir "$SMPROGRAMS\${MENU_FOLDER}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
