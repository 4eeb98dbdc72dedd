#!/usr/bin/env bash
# Shows the demonstration window (tree and list linked) on a temporary folder
# hierarchy under Xvfb with a window manager, selects a folder in the tree and takes
# a screenshot of the screen.
# usage: screenshot.sh BINDIR OUT.png
set -euo pipefail
bindir=$1 shot=$2
for tool in xvfb-run xprop import; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$(dirname "$shot")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A temporary home and drive map: C: is the temporary folder.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$HOME/Desktop" "$HOME/Dokumente" "$XDG_CONFIG_HOME" "$tmp/dosdevices"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Dokumente"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
ln -s "$tmp" "$tmp/dosdevices/c:"
export VELTRANE_DOSDEVICES=$tmp/dosdevices
unset WINEPREFIX

# The hierarchy: folders with sub-folders and files of several types.
p=$tmp/Projekte
mkdir -p "$p/Alpha/Entwürfe" "$p/Alpha/Bilder" "$p/Beta/Archiv" "$p/Gamma"
printf 'Notizen\n' >"$p/Alpha/Notizen.txt"
head -c 24000 /dev/zero >"$p/Alpha/Bericht.pdf"
head -c 5000 /dev/zero >"$p/Alpha/Übersicht.html"
printf '#!/bin/sh\n' >"$p/Alpha/start.sh"
head -c 1200 /dev/zero >"$p/Alpha/Bilder/Foto.png"
printf 'x' >"$p/Beta/liesmich.txt"

cat >"$tmp/session" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
bin=$1 shot=$2 ready=$3
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$bin/shell_demo" 'C:\Projekte' --path 'C:\Projekte\Alpha' --ready "$ready" &
pid=$!
for _ in $(seq 1 100); do
  [ -s "$ready" ] && break
  sleep 0.1
done
[ -s "$ready" ] || { echo "FAIL: the window did not come up"; kill $pid; exit 1; }
import -window root "$shot"
kill -TERM $pid $wm 2>/dev/null || true
wait $pid 2>/dev/null || true
cat "$ready"
INNER
chmod +x "$tmp/session"
shown=$(xvfb-run -a -s "-screen 0 1024x700x24" "$tmp/session" "$bindir" "$shot" "$tmp/ready")
echo "list shows: $shown"
[ "$shown" = 'C:\Projekte\Alpha' ] || { echo "FAIL: the list does not show the selected folder"; exit 1; }
echo "screenshot: $shot"
