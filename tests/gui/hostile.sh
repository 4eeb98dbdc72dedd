#!/usr/bin/env bash
# Hostile files in the remembered folder: a FIFO named x.lnk beside a real shortcut.
# The window opens and paints, and SIGTERM still ends it within a second (a blocking
# open of the FIFO would freeze it for good at its first paint).
# usage: hostile.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xdotool import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"
export XDG_CACHE_HOME=$tmp/home/.cache
folder=$HOME/Ablage
mkdir -p "$folder"
mkfifo "$folder/x.lnk"
"$bindir/veltrane-lnk" create "$folder/echt.lnk" "$HOME/Dokumente" >/dev/null
mkdir -p "$XDG_CONFIG_HOME/Zentrovia"
windows=$(printf '%s' "C:$folder" | tr / '\\')
printf '[Config]\nLinkPath=%s\nDirectory=%s\n' "$windows" "$windows" >"$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot
set -euo pipefail
source "$1"
bin=$2 shot=$3
start_window_manager
"$bin" 2>"$shot.stderr" &
pid=$!
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name 'Verknüpfung auf Datei' >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Verknüpfung auf Datei' >/dev/null 2>&1 && echo "WINDOW=shown"
# Let the first paint (and with it the icon lookup of every listed file) happen.
for _ in $(seq 1 20); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
import -window root "$shot"
start=$(date +%s%N)
kill -TERM $pid
ended=0
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || { ended=1; break; }
  sleep 0.01
done
ms=$(( ($(date +%s%N) - start) / 1000000 ))
if [ $ended -eq 0 ]; then
  kill -KILL $pid 2>/dev/null || true  # frozen: end it so the test ends
fi
wait $pid || true
echo "ENDED_MS=$ms ENDED=$ended"
INNER
chmod +x "$tmp/session"

fail=0
out=$(xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots/hostile-fifo.png")
echo "$out"
echo "$out" | grep -qx "WINDOW=shown" || { echo "FAIL: the window did not open"; fail=1; }
echo "$out" | grep -q "ENDED=1" || { echo "FAIL: SIGTERM did not end it within a second"; fail=1; }
[ -p "$folder/x.lnk" ] || { echo "FAIL: the FIFO was changed"; fail=1; }
[ $fail -eq 0 ] && echo "hostile: passed"
exit $fail
