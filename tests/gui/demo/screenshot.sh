#!/usr/bin/env bash
# Shows the demonstration window (combo box, tree and list linked) on a temporary
# folder hierarchy under Xvfb with a window manager, selects a folder in the tree and
# takes a screenshot of the screen; then once more on the desktop with a folder three
# levels down and the combo box dropped down (OUT_combo.png).
# usage: screenshot.sh BINDIR OUT.png
set -euo pipefail
bindir=$1 shot=$2
common=$(cd "$(dirname "$0")/.." && pwd)/common.sh
source "$common"
require_tools xvfb-run xprop import
mkdir -p "$(dirname "$shot")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A temporary home and drive map: C: is the temporary folder.
use_temporary_home "$tmp"
mkdir -p "$tmp/dosdevices"
ln -s "$tmp" "$tmp/dosdevices/c:"
export VELTRANE_DOSDEVICES=$tmp/dosdevices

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
source "$4"
shift 4
start_window_manager
"$bin/shell_demo" "$@" --ready "$ready" &
pid=$!
wait_for 10 test -s "$ready" || { echo "FAIL: the window did not come up"; kill $pid; exit 1; }
import -window root "$shot"
kill -TERM $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
cat "$ready"
INNER
chmod +x "$tmp/session"
# Prints what the list and the combo box show, one a line.
show() {
  rm -f "$tmp/ready"
  xvfb-run -a -s "-screen 0 1024x700x24" "$tmp/session" "$bindir" "$1" "$tmp/ready" "$common" "${@:2}"
}

shown=$(show "$shot" 'C:\Projekte' --path 'C:\Projekte\Alpha')
echo "list and combo box show: $shown"
[ "$shown" = $'C:\\Projekte\\Alpha\nC:\\Projekte\\Alpha' ] || { echo "FAIL: the list or the combo box does not show the selected folder"; exit 1; }
echo "screenshot: $shot"

combo_shot=${shot%.png}_combo.png
shown=$(show "$combo_shot" rfDesktop --path 'C:\Projekte\Alpha\Entwürfe' --drop-down)
echo "list and combo box show: $shown"
[ "$shown" = $'C:\\Projekte\\Alpha\\Entwürfe\nC:\\Projekte\\Alpha\\Entwürfe' ] || { echo "FAIL: the list or the combo box does not show the selected folder"; exit 1; }
echo "screenshot: $combo_shot"
