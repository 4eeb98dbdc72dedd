# Sourced by the whole-program tests: a temporary home, and a window manager inside
# an Xvfb session.

# Skips the test (exit 77) when one of the named programs is not installed.
require_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Makes HOME, the XDG folders and user-dirs.dirs (Dokumente, Desktop) below $1 and
# uses the built-in drive map (C: -> /).
use_temporary_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/home/.config XDG_DATA_HOME=$1/home/.local/share
  mkdir -p "$HOME/Dokumente" "$HOME/Desktop" "$XDG_CONFIG_HOME"
  printf 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\nXDG_DESKTOP_DIR="$HOME/Desktop"\n' \
    >"$XDG_CONFIG_HOME/user-dirs.dirs"
  unset VELTRANE_DOSDEVICES WINEPREFIX
}

# Runs the command (the remaining arguments) every tenth of a second until it succeeds;
# fails when it has not within $1 seconds. No test waits a fixed time: it waits for
# the file, the window or the drawing it needs, at most this long.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Starts openbox and waits until it manages windows, so screenshots show title bars.
start_window_manager() {
  command -v openbox >/dev/null || return 0
  openbox >/dev/null 2>&1 &
  wait_for 5 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" || true
}

# What window $1 shows in the region $2 (WxH+X+Y in window coordinates), as a digest.
region_digest() { import -window "$1" -crop "$2" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
# Whether something is drawn in the region: more than one colour.
region_drawn() { [ "$(import -window "$1" -crop "$2" +repage -format %k info: 2>/dev/null || echo 0)" -gt 1 ]; }
# Whether the region no longer shows what digest $3 was taken of.
region_changed() { [ "$(region_digest "$1" "$2")" != "$3" ]; }
# The whole of window $1 as a region.
window_region() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+0+0"}'; }
# Whether the region shows the same twice, a tenth of a second apart: painting is done.
region_still() {
  local before
  before=$(region_digest "$1" "$2")
  sleep 0.1
  [ "$(region_digest "$1" "$2")" = "$before" ]
}
# Whether the whole of window $1 shows the same twice.
window_still() { region_still "$1" "$(window_region "$1")"; }

# Driving the program's windows inside a session. The session defines fail() (which
# ends it) and $shots; X delivers the clicks and keys in order, so what they change is
# waited for where it matters: a window, a file, or the drawing of a window coming to
# rest.
found=""
# Whether a visible window's name matches $1 and it is none of the further arguments;
# its id in $found.
visible() {
  local id other
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true); do
    for other in "${@:2}"; do [ "$id" = "$other" ] && continue 2; done
    found=$id
    return 0
  done
  return 1
}
# The id of the first such window; waits up to 10 s.
window() { wait_for 10 visible "$@" && echo "$found"; }
hidden() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
gone() { wait_for 10 hidden "$1"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
still() { wait_for 10 window_still "$1" || fail "window $1 did not come to rest"; }
digest() { region_digest "$1" "$(window_region "$1")"; }
# Waits until window $1 no longer shows what digest $2 was taken of, then is still.
changed() {
  wait_for 10 region_changed "$1" "$(window_region "$1")" "$2" || fail "window $1 did not change"
  still "$1"
}
# Window $1 at rest, then the screen into $shots/$2.
shot() { still "$1"; import -window root "$shots/$2"; }
