# Helpers of the Windows tests: run a program of the Windows build under Wine
# in a prefix of the test's own, and read a data file with this machine's
# engine to compare what is in it.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/windows.bash"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Takes the test's arguments (the Windows build, the Linux build) and a work
# folder that goes away, with whatever Wine still runs, when the test ends.
start_test() {
  windows_build=$1
  linux_build=$2
  work=$(mktemp -d)
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
}

# A Wine prefix of the test's own, made once before the first program starts.
use_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  wineboot -i >/dev/null 2>&1 || fail "wine could not make its prefix $WINEPREFIX"
  # A program that crashes ends with its backtrace on the error output
  # instead of waiting behind a crash dialog on the display.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
    fail "wine could not turn its crash dialog off"
  # Wine's desktop of this start has no display; programs started later on a
  # virtual display need one of their own.
  wineserver -w
}

# The database password of a collection, from its settings file.
database_password() {
  sed -n 's/^database_password=//p' "$1ini" | tr -d '\r'
}

# Runs SQL on the collection with base path $1 through this machine's engine.
sql() {
  local base=$1 query=$2 password
  password=$(database_password "$base")
  [[ $password =~ ^[a-z]+$ ]] || fail "unexpected database password format in ${base}ini"
  printf "PRAGMA key = '%s';\nPRAGMA cipher_page_size = 4096;\n.headers off\n%s\n" \
    "$password" "$query" | sqlcipher "${base}dat" | grep -v '^ok$' || true
}

# Everything in the collection but the saved view, as text to compare.
content_of() {
  local base=$1 table
  for table in 用户表 分组 网站收藏; do
    echo "== $table"
    sql "$base" "SELECT * FROM \"$table\" ORDER BY rowid;"
  done
}

# Waits until a window with this exact title is on the display; prints its
# id. Read from the window tree, which shows the title Wine gives the window
# in UTF-8 as well.
wait_for_window() {
  local title=$1 seconds=${2:-60} id
  for ((i = 0; i < seconds * 2; i++)); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\": (" | awk '{print $1}' | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.5
  done
  return 1
}
