// Whole-file reads of outside files: what each kind of entry under a file's name
// gives, and that nothing waits on a FIFO.

#include "platform/kernel/FileRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "tests/common/TempHome.h"

namespace {

class FileRead : public TempHomeTest {};

TEST_F(FileRead, EachKindOfEntryGivesItsStatus)
{
    const QByteArray root = QFile::encodeName(Temp.Root());
    // The length is passed because the bytes contain zeros; without it the array would end after
    // the L.
    Temp.MakeFile("plain.lnk", QByteArray("L\0\0\0", 4));
    Temp.MakeFile("empty.lnk");
    Temp.MakeFile("big.ini", QByteArray(5000, 'x'));
    Temp.MakeDir("folder.lnk");
    ASSERT_EQ(mkfifo(root + "/pipe.lnk", 0600), 0);
    // Both link targets are relative, so they are looked up in the folder that holds the link.
    ASSERT_EQ(symlink("plain.lnk", root + "/link.lnk"), 0);
    ASSERT_EQ(symlink("pipe.lnk", root + "/link-to-pipe.lnk"), 0);

    struct TCase {
        const char *name;
        // The options are the size bound in bytes and whether links are followed. big.ini has 5000
        // bytes, so a bound of 5000 reads it whole and 4999 gives TooLarge with no bytes.
        kernel::TReadOptions options;
        kernel::TReadStatus status;
        QByteArray bytes;
    } const cases[] = {
        {"plain.lnk", {}, kernel::TReadStatus::Ok, QByteArray("L\0\0\0", 4)},
        {"empty.lnk", {}, kernel::TReadStatus::Ok, {}},
        {"big.ini", {4999, true}, kernel::TReadStatus::TooLarge, {}},  // one byte over the bound
        {"big.ini", {5000, true}, kernel::TReadStatus::Ok, QByteArray(5000, 'x')},
        {"folder.lnk", {}, kernel::TReadStatus::NotRegular, {}},
        {"pipe.lnk", {}, kernel::TReadStatus::NotRegular, {}},  // would block without O_NONBLOCK
        {"link-to-pipe.lnk", {}, kernel::TReadStatus::NotRegular, {}},
        {"link.lnk", {}, kernel::TReadStatus::Ok, QByteArray("L\0\0\0", 4)},
        {"link.lnk", {64, false}, kernel::TReadStatus::NotRegular, {}},  // links refused on request
        {"missing.lnk", {}, kernel::TReadStatus::Missing, {}},
        {"plain.lnk/below", {}, kernel::TReadStatus::Missing, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that the call replaces the content, and that it leaves the
        // array empty when the status is not Ok.
        QByteArray bytes = "left over";
        const kernel::TReadResult result = kernel::ReadRegularFile(root + '/' + c.name, bytes, c.options);
        EXPECT_EQ(int(result.Status), int(c.status));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(FileRead, FilesThatSayZeroBytesAreReadToTheEnd)
{
    QByteArray bytes;
    // Files under /proc report a size of 0 though they have content, so a reader that trusted
    // st_size would return nothing here. The check of st_size makes sure that this is really the
    // case being tested.
    const kernel::TReadResult result = kernel::ReadRegularFile("/proc/self/mounts", bytes);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.Info.st_size, 0);
    EXPECT_TRUE(bytes.contains(' ')) << "the mount table has content";
}

}  // namespace
