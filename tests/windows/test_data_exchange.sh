#!/usr/bin/env bash
# A collection moves between the Linux and the Windows build unchanged: the
# Windows preparation tool adds sites to a collection the Linux tool made, and
# the reverse, each opening the other's data file with the password from the
# other's settings file; this machine's engine then reads every site.
# Usage: test_data_exchange.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
source "$(dirname "$0")/lib.bash"
start_test "$@"
export HOME=$work/home
mkdir -p "$HOME"
use_wine_prefix "$work/wine"
windows_prepare() {
  wine "$windows_build/portable/青梧网站收藏/sites-prepare.exe" "$@"
}
count() { sql "$1" 'SELECT count(*) FROM "网站收藏";'; }

# Made on Linux, added to on Windows.
linux_made="$work/从 Linux/sites."
mkdir -p "$(dirname "$linux_made")"
"$linux_build/bin/sites-prepare" --base "$linux_made" --fill 30 --groups 4 >/dev/null
first_sites() { sql "$1" 'SELECT * FROM "用户表"; SELECT * FROM "分组"; SELECT * FROM "网站收藏" WHERE rowid <= 30 ORDER BY rowid;'; }
before=$(first_sites "$linux_made")
windows_prepare --base "$linux_made" --fill 10 --groups 4 >"$work/windows.log" 2>&1 ||
  fail "the Windows tool could not open the Linux collection: $(cat "$work/windows.log")"
[ "$(count "$linux_made")" = 40 ] || fail "the Linux collection holds $(count "$linux_made") sites after the Windows tool added 10 to 30"
[ "$(first_sites "$linux_made")" = "$before" ] || fail "the Windows tool changed what the Linux tool had written"

# Made on Windows, added to on Linux.
windows_made="$work/从 Windows/sites."
mkdir -p "$(dirname "$windows_made")"
windows_prepare --base "$windows_made" --fill 30 --groups 4 >"$work/windows.log" 2>&1 ||
  fail "the Windows tool could not prepare a collection: $(cat "$work/windows.log")"
[ "$(count "$windows_made")" = 30 ] || fail "this machine's engine reads $(count "$windows_made") sites of 30 in the Windows collection"
"$linux_build/bin/sites-prepare" --base "$windows_made" --fill 10 --groups 4 >"$work/linux.log" 2>&1 ||
  fail "the Linux tool could not open the Windows collection: $(cat "$work/linux.log")"
[ "$(count "$windows_made")" = 40 ] || fail "the Windows collection holds $(count "$windows_made") sites after the Linux tool added 10 to 30"
password=$(database_password "$windows_made")
[ ${#password} = 18 ] || fail "the Windows tool wrote a database password of ${#password} letters"
# Chinese text written on one side reads the same on the other.
sql "$windows_made" 'SELECT "分组" FROM "分组" WHERE fz = 0;' | grep -qx '全部' ||
  fail "the group 全部 does not read back from the Windows collection"
echo "passed: Linux -> Windows and Windows -> Linux, 40 sites each"
