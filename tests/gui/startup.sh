#!/usr/bin/env bash
# Starts the real program under Xvfb with a temporary home, checks the window title,
# takes a screenshot, ends it as a session logout would (SIGTERM) and checks that the
# "Config" settings were written.
# usage: startup.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
require_tools xvfb-run xwininfo import
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
use_temporary_home "$tmp"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
bin=$1 shot=$2
source "$3"
start_window_manager
"$bin" &
pid=$!
line=""
has_window() { line=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Verknüpfung' || true); [ -n "$line" ]; }
title=""
if wait_for 10 has_window; then
  title=$(grep -o '"Verknüpfung[^"]*"' <<<"$line")
  wid=$(awk '{print $1}' <<<"$line")
  # The first paint is done once the tree shows its root and nothing moves any more.
  wait_for 10 region_drawn "$wid" 290x16+2+28 && wait_for 10 region_still "$wid" 680x375+0+0 \
    || echo "the window was not drawn in time" >&2
fi
import -window root "$shot"
kill -TERM $pid
wait $pid
echo "TITLE=$title"
INNER
chmod +x "$tmp/session"
out=$(xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$bindir/veltrane" "$shots/startup.png" "$here/common.sh")
echo "$out"

fail=0
expect() { if ! grep -qF -- "$2" "$1"; then echo "FAIL: $1 lacks: $2"; fail=1; fi; }
echo "$out" | grep -qF 'TITLE="Verknüpfung auf Datei oder Verzeichnis anlegen (Vers. 2.0.0)"' \
  || { echo "FAIL: window title"; fail=1; }
ini=$XDG_CONFIG_HOME/Zentrovia/Veltrane.ini
[ -f "$ini" ] || { echo "FAIL: $ini missing"; exit 1; }
cat "$ini"
expect "$ini" "[Config]"
expect "$ini" "LinkPath="
expect "$ini" "LinkName=Neue Verknüpfung"
docs=$(printf '%s' "C:$HOME/Dokumente" | tr / '\\')
expect "$ini" "Directory=$docs"
[ $fail -eq 0 ] && echo "startup: passed"
exit $fail
