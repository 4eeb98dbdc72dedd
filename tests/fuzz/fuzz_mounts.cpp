// Arbitrary bytes as a mount table: parsing never crashes, and every share it finds
// has a server, a share name and a normalised absolute mount point.

#include <cstdint>
#include <cstdlib>

#include "platform/kernel/PathCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray table(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const kernel::detail::TSmbEntry &mount : kernel::detail::ParseMountTable(table)) {
        if (mount.Server.isEmpty() || mount.Share.isEmpty() || !mount.MountPoint.startsWith('/')
            || mount.MountPoint.contains("//") || mount.MountPoint.contains('\0'))
            std::abort();
    }
    return 0;
}
