#pragma once
// Windows file-name helpers and the special-folder query. Strings in, strings out;
// nothing here raises or keeps state.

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
