// Arbitrary bytes as the clipboard's text/uri-list: each line read as a file URI
// gives nothing or an absolute Windows path that names a place on a drive.

#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "platform/kernel/Paths.h"
#include "platform/shell/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : text.split('\n')) {
        const QString path = shellns::WindowsPathOfUri(line.trimmed());
        if (!path.isEmpty() && (!kernel::ParseWindowsPath(path) || path.contains(QChar(0))))
            std::abort();
    }
    return 0;
}
