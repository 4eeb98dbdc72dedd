#!/usr/bin/env bash
# The real program under Xvfb: the shell's context menus of a folder in the tree and
# of a shortcut in the list, renaming in place through the menu and with F2, a name
# Windows forbids refused with a message, and a folder moved to the Trash through the
# tree's menu. Checks the disk after each step; leaves screenshots.
# usage: contextmenu.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage"
cp "$here/../data/lnk/ez-12.lnk" "$HOME/Desktop/Ablage/Notiz.lnk"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot dir
set -euo pipefail
source "$1"
bin=$2 shots=$3
start_window_manager
"$bin" 2>>"$shots/../contextmenu-stderr.log" &
pid=$!
fail() { echo "FAIL: $*"; import -window root "$shots/contextmenu-failed.png" || true; kill $pid; exit 1; }
wid=""
has_window() { wid=$(xdotool search --name 'Verknüpfung auf Datei' 2>/dev/null | head -1 || true); [ -n "$wid" ]; }
wait_for 10 has_window || fail "no window"
click() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; }
# The tree's first row, the list's first row, and where a menu opened at the tree's
# seventh row or the list's first row shows its first entries.
tree_row=290x16+2+28 list_row=200x16+307+28 tree_menu=140x50+64+150 list_menu=140x50+364+42
wait_for 10 region_drawn "$wid" $tree_row && wait_for 10 window_still "$wid" || fail "the window was not drawn"
click 60 36; xdotool key End            # the desktop's last child: the folder "Ablage"
wait_for 10 region_drawn "$wid" $list_row || fail "the list does not show Notiz.lnk"
wait_for 10 window_still "$wid"

# A right click on the folder in the tree shows the shell's menu there.
before=$(region_digest "$wid" $tree_menu)
click 60 144 3
wait_for 10 region_changed "$wid" $tree_menu "$before" || fail "no menu at the tree's folder"
wait_for 10 region_still "$wid" $tree_menu
import -window root "$shots/contextmenu-tree.png"
xdotool key Escape
menu_closed() { [ "$(region_digest "$wid" $tree_menu)" = "$before" ]; }
wait_for 10 menu_closed || fail "the menu did not close"

# A right click on the shortcut in the list shows its menu; "Umbenennen" (u) edits the
# name in place and Return renames the file.
before=$(region_digest "$wid" $list_menu)
click 360 36 3
wait_for 10 region_changed "$wid" $list_menu "$before" || fail "no menu at the shortcut"
wait_for 10 region_still "$wid" $list_menu
import -window root "$shots/contextmenu-list.png"
xdotool key u
xdotool key ctrl+a; xdotool type --delay 20 "Umbenannt.lnk"; xdotool key Return
wait_for 10 test -f "$HOME/Desktop/Ablage/Umbenannt.lnk" || fail "not renamed through the shell menu"

# F2 with a name Windows forbids: the error box, the file keeps its name.
click 360 36; xdotool key F2
xdotool key ctrl+a; xdotool type --delay 20 "a:b.lnk"; xdotool key Return
box=""
find_box() { box=$(xdotool search --onlyvisible --name '^Veltrane$' 2>/dev/null | head -1 || true); [ -n "$box" ]; }
wait_for 10 find_box || fail "no message for a forbidden name"
wait_for 10 window_still "$box" || true
import -window root "$shots/contextmenu-forbidden.png"
xdotool key Return
no_box() { ! xdotool search --onlyvisible --name '^Veltrane$' >/dev/null 2>&1; }
wait_for 10 no_box || fail "the message did not close"
[ -f "$HOME/Desktop/Ablage/Umbenannt.lnk" ] || fail "a refused name changed the file"

# "Löschen" (l) in the tree's menu of the folder: the question, then the Trash.
click 60 144; before=$(region_digest "$wid" $tree_menu)
click 60 144 3
wait_for 10 region_changed "$wid" $tree_menu "$before" || fail "no menu at the tree's folder"
xdotool key l
question=""
find_question() { question=$(xdotool search --onlyvisible --name 'löschen' 2>/dev/null | head -1 || true); [ -n "$question" ]; }
wait_for 10 find_question && wait_for 10 window_still "$question" || true
import -window root "$shots/contextmenu-delete.png"
xdotool key Return
wait_for 10 test -d "$XDG_DATA_HOME/Trash/files/Ablage" || fail "the folder is not in the Trash"
wait_for 10 region_still "$wid" $tree_row
import -window root "$shots/contextmenu-deleted.png"
kill -TERM $pid
wait $pid || true
echo "ok"
INNER
chmod +x "$tmp/session"
rm -f "$shots/../contextmenu-stderr.log"
out=$(xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots")
echo "$out"
echo "$out" | grep -q '^ok$' || exit 1
[ ! -e "$HOME/Desktop/Ablage" ] || { echo "FAIL: the folder is still on the desktop"; exit 1; }
[ -f "$XDG_DATA_HOME/Trash/files/Ablage/Umbenannt.lnk" ] || { echo "FAIL: the renamed shortcut is not in the Trash"; exit 1; }
