#!/usr/bin/env bash
# Runs the window tests of the standard dialogs under Wine on Windows' own
# platform (its font database, its file dialogs) rather than the offscreen
# one, on a virtual display, in a Wine prefix of their own.
# Usage: test_dialogs.sh DIALOGS_TESTS_EXE
set -euo pipefail
source "$(dirname "$0")/lib.bash"
tests=$1
start_test "$(dirname "$tests")" ""
use_wine_prefix "$work/wine"
# Wine hands no QT_ variable of this machine to Windows programs, only one
# named with WINE in front.
export WINEQT_QPA_PLATFORM=windows
xvfb-run -a -s "-screen 0 1280x1024x24" "$(dirname "$0")/../../scripts/lib/wine-run" "$tests"
