// Arbitrary bytes as a user-dirs.dirs file: a folder found is always an absolute,
// clean path, whatever the file holds.

#include <cstdint>
#include <cstdlib>

#include <QDir>

#include "platform/shell/FolderShared.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *key : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"}) {
        const std::optional<QString> folder = shellns::UserDirFromText(text, key, QStringLiteral("/home/fuzz"));
        if (folder && (!QDir::isAbsolutePath(*folder) || QDir::cleanPath(*folder) != *folder))
            std::abort();
    }
    return 0;
}
