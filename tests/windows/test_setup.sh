#!/usr/bin/env bash
# Runs the setup program silently under Wine into a folder with Chinese
# letters and blanks: the program, its shortcuts, its uninstaller entry and a
# new collection with a password of its own are there; the installed program
# starts and shows its window; installing again keeps the collection byte for
# byte; a second installation gets another password; uninstalling removes the
# program and keeps the collection, unless asked to remove it too.
# Usage: test_setup.sh WINDOWS_BUILD
set -euo pipefail
source "$(dirname "$0")/lib.bash"
start_test "$1" ""
setup=$(ls "$windows_build"/*-setup.exe)
# Wine links the user's desktop and menu folders into the home folder.
export HOME=$work/home
mkdir -p "$HOME"
use_wine_prefix "$work/wine"
drive_c=$WINEPREFIX/drive_c
user=$(whoami)
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QingwuSites'

# The setup program and the uninstaller read their folder from the raw
# command line, unquoted, as a Windows shell passes it; wine would quote an
# argument with blanks, so the command prompt runs them.
cp "$setup" "$work/setup.exe"
setup_in_windows="Z:${work//\//\\}\\setup.exe"
install_into() { # a folder of drive C, in Windows form
  wine cmd /c "$setup_in_windows /S /D=C:\\$1" || fail "the setup program failed for C:\\$1"
}
uninstall() { # a folder of drive C, in Windows form, and the uninstaller's options
  local folder=$1
  shift
  wine cmd /c "cd /d C:\\$folder && uninstall.exe /S $* _?=C:\\$folder" || fail "the uninstaller failed in C:\\$folder"
}

install_into '青梧 测试\网站 收藏'
folder="$drive_c/青梧 测试/网站 收藏"
for f in sites.exe sites-prepare.exe uninstall.exe qt.conf platforms/qwindows.dll sites.dat sites.ini; do
  [ -e "$folder/$f" ] || fail "$f is not in the installed folder"
done
base="$folder/sites."
password=$(database_password "$base")
[ ${#password} = 18 ] || fail "the new collection's password has ${#password} letters"
[ "$(sql "$base" 'SELECT count(*) FROM "网站收藏";')" = 0 ] || fail "the new collection is not empty"
[ "$(sql "$base" 'SELECT "用户" FROM "用户表";')" = "$user" ] || fail "the new collection's user is not $user"
menu=$(find "$drive_c/users" -path '*Start Menu/Programs/青梧网站收藏/青梧网站收藏.lnk' | head -n 1)
[ -n "$menu" ] || fail "no Start-menu shortcut"
[ -e "$drive_c/users/$user/Desktop/青梧网站收藏.lnk" ] || fail "no desktop shortcut"
wine reg query "$key" /v UninstallString 2>/dev/null | grep -q 'uninstall.exe' || fail "no entry in the list of installed programs"

# The installed program starts on the new collection without asking for a password.
cat >"$work/session.sh" <<INNER
set -euo pipefail
source "$(dirname "$0")/lib.bash"
wine "$folder/sites.exe" >/dev/null 2>&1 &
program=\$!
wait_for_window "青梧网站收藏 2.0" 90 >/dev/null || fail "the installed program showed no main window"
wine taskkill /im sites.exe >/dev/null 2>&1
wait \$program || fail "the installed program ended with status \$?"
INNER
# Wine's desktop of the installation has no display; the program gets one of its own.
wineserver -w
xvfb-run -a bash "$work/session.sh"

# Installing again, as over an older version, keeps the collection as it is.
sums=$(cd "$folder" && sha256sum sites.dat sites.ini)
install_into '青梧 测试\网站 收藏'
[ "$(cd "$folder" && sha256sum sites.dat sites.ini)" = "$sums" ] || fail "installing again changed the collection"

# Every installation gets a password of its own.
install_into 'another'
[ "$(database_password "$drive_c/another/sites.")" != "$password" ] || fail "two installations share one database password"

# Uninstalling keeps the collection...
uninstall '青梧 测试\网站 收藏'
for f in sites.exe sites-prepare.exe qt.conf platforms/qwindows.dll; do
  [ ! -e "$folder/$f" ] || fail "the uninstaller left $f behind"
done
[ "$(cd "$folder" && sha256sum sites.dat sites.ini)" = "$sums" ] || fail "uninstalling changed the collection"
[ -z "$(find "$drive_c/users" -path '*Start Menu/Programs/青梧网站收藏*')" ] || fail "the Start-menu shortcuts are still there"
[ ! -e "$drive_c/users/$user/Desktop/青梧网站收藏.lnk" ] || fail "the desktop shortcut is still there"
! wine reg query "$key" >/dev/null 2>&1 || fail "the entry in the list of installed programs is still there"

# ...unless asked to remove it too.
uninstall another /PURGE
[ ! -e "$drive_c/another/sites.dat" ] && [ ! -e "$drive_c/another/sites.ini" ] || fail "/PURGE kept the collection"
echo "passed: install, start, reinstall, second installation, uninstall with and without the collection"
