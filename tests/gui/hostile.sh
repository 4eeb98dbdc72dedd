#!/usr/bin/env bash
# Hostile files and churn in the remembered folder: a FIFO named x.lnk beside a real
# shortcut; the window opens and paints (a blocking open of the FIFO would freeze it
# for good at its first paint). The folder is then deleted and made again with a new
# shortcut in it: the list shows it without a click. Deleted for good, the folder
# gives way to the one above it. SIGTERM still ends the program (within five seconds).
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
# Runs inside Xvfb: $1 = common.sh, $2 = program, $3 = shot, $4 = veltrane-lnk, $5 = folder
set -euo pipefail
source "$1"
bin=$2 shot=$3 lnk=$4 folder=$5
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

# Regions of the window at its design size: the list's first and second rows.
wid=$(xdotool search --onlyvisible --name 'Verknüpfung auf Datei' | head -1)
first_row=200x16+307+28 second_row=120x12+330+48
one_row() { region_drawn "$wid" $first_row && ! region_drawn "$wid" $second_row; }
no_row() { ! region_drawn "$wid" $first_row; }
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

[ -p "$folder/x.lnk" ] && echo "FIFO_KEPT=1"

# Deleted and made again with one new shortcut while the program cannot look (it is
# stopped): its watch is gone when it goes on. The list shows the one new row
# without a click; clicking it puts its name into the name field, saved at the end.
kill -STOP $pid
rm -rf "$folder"
mkdir "$folder"
"$lnk" create "$folder/neu.lnk" "$HOME" >/dev/null
start=$(date +%s%N)
kill -CONT $pid
shown=0
wait_for 10 one_row && shown=1
echo "MADE_AGAIN_SHOWN=$shown MADE_AGAIN_MS=$(ms_since $start)"
import -window root "${shot%.png}-again.png"
xdotool mousemove --window "$wid" 360 36 click 1

# Deleted for good: the tree moves to the folder above (saved as the location at the
# end), whose list shows its two shortcuts: two rows where the deleted folder had one,
# so the wait ends only once the view is there, not when the old list emptied.
"$lnk" create "$(dirname "$folder")/oben1.lnk" "$HOME" >/dev/null
"$lnk" create "$(dirname "$folder")/oben2.lnk" "$HOME" >/dev/null
two_rows() { region_drawn "$wid" $first_row && region_drawn "$wid" $second_row; }
start=$(date +%s%N)
rm -rf "$folder"
moved=0
wait_for 10 two_rows && moved=1
echo "GONE_LEFT=$moved GONE_MS=$(ms_since $start)"
import -window root "${shot%.png}-gone.png"

start=$(date +%s%N)
kill -TERM $pid
ended=0
# A frozen program never ends; five seconds leave room for a sanitizer build's leak
# check at exit (the time taken is printed).
for _ in $(seq 1 500); do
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
out=$(xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$here/common.sh" "$bindir/veltrane" "$shots/hostile-fifo.png" \
  "$bindir/veltrane-lnk" "$folder")
echo "$out"
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini
echo "$out" | grep -qx "WINDOW=shown" || { echo "FAIL: the window did not open"; fail=1; }
echo "$out" | grep -q "ENDED=1" || { echo "FAIL: SIGTERM did not end it within five seconds"; fail=1; }
echo "$out" | grep -qx "FIFO_KEPT=1" || { echo "FAIL: the FIFO was changed"; fail=1; }
echo "$out" | grep -q "MADE_AGAIN_SHOWN=1" || { echo "FAIL: the folder made again was not listed anew"; fail=1; }
grep -qx 'LinkName=neu' "$ini" || { echo "FAIL: the list's row was not the new shortcut"; fail=1; }
echo "$out" | grep -q "GONE_LEFT=1" || { echo "FAIL: the view did not move to the folder above and show its shortcuts"; fail=1; }
home_windows=$(printf '%s' "C:$HOME" | tr / '\\')
grep -qxF "LinkPath=$home_windows" "$ini" || { echo "FAIL: the tree did not move to the folder above"; fail=1; }
[ $fail -eq 0 ] && echo "hostile: passed"
exit $fail
