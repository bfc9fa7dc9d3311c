; The Windows x64 installer: the VST3 and CLAP plug-ins, the Standalone app, the render tool and the
; factory presets, each a component the user may leave out but the VST3, with an uninstaller that
; takes away exactly what it put. scripts/build-windows.sh makes it:
;
;   makensis -V2 -DVERSION=0.1.0 -DCOMPANY=<maker> -DSTAGE_DIR=<dir> -DLICENSE_FILE=<LICENSE>
;            -DFONT_LICENSE_FILE=<source/DejaVuFonts-LICENSE.txt> -DICON_FILE=<.ico>
;            -DOUT_FILE=<setup .exe> packaging/windows/OrvaneReverb.nsi
;
; STAGE_DIR holds OrvaneReverb.vst3/ (the bundle), OrvaneReverb.clap, OrvaneReverb.exe, orvane-render.exe and presets/
; with the .vstpreset files. makensis runs on Linux here: the preset list is made with a shell
; command at compile time. tests/windows/installer_check.sh installs and uninstalls it under Wine.

!ifndef VERSION | COMPANY | STAGE_DIR | LICENSE_FILE | FONT_LICENSE_FILE | ICON_FILE | OUT_FILE
    !error "Define VERSION, COMPANY, STAGE_DIR, LICENSE_FILE, FONT_LICENSE_FILE, ICON_FILE and OUT_FILE (see the top of this file)"
!endif

!define PRODUCT "OrvaneReverb"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Every Windows VST3 host scans this folder; the bundle folder in it is ours alone.
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
; Every Windows CLAP host scans this folder.
!define CLAP_DIR "$COMMONFILES64\CLAP"
!define CLAP_FILE "${CLAP_DIR}\${PRODUCT}.clap"
; The all-users factory preset folder; $APPDATA is ProgramData once SetShellVarContext is "all".
!define PRESET_ROOT "$APPDATA\VST3 Presets"
!define PRESET_DIR "${PRESET_ROOT}\${COMPANY}\${PRODUCT}"

Unicode true
; The plug-in is 64-bit only, so is its installer: it runs natively, with no file system or registry
; redirection to mind, and 32-bit Windows will not start it at all. The 64-bit checks and views below
; still say what is meant, and keep it right should the target ever be 32-bit again.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}, licensed under the GNU GPL version 3"

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS
; The folder is where the Standalone app and the render tool go (and the uninstaller): the
; plug-ins and presets go where hosts look for them, whatever it is.
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; "Run OrvaneReverb" on the last page, offered only when the Standalone app was installed.
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The presets are listed once, here, and that one list is both what the installer puts and what the
; uninstaller deletes: a wildcard Delete would also take presets that are not ours (a user's own, say).
; makensis, and so the build, stops when the stage has no preset or a name NSIS would not take
; literally ("$" or a double quote). The command may hold no backslash: makensis turns each into a
; slash on Linux. The list is written beside the installer, where a failed build leaves it to be
; overwritten next time rather than piling up in /tmp.
!define PRESET_LIST "${OUT_FILE}.presets.nsh"
!system `find "${STAGE_DIR}/presets" -maxdepth 1 -type f -name "*.vstpreset" | sed -e 's|.*/||' | LC_ALL=C sort | awk -v q='"' '/[$"]/ { print "unusable preset file name: " $0 > "/dev/stderr"; bad = 1 } { print "!insertmacro PresetFile " q $0 q } END { if (NR == 0) print "no .vstpreset file in the stage" > "/dev/stderr"; exit bad || NR == 0 }' >"${PRESET_LIST}"` = 0

!macro RequireAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed for all users: run this as an administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    !insertmacro RequireAdmin
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    !insertmacro RequireAdmin
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; The VST3 and what the installation itself needs (the uninstaller and its Apps & features entry).
Section "VST3 plug-in" SecVst3
    SectionIn RO

    ; An older bundle may hold files this one no longer has; the folder is ours, so it is replaced
    ; whole rather than merged.
    RMDir /r "${VST3_BUNDLE}"
    SetOutPath "${VST3_BUNDLE}"
    ; The bundle's content, not the folder by name: /r with a name would also pick up any folder of
    ; that name deeper in the stage (the build tree is there).
    File /r "${STAGE_DIR}/${PRODUCT}.vst3/*"
    ; Explorer shows the bundle's own icon only when desktop.ini is a hidden system file in a folder
    ; marked system, as the framework does on a native build.
    ${If} ${FileExists} "${VST3_BUNDLE}\desktop.ini"
        SetFileAttributes "${VST3_BUNDLE}\desktop.ini" HIDDEN|SYSTEM
        SetFileAttributes "${VST3_BUNDLE}" SYSTEM
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    File "/oname=DejaVuFonts-LICENSE.txt" "${FONT_LICENSE_FILE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

SectionEnd

Section "CLAP plug-in" SecClap
    SetOutPath "${CLAP_DIR}"
    File "${STAGE_DIR}/${PRODUCT}.clap"
SectionEnd

Section "Standalone app and render tool" SecApps
    SetOutPath "$INSTDIR"
    File "${STAGE_DIR}/${PRODUCT}.exe"
    File "${STAGE_DIR}/orvane-render.exe"
    ; $OUTDIR is $INSTDIR: it becomes the shortcut's working folder.
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
SectionEnd

Section "Factory presets" SecPresets
    SetOutPath "${PRESET_DIR}"
    !macro PresetFile NAME
        File "${STAGE_DIR}/presets/${NAME}"
    !macroend
    !include "${PRESET_LIST}"
    !macroundef PresetFile
SectionEnd

; Last, after whichever components were chosen: what Apps & features shows as the size, in KiB,
; from the folders and file that hold our files (a folder that is not there counts nothing).
Section "-Size"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${VST3_BUNDLE}" "/S=0K" $1 $2 $3
    IntOp $0 $0 + $1
    ${If} ${FileExists} "${PRESET_DIR}\*.*"
        ${GetSize} "${PRESET_DIR}" "/S=0K" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}
    ${If} ${FileExists} "${CLAP_FILE}"
        ${GetSize} "${CLAP_DIR}" "/M=${PRODUCT}.clap /S=0K /G=0" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST3 plug-in, into ${VST3_BUNDLE}, where every VST3 host looks. Always installed."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "The CLAP plug-in, into ${CLAP_FILE}, where every CLAP host looks."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecApps} "OrvaneReverb.exe (with a Start menu entry) and orvane-render.exe, into the folder chosen next."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPresets} "The eight factory presets, into ${PRESET_DIR}, where VST3 hosts list them."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function FinishPageShow
    ${IfNot} ${SectionIsSelected} ${SecApps}
        ShowWindow $mui.FinishPage.Run 0
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} 0 0
    ${EndIf}
FunctionEnd

Section "Uninstall"
    RMDir /r "${VST3_BUNDLE}"
    ; The parents may hold other vendors' plug-ins and presets: they go only when left empty.
    RMDir "$COMMONFILES64\VST3"
    Delete "${CLAP_FILE}"
    RMDir "${CLAP_DIR}"

    !macro PresetFile NAME
        Delete "${PRESET_DIR}\${NAME}"
    !macroend
    !include "${PRESET_LIST}"
    !macroundef PresetFile
    RMDir "${PRESET_DIR}"
    RMDir "${PRESET_ROOT}\${COMPANY}"
    RMDir "${PRESET_ROOT}"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\orvane-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\DejaVuFonts-LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

!delfile "${PRESET_LIST}"
