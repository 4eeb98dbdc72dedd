#!/usr/bin/env bash
# Ending is always possible: SIGTERM ends the program within five seconds even when its
# settings file cannot be written; the failure goes to standard error and is shown at
# the next start, not in a box that a logging-out session would wait for. A second
# signal while ending ends it at once.
# usage: ending.sh BINDIR SHOTDIR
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
# A folder where the settings file should be: every write to it fails, even as root.
mkdir -p "$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = phase, $4 = shot
set -euo pipefail
source "$1"
bin=$2 phase=$3 shot=$4
start_window_manager
"$bin" 2>"$shot.stderr" &
pid=$!
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name 'Verknüpfung auf Datei' >/dev/null 2>&1 && break
  sleep 0.1
done
if [ "$phase" = next ]; then
  # The message of the last run, shown once in a box of its own.
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Veltrane$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^Veltrane$' >/dev/null 2>&1 && echo "BOX=shown"
  import -window root "$shot"
  xdotool key Return
fi
start=$(date +%s%N)
kill -TERM $pid
ended=0
# A frozen program never ends; five seconds leave room for a sanitizer build's leak
# check at exit (the time taken is printed).
for _ in $(seq 1 500); do
  kill -0 $pid 2>/dev/null || { ended=1; break; }
  sleep 0.01
done
[ $ended -eq 1 ] || { kill -TERM $pid 2>/dev/null || true; sleep 0.2; }
wait $pid || true
echo "ENDED_MS=$(( ($(date +%s%N) - start) / 1000000 ))"
INNER
chmod +x "$tmp/session"
run() { xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$@"; }

fail=0
out=$(run first "$shots/ending-first.png"); echo "$out"
ms=$(echo "$out" | sed -n 's/^ENDED_MS=//p')
[ -n "$ms" ] && [ "$ms" -lt 5000 ] || { echo "FAIL: SIGTERM took ${ms:-?} ms"; fail=1; }
grep -q . "$shots/ending-first.png.stderr" || { echo "FAIL: nothing on standard error"; fail=1; }
cat "$shots/ending-first.png.stderr"
[ -s "$XDG_CACHE_HOME/Veltrane/deferred-messages.txt" ] || { echo "FAIL: no message kept for the next start"; fail=1; }

rmdir "$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini"
out=$(run next "$shots/ending-next.png"); echo "$out"
echo "$out" | grep -qx "BOX=shown" || { echo "FAIL: the next start did not show the message"; fail=1; }
[ ! -e "$XDG_CACHE_HOME/Veltrane/deferred-messages.txt" ] || { echo "FAIL: the message would be shown again"; fail=1; }

[ $fail -eq 0 ] && echo "ending: passed"
exit $fail
