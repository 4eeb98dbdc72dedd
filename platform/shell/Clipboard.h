#pragma once
// Files on the desktop's clipboard, in the formats the Linux file managers write
// and read: text/uri-list, x-special/gnome-copied-files ("copy" or "cut", then the
// URIs), application/x-kde-cutselection ("1" after cut) and the Windows paths as
// plain text. Items are Windows paths; items no drive covers are left out.

#include <QStringList>

namespace shellns {

struct TClipboardFiles {
    QStringList Paths;  // Windows paths, in order
    bool Cut = false;   // moved by the paste that takes them
};

// Puts the items on the clipboard (replacing what it held).
void SetClipboardFiles(const QStringList &windowsPaths, bool cut);
// The items on the clipboard in any of those formats; none when it holds no files.
TClipboardFiles ClipboardFiles();
// Empties the clipboard when it still holds exactly these cut items (after a paste
// has moved them, they are no longer where the clipboard says).
void ClearCutFiles(const TClipboardFiles &pasted);

// A file:// URI (host empty or "localhost") as the Windows path of its file; empty
// for other URIs and for files no drive covers.
QString WindowsPathOfUri(const QByteArray &uri);

}  // namespace shellns
