#!/usr/bin/env bash
# The directory dialog in the real program under Xvfb, driven with mouse and keyboard:
# the folder button opens it at the parent of the target text's folder; the new-folder
# button and the input box make a sub-folder there, which is then selected; OK puts it
# into the target field and at the top of its history; "Verknüpfung anlegen" writes a
# shortcut to it, which lnkinfo reads as a folder target. Also opens the info box.
# Leaves screenshots of the dialog with and without the file panel, the input box and
# the info box.
# usage: dirdialog.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage" "$tmp/Daten/Sub"
echo "Hallo" >"$tmp/Daten/brief.txt"
win() { printf 'C:%s' "$1" | tr / '\\'; }
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini
mkdir -p "$(dirname "$ini")"
# The tree opens at Ablage; the target text names a folder without a trailing
# backslash, so the dialog starts at its parent, Daten.
cat >"$ini" <<INI
[Config]
LinkPath=$(win "$HOME/Desktop/Ablage")
LinkName=Ordnerlink
Directory=$(win "$tmp/Daten/Sub")
INI
export NEW_FOLDER="Neuer Ordner"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot dir, $4 = folder Daten (Linux)
set -euo pipefail
source "$1"
bin=$2 shots=$3 daten=$4
start_window_manager
VELTRANE_REPORT_LIVE_OBJECTS=1 "$bin" 2>>"$shots/../dirdialog-stderr.log" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true' ERR
fail() { echo "FAIL: $*"; import -window root "$shots/dirdialog-failure.png"; kill -TERM $pid; exit 1; }
# window, gone, click, still, changed and shot: common.sh.

main=$(window 'Verknüpfung auf Datei') || fail "no main window"
still "$main"
# Positions inside the windows at their design sizes: the main window's folder,
# create and info buttons; the dialog's new-folder button, check box, OK and the
# row where it shows its selected node.
click "$main" 448 408                          # "Verzeichnis auswählen"
dialog=$(window 'Verzeichnis auswählen' "$main") || fail "no directory dialog"
shot "$dialog" dirdialog.png
click "$dialog" 387 249                        # "Neues Verzeichnis erstellen"
input=$(window 'Daten$' "$main") || fail "no input box"
shot "$input" dirdialog-input.png
xdotool type --delay 20 "$NEW_FOLDER"
xdotool key Return
gone "$input" || fail "the input box stayed"
wait_for 10 test -d "$daten/$NEW_FOLDER" || fail "the folder was not made below Daten"
still "$dialog"
before=$(digest "$dialog")
click "$dialog" 60 307                         # "Dateien anzeigen"
changed "$dialog" "$before"                    # the file panel is shown
click "$dialog" 200 208                        # the tree's selected row: the new folder
before=$(digest "$dialog")
xdotool key Up                                 # Daten, whose file the panel lists
changed "$dialog" "$before"
shot "$dialog" dirdialog-files.png
xdotool key Down                               # the new folder again
click "$dialog" 255 307                        # OK
gone "$dialog" || fail "the dialog stayed"
click "$main" 489 451                          # "Verknüpfung anlegen"
wait_for 10 test -f "$HOME/Desktop/Ablage/Ordnerlink.lnk" || fail "no shortcut written"
click "$main" 448 408                          # the dialog again, left with Escape
dialog=$(window 'Verzeichnis auswählen' "$main") || fail "no directory dialog"
xdotool key Up Escape
gone "$dialog" || fail "Escape did not close the dialog"
click "$main" 580 451                          # the info button
info=$(window 'Verknüpfung auf Datei' "$main") || fail "no info box"
shot "$info" infobox.png
xdotool key Return
gone "$info" || fail "the info box stayed"
kill -TERM $pid
wait $pid
INNER
chmod +x "$tmp/session"

rm -f "$shots/../dirdialog-stderr.log"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots" "$tmp/Daten"
fail=0
expect() { grep -qF -- "$2" "$1" || { echo "FAIL: $1 lacks: $2"; fail=1; }; }
folder=$(win "$tmp/Daten/$NEW_FOLDER")
cat "$ini"
expect "$ini" "Directory=$folder"       # also after the cancelled second use
expect "$shots/../dirdialog-stderr.log" "live at exit: 0 identifier lists, 0 COM objects"
# The history section lists the chosen folder first.
sed -n '/^\[Directories\]/,/^\[/p' "$ini" | grep -qxF "History0=$folder" || { echo "FAIL: not first in the history"; fail=1; }
link=$HOME/Desktop/Ablage/Ordnerlink.lnk
[ -f "$link" ] || { echo "FAIL: $link was not written"; exit 1; }
if command -v lnkinfo >/dev/null; then
  lnkinfo "$link" >"$tmp/lnkinfo.txt" || true
  cat "$tmp/lnkinfo.txt"
  expect "$tmp/lnkinfo.txt" "Local path			: $folder"
  # The header's attributes (before the item list) say the target is a folder.
  sed -n '/^Link information:/,/^Link target identifier:/p' "$tmp/lnkinfo.txt" | grep -qF "File attribute flags		: 0x00000010" \
    || { echo "FAIL: the target is not a folder"; fail=1; }
fi
[ $fail -eq 0 ] && echo "dirdialog: passed"
exit $fail
