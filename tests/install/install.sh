#!/usr/bin/env bash
# Installs into a temporary DESTDIR and checks what a Linux desktop reads from it: the
# desktop entry, the AppStream file, the MIME type of shortcuts (by name and by
# content), the man pages and the thumbnailer's pictures.
# usage: install.sh BUILDDIR SHOTDIR
set -euo pipefail
build=$1 shots=$2
for tool in desktop-file-validate appstreamcli update-mime-database xdg-mime mimetype man identify; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$shots"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
unset VELTRANE_DOSDEVICES WINEPREFIX

fail=0
check() { if "$@"; then :; else echo "FAIL: $*"; fail=1; fi; }

DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
usr=$tmp/root/usr
id=de.zentrovia.Veltrane
for f in bin/veltrane bin/veltrane-lnk bin/veltrane-thumbnailer lib/veltrane/Veltrane \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
         share/thumbnailers/veltrane.thumbnailer share/bash-completion/completions/veltrane-lnk \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/man/man1/veltrane.1.gz share/man/man1/veltrane-lnk.1.gz share/man/man1/veltrane-thumbnailer.1.gz \
         share/doc/veltrane/copyright share/doc/veltrane/changelog.gz; do
  check test -e "$usr/$f"
done
check test "$(readlink "$usr/bin/veltrane")" = ../lib/veltrane/Veltrane
"$usr/bin/veltrane-lnk" --help >/dev/null || { echo "FAIL: installed veltrane-lnk --help"; fail=1; }

check desktop-file-validate "$usr/share/applications/$id.desktop"
check appstreamcli validate --no-net --no-color "$usr/share/metainfo/$id.metainfo.xml"
for page in veltrane veltrane-lnk veltrane-thumbnailer; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "FAIL: man $page: $warnings"; fail=1; }
done

# Bash completion of the installed commands and options.
complete_line() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _veltrane_lnk; echo "${COMPREPLY[*]}"' _ "$usr/share/bash-completion/completions/veltrane-lnk" "$@"
}
check test "$(complete_line veltrane-lnk ret)" = retarget
check test "$(complete_line veltrane-lnk edit x.lnk --show m)" = "min max"

# A shortcut, and a copy of it without the extension that only its first bytes tell.
"$usr/bin/veltrane-lnk" create "$tmp/some.lnk" "$tmp" >/dev/null
cp "$tmp/some.lnk" "$tmp/renamed"
mime_db=$tmp/mimedata
mkdir -p "$mime_db/mime/packages"
export XDG_DATA_DIRS=$mime_db:/usr/share
before=$(XDG_DATA_HOME=$mime_db mimetype --brief "$tmp/renamed")
cp "$usr/share/mime/packages/$id.xml" "$mime_db/mime/packages/"
update-mime-database "$mime_db/mime"
by_name=$(XDG_DATA_HOME=$mime_db xdg-mime query filetype "$tmp/some.lnk")
by_content=$(XDG_DATA_HOME=$mime_db xdg-mime query filetype "$tmp/renamed")
echo "without the package: $before; by name: $by_name; by content: $by_content"
check test "$before" != application/x-ms-shortcut
check test "$by_name" = application/x-ms-shortcut
check test "$by_content" = application/x-ms-shortcut

# Thumbnails: a shortcut to a folder that exists, and one to a file that does not.
"$usr/bin/veltrane-lnk" create "$tmp/missing.lnk" "$tmp/gone/Bericht.txt" >/dev/null
thumbnailer=$(sed -n 's/^Exec=//p' "$usr/share/thumbnailers/veltrane.thumbnailer")
thumb() { # input output: runs the Exec line as a thumbnail service would
  local cmd=${thumbnailer//%s/128}
  cmd=${cmd//%i/$1}
  cmd=${cmd//%o/$2}
  PATH=$usr/bin:$PATH $cmd
}
thumb "$tmp/some.lnk" "$shots/thumbnail-folder.png"
thumb "$tmp/missing.lnk" "$shots/thumbnail-missing.png"
for png in thumbnail-folder thumbnail-missing; do
  check test "$(identify -format '%m %wx%h' "$shots/$png.png")" = "PNG 128x128"
done
check test "$(identify -format '%#' "$shots/thumbnail-folder.png")" != "$(identify -format '%#' "$shots/thumbnail-missing.png")"
if PATH=$usr/bin:$PATH veltrane-thumbnailer -s 64 "$usr/share/applications/$id.desktop" "$tmp/x.png" 2>/dev/null; then
  echo "FAIL: a file that is no shortcut got a thumbnail"; fail=1
fi

[ $fail -eq 0 ] && echo "install: passed"
exit $fail
