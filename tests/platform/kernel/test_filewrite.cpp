// What a save removes of the temporary files interrupted saves left in its folder.

#include "platform/kernel/FileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "tests/common/TempHome.h"

namespace {

class FileWrite : public TempHomeTest {};

TEST_F(FileWrite, RemovesOnlyStaleTemporaryFilesNobodyHolds)
{
    const QByteArray root = QFile::encodeName(Temp.Root());
    const auto make = [&](const char *name, bool old) {
        Temp.MakeFile(name, "debris");
        if (old) {
            const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ::utimensat(AT_FDCWD, root + '/' + name, times, 0);
        }
    };
    make(".~veltrane-aaaaaaaa.tmp", true);   // left by a killed save: removed
    make(".~veltrane-bbbbbbbb.tmp", false);  // a save of a moment ago may still be running
    make(".~veltrane-cccccccc.tmp", true);   // held by a running save
    make(".~veltrane-dddd.tmp", true);       // not a name this program gives
    make("x.lnk.tmp", true);
    const int held = ::open(root + "/.~veltrane-cccccccc.tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(kernel::ReplaceFileContents(root + "/x.lnk", "new"), 0);
    ::close(held);
    QStringList left = QDir(Temp.Root()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, QStringList({".~veltrane-bbbbbbbb.tmp", ".~veltrane-cccccccc.tmp", ".~veltrane-dddd.tmp", "x.lnk",
                                 "x.lnk.tmp"}));
}

}  // namespace
