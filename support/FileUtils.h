#pragma once
// Windows file-name helpers, the special-folder query and the walks that count and
// delete a folder tree. Nothing here raises or keeps state.

#include <cstdint>

#include <QString>

// The file-system path of a special folder (a CSIDL_* id); empty when the shell has
// no such folder or it is virtual (not part of the file system).
QString GetSpecialFolderPath(int csidl);

// Name without its last extension: scans back to the first '.' or backslash and cuts
// at a dot only. "a.tar.gz" -> "a.tar", "2.0.0.0" -> "2.0.0", "a.b\c" unchanged.
QString StripExtension(const QString &name);

// Path + backslash + Name, with ".Ext" appended to a Name that has no dot at all.
// A Name with a ':' or a leading backslash is absolute and ignores Path.
QString ComposeFileName(const QString &path, const QString &name, const QString &ext);

// Path with a trailing backslash; empty stays empty.
QString AddPathDelimiter(const QString &path);

// "\\?\" before drive paths (and empty), "\\?\UNC\" for UNC paths; others unchanged.
QString AddLongPathPrefix(const QString &path);

// False for "." and ".." and for names that begin with one of `chars`.
bool IsRegularEntry(const QString &name, const QString &chars = QString());

// Folder-tree walks. Base is the starting folder, dir the path of the current level
// relative to it (empty for Base itself). Depth first, subfolders before the level's
// own files; listings go through AddLongPathPrefix, so paths beyond 260 characters
// work. A folder that cannot be listed contributes nothing. A subfolder that is a
// symbolic link, or that lies on another file system (a mount point), is never
// entered: what it leads to is neither counted nor deleted.

// Adds the number and the total size of the file entries (hidden and system ones
// included, folders never) of the level, and with `recursive` of every level below.
void ScanDirectory(const QString &base, const QString &dir, bool recursive, std::int64_t &size, int &count);
// The number of files in dir (and with `recursive` in all its subfolders); 0 for a
// folder that does not exist.
int CountFiles(const QString &dir, bool recursive);
// Deletes the level with everything below it, adding to the counters (never resetting
// them): each file deleted and each folder removed counts in fileCount resp. dirCount,
// each that could not be, one in errCount. Attributes are reset first, so read-only,
// hidden and system entries go too. A level whose files were not all deleted stays
// (and counts no further error). A link to a folder is removed itself (dirCount);
// a mount point is left alone and counts one error. A level that is no existing
// folder changes nothing.
void DeleteTree(const QString &base, const QString &dir, int &dirCount, int &fileCount, int &errCount);
// Deletes dir with everything below it (a link to a folder: only the link); true when
// no deletion failed, also when dir does not exist.
bool DeleteDirectory(const QString &dir);
