# What scripts/install and scripts/uninstall share: the names of the program's
# files, the folders they go to and the refresh of the desktop's menu.
# Sourced, not run.

readonly product=青梧网站收藏
readonly entry_name=qingwu-sites.desktop
readonly icon_name=qingwu-sites

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

warn() {
  echo "$(basename "$0"): $*" >&2
}

# The portable folder: the one given, or ~/青梧网站收藏; made absolute,
# because the desktop entry names the program by its full path.
portable_folder() {
  local folder=${1:-$HOME/$product}
  case $folder in
    *';'* | *'\'* | *$'\n'*)
      die "a folder name with ';', '\\' or a line break is not supported: $folder" ;;
  esac
  [[ $folder == /* ]] || folder=$PWD/$folder
  if [ -d "$folder" ]; then folder=$(cd -- "$folder" && pwd); fi
  printf '%s\n' "$folder"
}

# The user's data folder of the XDG base directories: the menu reads
# applications/ there, the icon themes icons/.
user_data_home() {
  case ${XDG_DATA_HOME:-} in
    /*) printf '%s\n' "$XDG_DATA_HOME" ;;
    *) printf '%s\n' "$HOME/.local/share" ;;
  esac
}

# Tells the desktop that the menu and the icons changed. The tools are
# optional, and a failure of theirs costs only a refresh, never the install.
refresh_menu() {
  local data_home=$1
  local hicolor=$data_home/icons/hicolor
  if [ -d "$data_home/applications" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data_home/applications" ||
      warn "update-desktop-database failed; the menu may show the change after the next login"
  fi
  [ -d "$hicolor" ] || return 0
  # An existing icon cache hides icons it does not list, so it is brought up
  # to date; where there is none, a newer folder time makes themes look again.
  if [ -f "$hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$hicolor" ||
      warn "gtk-update-icon-cache failed; the icon may appear after the next login"
  else
    touch "$hicolor"
  fi
}
