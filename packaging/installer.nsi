; The Windows installer: Sorto.clap into the CLAP folder, the Sorto.vst3 bundle into the VST3
; folder, and the tool with a README into a program folder, either for every user (Common Files
; and Program Files, with administrator rights) or for the current user only (the user's own
; folders, no administrator rights). packaging/CMakeLists.txt passes what it installs:
;   makensis -DVERSION=X.Y.Z -DOUTFILE=... -DCLAP_FILE=... -DVST3_FILE=... -DTOOL_FILE=...
;            -DREADME_FILE=... installer.nsi
; Switches: /S silent; /CurrentUser or /AllUsers choose the mode (all users is the default for an
; administrator). The uninstaller takes the same switches; Apps & features passes the right one.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sorto"
!define UNINSTALLER "Uninstall Sorto.exe"
!define VST3_MODULE_DIR "Sorto.vst3\Contents\x86_64-win"
!define IN_USE_TEXT "Close every program that uses Sorto (your DAW), then press Retry."

Name "Sorto ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Sorto ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "Sorto"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "Sorto ${VERSION} Setup"
VIAddVersionKey CompanyName "Sorto"
VIAddVersionKey LegalCopyright "Sorto"

Var ClapDir
Var Vst3Dir
Var HostHint
Var Placed ; how many of the files below this run has put in place, in their order
Var Failed ; the file that could not be put in place, if any

; An administrator is asked for elevation at the start and may then choose either mode; anyone
; else installs for the current user.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR Sorto
!define MULTIUSER_USE_PROGRAMFILES64
; Over an older Sorto, the mode it was installed in is the default.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME InstallLocation
!define MULTIUSER_INSTALLMODE_FUNCTION SetPluginFolders
!define MULTIUSER_INSTALLMODE_UNFUNCTION un.SetPluginFolders
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Sorto can be installed for everyone on this computer, into the plug-in folders every host searches by itself, or for you only, into your own folders, which you then add to your host's plug-in folders."
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "For everyone (Common Files\CLAP and Common Files\VST3)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Only for me (no administrator rights needed)"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ABORTWARNING
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Sorto ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "Sorto.clap: $ClapDir$\r$\nSorto.vst3: $Vst3Dir$\r$\nsorto.exe: $INSTDIR$\r$\n$\r$\n$HostHint"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

; The plug-in folders of the chosen mode; the program folder ($INSTDIR) comes from MultiUser.nsh.
!macro SET_PLUGIN_FOLDERS
  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $ClapDir "$COMMONFILES64\CLAP"
    StrCpy $Vst3Dir "$COMMONFILES64\VST3"
  ${Else}
    StrCpy $ClapDir "$LOCALAPPDATA\Programs\Common\CLAP"
    StrCpy $Vst3Dir "$LOCALAPPDATA\Programs\Common\VST3"
  ${EndIf}
!macroend

; Sets $1 to PATH when PATH exists and cannot be opened for writing: a host has the module loaded
; (or the tool is running), so replacing or removing it would fail half-way.
!macro FIND_IN_USE PATH
  ${If} ${FileExists} "${PATH}"
    ClearErrors
    FileOpen $0 "${PATH}" a
    ${If} ${Errors}
      StrCpy $1 "${PATH}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; Waits until none of the installed programs is in use, or gives up without changing anything
; (silently: at once, exit code 2).
!macro WAIT_UNTIL_NOT_IN_USE
  check_again:
  StrCpy $1 ""
  !insertmacro FIND_IN_USE "$ClapDir\Sorto.clap"
  !insertmacro FIND_IN_USE "$Vst3Dir\${VST3_MODULE_DIR}\Sorto.vst3"
  !insertmacro FIND_IN_USE "$INSTDIR\sorto.exe"
  ${If} $1 != ""
    DetailPrint "In use: $1"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${IN_USE_TEXT}" /SD IDCANCEL IDRETRY check_again
    Abort "Nothing was changed: $1 is in use."
  ${EndIf}
!macroend

; The folders this installer may have made, each removed only when it is empty.
!macro REMOVE_EMPTY_FOLDERS
  RMDir "$Vst3Dir\${VST3_MODULE_DIR}"
  RMDir "$Vst3Dir\Sorto.vst3\Contents"
  RMDir "$Vst3Dir\Sorto.vst3"
  RMDir "$Vst3Dir"
  RMDir "$ClapDir"
  RMDir "$INSTDIR"
  ${If} $MultiUser.InstallMode == CurrentUser
    RMDir "$LOCALAPPDATA\Programs\Common"
    ; The user's Programs folder, which Windows makes again when a program needs it.
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
!macroend

; Puts SOURCE into DIR as NAME, the file there before kept as NAME.sorto-old until the whole
; install has succeeded. After a failure the following files are left alone.
!macro PLACE INDEX DIR NAME SOURCE
  ${If} $Failed == ""
    CreateDirectory "${DIR}"
    Delete "${DIR}\${NAME}.sorto-old"
    ClearErrors
    ${If} ${FileExists} "${DIR}\${NAME}"
      Rename "${DIR}\${NAME}" "${DIR}\${NAME}.sorto-old"
    ${EndIf}
    ; Testing the error flag clears it.
    ${If} ${Errors}
      StrCpy $Failed "${DIR}\${NAME}"
    ${Else}
      SetOutPath "${DIR}"
      ; A file that cannot be written sets the error flag instead of asking.
      SetOverwrite try
      File "/oname=${NAME}" "${SOURCE}"
      ${If} ${Errors}
        StrCpy $Failed "${DIR}\${NAME}"
      ${Else}
        StrCpy $Placed ${INDEX}
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; Undoes PLACE for a file it got to: the new file goes, the old one comes back.
!macro ROLL_BACK INDEX DIR NAME
  IntOp $2 $Placed + 1
  ${If} ${INDEX} <= $2
    ${If} ${INDEX} <= $Placed
      Delete "${DIR}\${NAME}"
    ${EndIf}
    ${If} ${FileExists} "${DIR}\${NAME}.sorto-old"
      Rename "${DIR}\${NAME}.sorto-old" "${DIR}\${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

!macro FOR_EACH_FILE ACTION
  !insertmacro ${ACTION} 1 "$ClapDir" "Sorto.clap" "${CLAP_FILE}"
  !insertmacro ${ACTION} 2 "$Vst3Dir\${VST3_MODULE_DIR}" "Sorto.vst3" "${VST3_FILE}"
  !insertmacro ${ACTION} 3 "$INSTDIR" "sorto.exe" "${TOOL_FILE}"
  !insertmacro ${ACTION} 4 "$INSTDIR" "README.txt" "${README_FILE}"
!macroend

!macro ROLL_BACK_FILE INDEX DIR NAME SOURCE
  !insertmacro ROLL_BACK ${INDEX} "${DIR}" "${NAME}"
!macroend

!macro DROP_OLD_FILE INDEX DIR NAME SOURCE
  Delete "${DIR}\${NAME}.sorto-old"
!macroend

Function SetPluginFolders
  !insertmacro SET_PLUGIN_FOLDERS
FunctionEnd

Function un.SetPluginFolders
  !insertmacro SET_PLUGIN_FOLDERS
FunctionEnd

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Sorto" SectionSorto
  SectionIn RO
  !insertmacro WAIT_UNTIL_NOT_IN_USE

  StrCpy $Placed 0
  StrCpy $Failed ""
  !insertmacro FOR_EACH_FILE PLACE
  ${If} $Failed == ""
    ClearErrors
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    ${If} ${Errors}
      StrCpy $Failed "$INSTDIR\${UNINSTALLER}"
    ${EndIf}
  ${EndIf}
  ${If} $Failed != ""
    !insertmacro FOR_EACH_FILE ROLL_BACK_FILE
    !insertmacro REMOVE_EMPTY_FOLDERS
    Abort "Could not write $Failed; the Sorto that was there before is back in place."
  ${EndIf}
  !insertmacro FOR_EACH_FILE DROP_OLD_FILE

  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $1 "/AllUsers"
    StrCpy $HostHint "Hosts search these folders by themselves: rescan plug-ins in your host (in FL Studio: Options > Manage plugins > Find installed plugins)."
  ${Else}
    StrCpy $1 "/CurrentUser"
    StrCpy $HostHint "Add $ClapDir and $Vst3Dir to your host's plug-in folders, then rescan plug-ins (in FL Studio: Options > Manage plugins, add them to the plugin search paths, then Find installed plugins)."
  ${EndIf}
  SectionGetSize ${SectionSorto} $0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "Sorto"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "Sorto"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\sorto.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}" $1'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" $1 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1

  DetailPrint "Sorto.clap is in $ClapDir"
  DetailPrint "Sorto.vst3 is in $Vst3Dir"
  DetailPrint "sorto.exe is in $INSTDIR"
  DetailPrint "$HostHint"
SectionEnd

Section "Uninstall"
  !insertmacro WAIT_UNTIL_NOT_IN_USE
  Delete "$ClapDir\Sorto.clap"
  Delete "$Vst3Dir\${VST3_MODULE_DIR}\Sorto.vst3"
  Delete "$INSTDIR\sorto.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro REMOVE_EMPTY_FOLDERS
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
