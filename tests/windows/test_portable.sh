#!/usr/bin/env bash
# Starts sites.exe from a copy of the portable folder, in a folder whose name
# has Chinese letters and blanks, under Wine on a virtual display, on a
# collection the Linux build prepared; finds the main window by its title,
# closes it as a user would, and checks that the data file holds what it held
# apart from the saved view, which was written.
# Usage: test_portable.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
source "$(dirname "$0")/lib.bash"
start_test "$@"

folder="$work/我的 网站 收藏"
cp -r "$windows_build/portable/青梧网站收藏" "$folder"
base="$folder/sites."
"$linux_build/bin/sites-prepare" --base "$base" --fill 40 --groups 3 >/dev/null
before=$(content_of "$base")
view_before=$(sql "$base" 'SELECT * FROM "初始化";')

use_wine_prefix "$work/wine"
export DISPLAY_SCRIPT="$work/session.sh"
cat >"$DISPLAY_SCRIPT" <<INNER
set -euo pipefail
source "$(dirname "$0")/lib.bash"
wine "$folder/sites.exe" >"$work/program.log" 2>&1 &
program=\$!
window=\$(wait_for_window "青梧网站收藏 2.0" 90) || fail "no window titled 青梧网站收藏 2.0 appeared"
echo "main window \$window"
import -window root "$work/screen.png" 2>/dev/null || true
# Asked to close as by the window's close box; the program saves its view and ends.
wine taskkill /im sites.exe >/dev/null 2>&1
for ((i = 0; i < 60; i++)); do
  kill -0 \$program 2>/dev/null || break
  sleep 0.5
done
kill -0 \$program 2>/dev/null && fail "the program did not end after being asked to close"
wait \$program || fail "the program ended with status \$?"
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$DISPLAY_SCRIPT"

[ "$(content_of "$base")" = "$before" ] || fail "the collection changed by starting and closing the program"
view_after=$(sql "$base" 'SELECT * FROM "初始化";')
[ -n "$view_after" ] || fail "the saved view is gone"
[ -e "${base}dat-wal" ] && [ -s "${base}dat-wal" ] && fail "the program left its log behind"
if [ -n "${SITES_SCREENSHOT:-}" ]; then cp "$work/screen.png" "$SITES_SCREENSHOT"; fi
echo "passed: the portable program started in \"$folder\", showed its window and closed; view before: $view_before; after: $view_after"
