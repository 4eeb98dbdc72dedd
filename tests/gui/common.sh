# Sourced by the whole-program tests: a temporary home, and a window manager inside
# an Xvfb session.

# Makes HOME, the XDG folders and user-dirs.dirs (Dokumente, Desktop) below $1 and
# uses the built-in drive map (C: -> /).
use_temporary_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/home/.config XDG_DATA_HOME=$1/home/.local/share
  mkdir -p "$HOME/Dokumente" "$HOME/Desktop" "$XDG_CONFIG_HOME"
  printf 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\nXDG_DESKTOP_DIR="$HOME/Desktop"\n' \
    >"$XDG_CONFIG_HOME/user-dirs.dirs"
  unset VELTRANE_DOSDEVICES WINEPREFIX
}

# Starts openbox and waits until it manages windows, so screenshots show title bars.
start_window_manager() {
  command -v openbox >/dev/null || return 0
  openbox >/dev/null 2>&1 &
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
}
