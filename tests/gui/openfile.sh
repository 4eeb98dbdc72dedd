#!/usr/bin/env bash
# "veltrane FILE.lnk" as a file manager starts it: the window opens at the shortcut's
# folder with its name taken; a second start hands its file to the running window and
# ends, without a second window. Checks the remembered folder and name after each run;
# leaves screenshots.
# usage: openfile.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
mkdir -p "$HOME/Desktop/Ablage/Tief" "$tmp/Daten"
echo "Hallo" >"$tmp/Daten/Bericht.txt"
"$bindir/veltrane-lnk" create "$HOME/Desktop/Ablage/Tief/Bericht.lnk" "$tmp/Daten/Bericht.txt" >/dev/null
"$bindir/veltrane-lnk" create "$HOME/Dokumente/Plan.lnk" "$tmp/Daten" >/dev/null
win() { printf 'C:%s' "$1" | tr / '\\'; }
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot, $4 = file to open, $5 = file to hand over
set -euo pipefail
source "$1"
bin=$2 shot=$3 first=$4 second=${5:-}
start_window_manager
windows() { xdotool search --onlyvisible --name 'Verknüpfung auf Datei' 2>/dev/null | wc -l; }
shown() { [ "$(windows)" -ge 1 ]; }
# Waits until the screen stops changing (the window has painted), at most 5 s.
settle() { wait_for 5 region_still root 1024x768+0+0 || true; }
if [ -n "$first" ]; then "$bin" "$first" & else "$bin" & fi
pid=$!
wait_for 10 shown || { echo "FAIL: no window"; kill $pid; exit 1; }
settle
if [ -n "$second" ]; then
  timeout 10 "$bin" "$second" || { echo "FAIL: the second start did not hand over and end"; kill $pid; exit 1; }
  settle
  echo "WINDOWS=$(windows)"
fi
import -window root "$shot"
kill -TERM $pid
wait $pid
INNER
chmod +x "$tmp/session"
run() { xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$@"; }

fail=0
expect() { grep -qF -- "$2" "$1" || { echo "FAIL: $1 lacks: $2"; fail=1; }; }

# Opened at the file's folder, given as a Linux path relative to the current folder.
(cd "$HOME/Desktop/Ablage" && run "$shots/open-file.png" "Tief/Bericht.lnk")
expect "$ini" "LinkPath=$(win "$HOME/Desktop/Ablage/Tief")"
expect "$ini" "LinkName=Bericht"

# A second start, given a file URI, hands it over to the running window.
out=$(run "$shots/open-handover.png" "" "file://$HOME/Dokumente/Plan.lnk")
echo "$out"
echo "$out" | grep -qx "WINDOWS=1" || { echo "FAIL: a second window opened"; fail=1; }
expect "$ini" "LinkPath=$(win "$HOME/Dokumente")"
expect "$ini" "LinkName=Plan"

# A file that is not on any drive is refused with a usage error, no window.
VELTRANE_DOSDEVICES=$tmp/nodrives; mkdir -p "$VELTRANE_DOSDEVICES"; export VELTRANE_DOSDEVICES
status=0; QT_QPA_PLATFORM=offscreen "$bindir/veltrane" "$tmp/Daten/x.lnk" 2>/dev/null || status=$?
[ $status -eq 2 ] || { echo "FAIL: exit status $status for a file outside every drive"; fail=1; }

[ $fail -eq 0 ] && echo "openfile: passed"
exit $fail
