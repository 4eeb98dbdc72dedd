// Arbitrary bytes as a .trashinfo file: parsing never crashes, and a path found is
// absolute and clean, and holds no NUL.

#include <cstdint>
#include <cstdlib>

#include <QDir>

#include "platform/shell/IShellFolderImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray info(reinterpret_cast<const char *>(data), qsizetype(size));
    shellns::TTrashEntry entry;
    shellns::ParseTrashInfo(info, QStringLiteral("/home/fuzz/.local/share"), entry);
    if (!entry.OriginalPath.isEmpty()
        && (!QDir::isAbsolutePath(entry.OriginalPath) || entry.OriginalPath.contains(QChar(0))
            || QDir::cleanPath(entry.OriginalPath) != entry.OriginalPath))
        std::abort();
    return 0;
}
