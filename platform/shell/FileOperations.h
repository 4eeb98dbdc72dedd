#pragma once
// What the shell's commands do to files: copying and moving items into a folder,
// making a shortcut beside an item, moving items to the Trash and taking them back
// out of it. Paths are Windows paths; the Linux side stays inside.
//
// Every operation reports its outcome in a TFileResult: S_OK, or a failure with a
// German message for the user naming the item. Nothing is overwritten: a name that
// is taken gets another one, and an operation that fails half-way keeps what it had
// done and leaves its sources untouched.

#include <QString>
#include <QStringList>

#include "ShlObj.h"

namespace shellns {

struct TFileResult {
    HRESULT Code = S_OK;
    QString Message;      // empty on success
    QStringList Created;  // Windows paths of the new items, in order
    bool Ok() const { return SUCCEEDED(Code); }
};

// The name an item gets when `name` is already taken in `folderPath` (a Windows
// path): "Name - Kopie.ext", then "Name - Kopie (2).ext", ... (folders keep no
// extension apart). `name` itself when it is free.
QString CopyNameIn(const QString &folderPath, const QString &name, bool isFolder);

// Copies (move false) or moves the items into the folder, one after the other.
// Folders are copied whole; symbolic links inside them are copied as links. A move
// on one file system renames; across file systems it copies and deletes the source
// only after its copy is complete. Moving an item into the folder it is in does
// nothing. Refused: an item that does not exist, a folder into itself or a folder
// below it. On the first failure the operation stops: what was copied stays, a file
// copied in part is removed, the source stays whole.
TFileResult CopyItems(const QStringList &sources, const QString &folderPath, bool move);

// Writes "<Name> - Verknüpfung.lnk" (or "... - Verknüpfung (2).lnk", ...) beside the
// item, pointing at it.
TFileResult CreateLinkBeside(const QString &itemPath);

// Moves the item to the freedesktop Trash (the user's, or the one of the item's
// mount), with the record other file managers read.
TFileResult MoveToTrash(const QString &itemPath);

// The entry of one of the user's Trashes that a Recycle Bin item names (its name as
// TrashItemName gives it) back to where it was; the folder it was in is made again
// when it is gone. Refused when something else now has its name there, when its
// record names no place, and when its Trash is gone (its file system unmounted).
TFileResult RestoreFromTrash(const QString &itemName);
// Deletes such an entry and its record for good.
TFileResult DeleteFromTrash(const QString &itemName);

}  // namespace shellns
