#!/usr/bin/env bash
# Starts the real program under Xvfb with a temporary home, checks the window title,
# takes a screenshot, ends it as a session logout would (SIGTERM) and checks that the
# "Config" settings were written.
# usage: startup.sh BINDIR SHOTDIR
set -euo pipefail
bindir=$1 shots=$2
for tool in xvfb-run xwininfo import; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME/Dokumente" "$XDG_CONFIG_HOME"
printf 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
unset VELTRANE_DOSDEVICES WINEPREFIX   # the built-in map: C: -> /

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
bin=$1 shot=$2
# A window manager, so the screenshot shows the title bar as a user sees it.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
"$bin" &
pid=$!
title=""
for _ in $(seq 1 100); do
  title=$(xwininfo -root -tree 2>/dev/null | grep -o '"Verknüpfung[^"]*"' | head -1 || true)
  [ -n "$title" ] && break
  sleep 0.1
done
sleep 0.5   # let the first paint finish before the screenshot
import -window root "$shot"
kill -TERM $pid
wait $pid
echo "TITLE=$title"
INNER
chmod +x "$tmp/session"
out=$(xvfb-run -a -s "-screen 0 1024x768x24" "$tmp/session" "$bindir/veltrane" "$shots/startup.png")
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
