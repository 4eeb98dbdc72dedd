#pragma once
// Replacing the content of a file the user owns (a shortcut, a settings file) so that
// nothing the user set is lost and nothing is left behind by an interrupted save.

#include <QByteArray>

namespace kernel {

// Writes bytes as the new content of the file at linuxPath (bytes as LinuxPathToBytes
// gives them); 0 on success, else the errno of the failure, with the old file whole.
// - A symbolic link, also a dangling one, is followed: the file it names is written
//   (and created), the link stays.
// - An existing file keeps its mode, owner and group. A read-only one is refused
//   (EACCES), and so is anything that is no regular file (EISDIR for a folder,
//   EACCES for a FIFO or device, which are never opened).
// - A file with further hard links, or whose owner this process cannot give to a new
//   file, is written in place, so that every name keeps seeing one file.
// - Otherwise the bytes go to an unnamed file in the same folder (O_TMPFILE), or where
//   the file system has none to a temporary file named ".~veltrane-XXXXXXXX.tmp"
//   (short, whatever the length of the final name), which is renamed over the old one.
//   Temporary files of this program left in the folder by an earlier, interrupted
//   save are removed when they are older than StaleTemporaryAge and nobody holds them.
int ReplaceFileContents(const QByteArray &linuxPath, const QByteArray &bytes);

// How old a temporary file of an interrupted save must be before a save removes it.
inline constexpr int StaleTemporaryAgeSeconds = 60;
void SetStaleTemporaryAgeForTesting(int seconds);  // negative: the default again

// The rename that puts a new file in place (null: ::rename), to fail it in tests.
using TRenameFn = int (*)(const char *from, const char *to);
void SetReplaceRenameForTesting(TRenameFn rename);

// Whether name is one of the temporary names ReplaceFileContents gives.
bool IsTemporarySaveName(const QByteArray &name);

}  // namespace kernel
