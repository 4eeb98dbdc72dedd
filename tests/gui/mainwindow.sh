#!/usr/bin/env bash
# The real program under Xvfb, driven with mouse and keyboard as a user drives it:
# choose a folder in the tree, type a target and a name, press "Verknüpfung anlegen",
# click the new shortcut, widen the window, quit, start again. Checks the shortcut
# with lnkinfo and the settings file after each run; leaves screenshots.
# usage: mainwindow.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage" "$tmp/Daten"
echo "Hallo" >"$tmp/Daten/Brief an Anna.txt"
win() { printf 'C:%s' "$1" | tr / '\\'; }
target=$(win "$tmp/Daten/Brief an Anna.txt")
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot dir, $4 = phase, $5 = target text
set -euo pipefail
source "$1"
bin=$2 shots=$3 phase=$4 target=${5:-}
start_window_manager
VELTRANE_REPORT_LIVE_OBJECTS=1 "$bin" 2>>"$shots/../mainwindow-stderr.log" &
pid=$!
fail() { echo "FAIL: $*"; kill $pid; exit 1; }
wid=""
has_window() { wid=$(xdotool search --name 'Verknüpfung auf Datei' 2>/dev/null | head -1 || true); [ -n "$wid" ]; }
wait_for 10 has_window || fail "no window"
# Regions inside the window at its design size (681 x 470): the tree's first row, the
# list's first row, the field that shows the selected shortcut's target, and the tree
# and list with that field (no text cursor blinks there).
tree_row=290x16+2+28 list_row=200x16+307+28 reference=650x26+12+343
views() { echo "$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')x375+0+0"; }
drawn() {  # the tree shows its root and nothing moves any more
  wait_for 10 region_drawn "$wid" $tree_row && wait_for 10 region_still "$wid" "$(views)" \
    || fail "the window was not drawn"
}
# Positions of the tree's first row, the list's first row, the two fields and the
# create button. X delivers the clicks and keys in order, so only what the program
# does on its own (the notifier, painting) is waited for.
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
drawn
if [ "$phase" = create ]; then
  import -window root "$shots/main-design.png"
  click 60 36              # the tree's root node: the desktop
  xdotool key End          # its last child: the folder "Ablage"
  click 200 407            # the target field
  xdotool key ctrl+a; xdotool type --delay 20 "$target"
  click 200 450            # the name field
  xdotool key ctrl+a; xdotool type --delay 20 "Notiz"
  click 489 451            # "Verknüpfung anlegen"
  wait_for 10 test -f "$HOME/Desktop/Ablage/Notiz.lnk" || fail "no shortcut written"
  # The notifier brings the new file into the list.
  wait_for 10 region_drawn "$wid" $list_row || fail "the list does not show the new shortcut"
  click 360 36             # the new shortcut in the list: its target shows below
  wait_for 10 region_drawn "$wid" $reference || fail "no target shown for the shortcut"
  drawn
  import -window root "$shots/main-created.png"
  xdotool windowsize "$wid" 900 470
  wait_for 10 sh -c "xdotool getwindowgeometry $wid | grep -q 'Geometry: 900x'" || fail "the window was not resized"
  drawn
  import -window root "$shots/main-wide.png"
elif [ "$phase" = follow ]; then
  # Started at the remembered folder: a shortcut written by someone else is listed
  # without a click or F5 (its row, the second, gets pixels), then clicked.
  cp "$HOME/Desktop/Ablage/Notiz.lnk" "$HOME/Desktop/Ablage/Von aussen.lnk"
  listed=0
  wait_for 10 region_drawn "$wid" 120x12+330+48 && listed=1
  import -window root "$shots/main-follow.png"
  [ $listed = 1 ] || echo "FAIL: the new shortcut was not listed"
  click 360 54             # the second row: "Von aussen.lnk"
elif [ "$phase" = readonly ] || [ "$phase" = twice ]; then
  # "Verknüpfung anlegen" with the remembered name: an error box in a read-only
  # folder, the question over an existing shortcut; its default answer (Nein) closes it.
  [ "$phase" = twice ] && title=Bestätigen || title=Fehler
  click 489 451
  box=""
  find_box() { box=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true); [ -n "$box" ]; }
  wait_for 10 find_box && wait_for 10 window_still "$box" || true
  import -window root "$shots/main-$phase.png"
  [ -n "$box" ] || echo "FAIL: no box \"$title\""
  if [ -n "$box" ]; then
    xdotool key Return       # the box has the focus; Return presses its default button
    no_box() { ! xdotool search --name "^$title\$" >/dev/null 2>&1; }
    wait_for 10 no_box || true
  fi
elif [ "$phase" = small ]; then
  # A screen smaller than the design size: the whole window stays on it.
  import -window root "$shots/main-small.png"
  info=$(xwininfo -id "$wid")
  X=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
  Y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  WIDTH=$(echo "$info" | awk '/Width:/ {print $2}')
  HEIGHT=$(echo "$info" | awk '/Height:/ {print $2}')
  screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}')
  echo "window ${WIDTH}x${HEIGHT}+${X}+${Y} on screen $screen"
  [ $((X + WIDTH)) -le "${screen%x*}" ] && [ $((Y + HEIGHT)) -le "${screen#*x}" ] && [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] \
    || echo "FAIL: the window does not fit the screen"
else
  import -window root "$shots/main-$phase.png"
fi
kill -TERM $pid
wait $pid
INNER
chmod +x "$tmp/session"
run() { xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots" "$@"; }

rm -f "$shots/../mainwindow-stderr.log"
fail=0
expect() { grep -qF -- "$2" "$1" || { echo "FAIL: $1 lacks: $2"; fail=1; }; }

run create "$target"
link=$HOME/Desktop/Ablage/Notiz.lnk
[ -f "$link" ] || { echo "FAIL: $link was not written"; ls -R "$HOME/Desktop"; exit 1; }
if command -v lnkinfo >/dev/null; then
  lnkinfo "$link" | grep -F "Local path" | grep -qF -- "$target" || { echo "FAIL: lnkinfo reads another target"; lnkinfo "$link"; fail=1; }
fi
cat "$ini"
expect "$ini" "LinkPath=$(win "$HOME/Desktop/Ablage")"
expect "$ini" "LinkName=Notiz"
expect "$ini" "Directory=$target"
expect "$ini" "[LinkNames]"
expect "$ini" "[Directories]"
expect "$ini" "History0=$target"

run restored          # opens again in Ablage with both texts (see the screenshot)
expect "$ini" "LinkPath=$(win "$HOME/Desktop/Ablage")"
expect "$ini" "History0=Notiz"

out=$(run follow)
echo "$out"
echo "$out" | grep -q FAIL && fail=1
expect "$ini" "LinkName=Von aussen"

# The same name again over the existing shortcut: the question, answered Nein.
cp "$link" "$tmp/Notiz.before"
sed -i 's/^LinkName=.*/LinkName=Notiz/' "$ini"
out=$(run twice)
echo "$out"
echo "$out" | grep -q FAIL && fail=1
cmp "$link" "$tmp/Notiz.before" || { echo "FAIL: $link changed"; fail=1; }

# A read-only folder (root ignores mode bits: a read-only tmpfs): the error box.
runs=5
ro=$HOME/Desktop/Gesperrt
mkdir -p "$ro"
if mount -t tmpfs -o size=1m,ro veltrane-test "$ro" 2>/dev/null; then
  trap 'umount "$ro" 2>/dev/null || true; rm -rf "$tmp"' EXIT
  sed -i "s/^LinkPath=.*/LinkPath=$(win "$ro" | sed 's/\\/\\\\/g')/" "$ini"
  out=$(run readonly)
  echo "$out"
  echo "$out" | grep -q FAIL && fail=1
  [ -z "$(ls -A "$ro")" ] || { echo "FAIL: something was written to $ro"; fail=1; }
  umount "$ro"
  runs=6
else
  echo "NOTE: cannot mount a tmpfs here; the read-only case was not tried"
fi
rmdir "$ro"

rm -rf "$HOME/Desktop/Ablage"
out=$(xvfb-run -a -s "-screen 0 640x400x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots" small)
echo "$out"
echo "$out" | grep -q FAIL && fail=1
runs=$((runs + 1))
run fallback          # the remembered folder is gone: the desktop, no message
expect "$ini" "LinkPath=$(win "$HOME/Desktop")"
# Each run ended with nothing left over.
leaks=$(grep -c 'live at exit: 0 identifier lists, 0 COM objects' "$shots/../mainwindow-stderr.log" || true)
[ "$leaks" = "$runs" ] || { echo "FAIL: objects left at exit:"; grep 'live at exit' "$shots/../mainwindow-stderr.log"; fail=1; }
[ $fail -eq 0 ] && echo "mainwindow: passed"
exit $fail
