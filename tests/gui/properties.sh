#!/usr/bin/env bash
# The properties of a shortcut in the real program under Xvfb: select it in the list,
# Alt+Enter, look at both pages, change the comment and the show command from the
# keyboard, OK. lnkinfo reads the new comment and everything else as before, exiftool
# the new show command (lnkinfo 20181227 prints another field under that name).
# Then "Dateipfad öffnen" moves the tree to the target's folder. Leaves screenshots
# of both pages.
# usage: properties.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool import lnkinfo exiftool
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage" "$tmp/Daten"
echo "Hallo" >"$tmp/Daten/Bericht.txt"
link=$HOME/Desktop/Ablage/Bericht.lnk
"$bindir/veltrane-lnk" create "$link" "$tmp/Daten/Bericht.txt" --description "alter Kommentar" >/dev/null
lnkinfo "$link" >"$tmp/before.txt"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot dir, $4 = shortcut
set -euo pipefail
source "$1"
bin=$2 shots=$3 link=$4
start_window_manager
"$bin" "$link" 2>>"$shots/../properties-stderr.log" &
pid=$!
fail() { echo "FAIL: $*"; import -window root "$shots/properties-failed.png"; kill $pid; exit 1; }
wid="" dlg=""
has_window() { wid=$(xdotool search --onlyvisible --name 'Verknüpfung auf Datei' 2>/dev/null | head -1 || true); [ -n "$wid" ]; }
has_dialog() { dlg=$(xdotool search --onlyvisible --name 'Eigenschaften von Bericht' 2>/dev/null | head -1 || true); [ -n "$dlg" ]; }
wait_for 20 has_window || fail "no window"
# The list's first row (the shortcut) once it is drawn, then Alt+Enter.
list_row=200x16+307+28
wait_for 20 region_drawn "$wid" "$list_row" || fail "the list shows no shortcut"
wait_for 10 window_still "$wid" || true
xdotool mousemove --window "$wid" 330 36 click 1
xdotool key --window "$wid" alt+Return
wait_for 20 has_dialog || fail "no properties dialog after Alt+Enter"
wait_for 10 window_still "$dlg" || true
import -window root "$shots/properties-link.png"
xdotool key --window "$dlg" ctrl+shift+Tab
wait_for 5 window_still "$dlg" || true
import -window root "$shots/properties-general.png"
xdotool key --window "$dlg" ctrl+Tab
# The comment field by its label's key, then the show command, then OK (the default).
xdotool key --window "$dlg" alt+k ctrl+a
xdotool type --window "$dlg" "neuer Kommentar"
xdotool key --window "$dlg" alt+u Down
wait_for 5 window_still "$dlg" || true
import -window root "$shots/properties-edited.png"
# Typed to the focused window (the modal dialog), not sent to the dialog's window:
# the key closes it, and a key sent to a window that is gone before its release
# leaves Qt taking the key as still held, so the next Return would be lost.
xdotool key Return
closed() { ! xdotool search --onlyvisible --name 'Eigenschaften von Bericht' >/dev/null 2>&1; }
wait_for 10 closed || fail "the dialog stayed open after OK"
# Again, and "Dateipfad öffnen": the tree moves to the target's folder; then Abbrechen.
# The list keeps the shortcut selected after the save; the key goes to the window as
# the first time.
wait_for 10 window_still "$wid" || true
xdotool key --window "$wid" alt+Return
wait_for 20 has_dialog || fail "no properties dialog the second time"
wait_for 10 window_still "$dlg" || true
# To the focused window, as typing does: the dialog is modal.
xdotool key alt+d
wait_for 10 window_still "$wid" || true
xdotool key Escape
wait_for 10 closed || fail "the dialog stayed open after Escape"
import -window root "$shots/properties-openpath.png"
kill -TERM $pid
wait $pid || true
INNER
chmod +x "$tmp/session"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots" "$link"

fail=0
lnkinfo "$link" >"$tmp/after.txt"
grep -qF "Description			: neuer Kommentar" "$tmp/after.txt" || { echo "FAIL: lnkinfo reads no new comment"; fail=1; }
# Every other line lnkinfo prints is as before.
changed=$(diff "$tmp/before.txt" "$tmp/after.txt" | grep '^[<>]' | grep -v 'Description' || true)
[ -z "$changed" ] || { echo "FAIL: more than the comment changed:"; echo "$changed"; fail=1; }
run_window=$(exiftool -s -s -s -RunWindow "$link")
[ "$run_window" = "Show Minimized No Activate" ] || { echo "FAIL: show command is \"$run_window\""; fail=1; }
# The remembered location is where "Dateipfad öffnen" moved the tree.
grep -qF "LinkPath=$(printf 'C:%s' "$tmp/Daten" | tr / '\\')" "$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini" \
  || { echo "FAIL: the tree is not at the target's folder"; grep LinkPath "$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini"; fail=1; }
[ $fail -eq 0 ] && echo "properties: passed"
exit $fail
