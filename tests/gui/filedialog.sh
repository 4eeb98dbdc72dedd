#!/usr/bin/env bash
# The file-open dialog in the real program under Xvfb, driven with mouse and keyboard:
# the file button opens it in the folder of the target text with its file name; a
# typed "::{CLSID}\Dokumente" and a typed drive open those folders; a name that does
# not exist brings the German box and the dialog stays; a whole Windows path picks a
# file without extension, which goes into the target field and gives the shortcut its
# name; "Verknüpfung anlegen" writes it, and lnkinfo reads its target. Leaves
# screenshots of the dialog, the drive list and the box.
# usage: filedialog.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool xwininfo import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage" "$tmp/Daten/Unter"
echo "Hallo" >"$tmp/Daten/Brief an Anna.txt"
echo "Hallo" >"$HOME/Dokumente/Bericht.txt"
printf '#!/bin/sh\n' >"$tmp/Daten/starten"
: >"$tmp/Daten/setup.exe"
win() { printf 'C:%s' "$1" | tr / '\\'; }
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini
mkdir -p "$(dirname "$ini")"
cat >"$ini" <<INI
[Config]
LinkPath=$(win "$HOME/Desktop/Ablage")
Directory=$(win "$tmp/Daten/Brief an Anna.txt")
INI
export PICK
PICK=$(win "$tmp/Daten/starten")

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot dir
set -euo pipefail
source "$1"
bin=$2 shots=$3
start_window_manager
VELTRANE_REPORT_LIVE_OBJECTS=1 "$bin" 2>>"$shots/../filedialog-stderr.log" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true' ERR
fail() { echo "FAIL: $*"; import -window root "$shots/filedialog-failure.png"; kill -TERM $pid; exit 1; }
# window, gone, click, still, changed and shot: common.sh.
# Types $2 into the dialog's name field (it has the focus) and presses Enter.
enter() {
  local before
  before=$(digest "$1")
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  changed "$1" "$before"
}

main=$(window 'Verknüpfung auf Datei') || fail "no main window"
still "$main"
click "$main" 472 408                          # "Datei auswählen"
dialog=$(window 'Datei auswählen' "$main") || fail "no file dialog"
shot "$dialog" filedialog.png                  # in Daten, "Brief an Anna.txt" offered
enter "$dialog" '::{59031A47-3F72-44A7-89C5-5595FE6B30EE}\Dokumente'
shot "$dialog" filedialog-documents.png
enter "$dialog" 'C:'
xdotool key alt+i                              # "Suchen in": the drop-down
screen=1024x768+0+0
before=$(region_digest root $screen)
xdotool key alt+Down
wait_for 10 region_changed root $screen "$before" || fail "the drop-down did not open"
wait_for 10 region_still root $screen || true
import -window root "$shots/filedialog-lookin.png"
xdotool key Escape
still "$dialog"
xdotool key alt+n                              # back to "Dateiname"
xdotool key ctrl+a
xdotool type --delay 20 'fehlt.exe'
xdotool key Return
box=$(window 'Datei auswählen' "$main" "$dialog") || fail "no box for a missing file"
shot "$box" filedialog-missing.png
xdotool key Return
gone "$box" || fail "the box stayed"
xwininfo -id "$dialog" | grep -q IsViewable || fail "the dialog closed with the box"
xdotool key alt+n
xdotool key ctrl+a
xdotool type --delay 20 "$PICK"
xdotool key Return
gone "$dialog" || fail "the dialog stayed after a whole path"
still "$main"
shot "$main" filedialog-picked.png
click "$main" 489 451                          # "Verknüpfung anlegen"
wait_for 10 test -f "$HOME/Desktop/Ablage/starten.lnk" || fail "no shortcut written"
kill -TERM $pid
wait $pid
INNER
chmod +x "$tmp/session"

rm -f "$shots/../filedialog-stderr.log"
xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots"
fail=0
expect() { grep -qF -- "$2" "$1" || { echo "FAIL: $1 lacks: $2"; fail=1; }; }
cat "$ini"
expect "$ini" "Directory=$PICK"
expect "$ini" "LinkName=starten"
expect "$shots/../filedialog-stderr.log" "live at exit: 0 identifier lists, 0 COM objects"
link=$HOME/Desktop/Ablage/starten.lnk
if command -v lnkinfo >/dev/null; then
  lnkinfo "$link" >"$tmp/lnkinfo.txt" || true
  expect "$tmp/lnkinfo.txt" "Local path			: $PICK"
fi
[ $fail -eq 0 ] && echo "filedialog: passed"
exit $fail
