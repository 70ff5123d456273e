# Where the Windows toolchain lives and how programs built with it are run.
# Sourced by scripts/windows-toolchain, scripts/build and scripts/test.

# The toolchain is built once into the user's cache folder; SITES_WINDOWS_TOOLCHAIN moves it.
windows_toolchain=${SITES_WINDOWS_TOOLCHAIN:-${XDG_CACHE_HOME:-$HOME/.cache}/qingwu-sites/windows-toolchain}
windows_prefix=$windows_toolchain/prefix
windows_qt=$windows_toolchain/qt
windows_triple=x86_64-w64-mingw32
# Bumped whenever the toolchain's recipe changes, so that an old cache is built anew.
windows_toolchain_version=3

windows_toolchain_ready() {
  [ -f "$windows_toolchain/stamps/ready-$windows_toolchain_version" ]
}

# The DLLs of the compiler's runtime, which the portable folder carries.
windows_runtime_dlls() {
  local gcc_dir
  gcc_dir=$(dirname "$("$windows_triple-g++-posix" -print-libgcc-file-name)")
  printf '%s\n' "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
    "/usr/$windows_triple/lib/libwinpthread-1.dll"
}

# Installs the Debian packages the Windows build and its tests need; quiet
# when all are there.
windows_packages() {
  local wanted=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64 nsis zip xvfb xauth x11-utils sqlcipher dpkg-dev tcl python3 perl make cmake
    ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n)
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
