; The setup program of the Windows version: installs for the current user
; alone, without administrator rights, into a folder the user may choose and
; write to (the collection lives beside the program), prepares a new empty
; collection with a password of its own when there is none, and registers an
; uninstaller that keeps the collection unless asked to remove it.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=2.0 -DPORTABLE=<portable folder>
;          -DFILES=<file list> -DICON=<icon> -DOUTFILE=<setup program> setup.nsi

Unicode true
; The program is a 64-bit one, and so is the setup program (Wine runs it without a 32-bit part).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "青梧网站收藏"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QingwuSites"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\sites.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

!include "${FILES}"

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A collection that is there already, from an earlier installation or
  ; brought from another computer, is never touched.
  ${IfNot} ${FileExists} "$INSTDIR\sites.dat"
  ${AndIfNot} ${FileExists} "$INSTDIR\sites.ini"
    DetailPrint "正在建立新的收藏文件..."
    nsExec::ExecToLog '"$INSTDIR\sites-prepare.exe" --base "$INSTDIR\sites."'
    Pop $0
    ${If} $0 != 0
      MessageBox MB_ICONSTOP "无法建立收藏文件 (错误 $0)。$\r$\n请检查文件夹 $INSTDIR 是否可以写入。" /SD IDOK
      SetErrors
    ${EndIf}
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\sites.exe" "" "$INSTDIR\sites.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\sites.exe" "" "$INSTDIR\sites.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "青梧"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sites.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  SetShellVarContext current
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless the user ticks it: the collection outlives the program.
Section /o "un.同时删除收藏数据 (sites.dat 和 sites.ini)" UnSecCollection
  Delete "$INSTDIR\sites.dat"
  Delete "$INSTDIR\sites.ini"
  Delete "$INSTDIR\sites.dat-wal"
  Delete "$INSTDIR\sites.dat-shm"
  Delete "$INSTDIR\sites.da_"
SectionEnd

; "/PURGE" on the uninstaller's command line ticks the box, for silent runs.
Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecCollection} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "-un.folder"
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd
