#!/usr/bin/env bash
# Installs the programs of this build with scripts/install into a temporary
# home, starts the installed program through its menu entry, installs again
# over it and uninstalls: the program and the menu come and go, the
# collection stays byte for byte.
#
# Usage: test_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2
tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}
run_install() { "$source_dir/scripts/install" --build-dir "$build_dir" "$@"; }
run_uninstall() { "$source_dir/scripts/uninstall" "$@"; }
sums() { (cd "$1" && sha256sum sites.dat sites.ini); }

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (scripts/setup installs it)"

export HOME=$tmp/home
unset XDG_DATA_HOME
mkdir -p "$HOME"
sizes=(16 24 32 48 64 128 256)

# A folder whose name needs quoting in the desktop entry.
folder="$HOME/我的 网站"
menu=$HOME/.local/share
entry=$menu/applications/qingwu-sites.desktop
icons=$menu/icons/hicolor

echo "== first install into $folder"
run_install "$folder" >"$tmp/out"
cat "$tmp/out"
check "summary names the folder" grep -qF "$folder" "$tmp/out"
check "program installed" test -x "$folder/sites.bin"
check "preparation tool installed" test -x "$folder/sites-prepare"
check "data file prepared" test -s "$folder/sites.dat"
check "settings file prepared" test -s "$folder/sites.ini"
check "settings file is its owner's only" test "$(stat -c %a "$folder/sites.ini")" = 600
check "menu entry installed" test -f "$entry"
check "menu entry is valid" desktop-file-validate "$entry"
check "menu entry is named in Chinese" grep -qx 'Name=青梧网站收藏' "$entry"
check "menu entry shows the icon" grep -qx 'Icon=qingwu-sites' "$entry"
for size in "${sizes[@]}"; do
  check "icon ${size}x$size installed" \
    cmp -s "$source_dir/desktop/icons/${size}x$size.png" "$icons/${size}x$size/apps/qingwu-sites.png"
done
check "scalable icon installed" cmp -s "$source_dir/desktop/qingwu-sites.svg" \
  "$icons/scalable/apps/qingwu-sites.svg"

# Exec is quoted by the desktop entry rules: a string value whose backslashes
# are doubled, holding arguments quoted as in a shell's double quotes.
exec_value=$(sed -n 's/^Exec=//p' "$entry")
exec_value=${exec_value//\\\\/\\}
exec_value=${exec_value//%%/%}
eval "command_line=($exec_value)"
check "Exec names the installed program alone: $exec_value" \
  test "${#command_line[@]}" = 1 -a "${command_line[0]}" = "$folder/sites.bin"

echo "== starting the program from its menu entry"
QT_QPA_PLATFORM=offscreen "${command_line[@]}" >"$tmp/program.log" 2>&1 &
pid=$!
# The program holds its data file open once the store has opened it; an
# error box instead of the main window would have closed it again.
opened=false
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$folder/sites.dat" ] && opened=true
  done
  $opened && break
  sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$tmp/program.log" >&2; fail "the program ended"; }
$opened || { cat "$tmp/program.log" >&2; fail "the program did not open $folder/sites.dat"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

echo "== installing again over an older program"
before=$(sums "$folder")
printf 'an older program\n' >"$folder/sites.bin"
run_install "$folder" >"$tmp/out"
cat "$tmp/out"
check "program updated" cmp -s "$folder/sites.bin" "$build_dir/bin/sites.bin"
check "collection kept byte for byte" test "$(sums "$folder")" = "$before"
check "settings file still its owner's only" test "$(stat -c %a "$folder/sites.ini")" = 600
check "summary says the collection was kept" grep -q kept "$tmp/out"
check "menu entry still valid" desktop-file-validate "$entry"

echo "== uninstalling"
run_uninstall "$folder"
check "program removed" test ! -e "$folder/sites.bin"
check "tool removed" test ! -e "$folder/sites-prepare"
check "folder's copy of the menu entry and icons removed" test ! -e "$folder/share"
check "menu entry removed" test ! -e "$entry"
for size in "${sizes[@]}"; do
  check "icon ${size}x$size removed" test ! -e "$icons/${size}x$size/apps/qingwu-sites.png"
done
check "collection kept byte for byte" test "$(sums "$folder")" = "$before"
run_uninstall "$folder" >"$tmp/out"
check "uninstalling twice finds nothing to do" grep -q '^Nothing' "$tmp/out"

echo "== default folder, XDG_DATA_HOME, a lost settings file, --purge"
export XDG_DATA_HOME=$tmp/data
default_folder=$HOME/青梧网站收藏
run_install >/dev/null
check "program in the default folder" test -x "$default_folder/sites.bin"
check "menu entry in XDG_DATA_HOME" desktop-file-validate "$XDG_DATA_HOME/applications/qingwu-sites.desktop"
check "no menu entry in ~/.local/share" test ! -e "$entry"

rm "$default_folder/sites.ini"
data_before=$(sha256sum <"$default_folder/sites.dat")
run_install >/dev/null 2>"$tmp/err"
check "a missing settings file is reported" grep -qF "$default_folder/sites.ini is missing" "$tmp/err"
check "no new settings file replaces the lost one" test ! -e "$default_folder/sites.ini"
check "the data file is left alone" test "$(sha256sum <"$default_folder/sites.dat")" = "$data_before"

run_uninstall --purge >/dev/null
check "purge removes the folder with the collection" test ! -e "$default_folder"
check "purge removes the menu entry" test ! -e "$XDG_DATA_HOME/applications/qingwu-sites.desktop"
check "the first folder's collection is untouched" test "$(sums "$folder")" = "$before"
echo "PASS"
