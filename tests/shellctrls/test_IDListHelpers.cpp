// Identifier-list arithmetic, comparison and the desktop's list.

#include <functional>
#include <vector>

#include <QDir>

#include "ShellCtrlsTest.h"

namespace {

// Three items of different sizes; only their bytes matter here.
const QByteArray ItemA("\x04\x00\x11\x12", 4);
// The first two bytes of an item are its size, low byte first, and they count themselves: 05 00
// heads five bytes, of which three are data. The length argument is needed because the text holds
// a zero byte, where a plain C string would end.
const QByteArray ItemB("\x05\x00\x21\x22\x23", 5);
const QByteArray ItemC("\x03\x00\x31", 3);
// An item size of zero ends a list, so the empty list is just these two bytes.
const QByteArray End("\x00\x00", 2);

// Takes whole items placed one after another and adds the terminator itself. An empty array gives
// the empty list, which is not the same as a null list.
TIDListPtr ListOf(const QByteArray &items)
{
    // Kept in a named local so that the pointer taken from it stays valid during the call.
    const QByteArray bytes = items + End;
    return TIDListPtr(
        ILCreateFromBytes({reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())}));
}

class IDLists : public ShellCtrlsTest {};

}  // namespace

TEST_F(IDLists, SizesAndCounts)
{
    const TIDListPtr empty = ListOf({}), abc = ListOf(ItemA + ItemB + ItemC);
    // Null and empty differ: null has size 0, while the empty list still has its two terminator
    // bytes.
    EXPECT_EQ(IDListSize(nullptr), 0);
    EXPECT_EQ(IDListSize(empty.get()), 2);
    EXPECT_EQ(IDListSize(abc.get()), 2 + 4 + 5 + 3);
    EXPECT_EQ(ItemIDCount(empty.get()), 0);
    EXPECT_EQ(ItemIDCount(abc.get()), 3);
    // Skips the four bytes of ItemA. The result is not given to a TIDListPtr, because it is no
    // list of its own to free.
    EXPECT_EQ(Bytes(NextItemID(abc.get())), ItemB + ItemC + End);
    // At the terminator the step stays where it is, so a walk must test for the end and cannot
    // wait for null.
    EXPECT_EQ(NextItemID(empty.get()), empty.get());
}

// Each operation that makes a new list, with the bytes it must hold.
TEST_F(IDLists, NewListsHoldTheExpectedItems)
{
    struct TCase {
        const char *What;
        std::function<PIDLIST_RELATIVE()> Make;
        QByteArray Items;  // expected, without the terminator
    };
    // These lists come before the cases because the lambdas hold references to them and run only
    // in the loop.
    const TIDListPtr empty = ListOf({}), a = ListOf(ItemA), ab = ListOf(ItemA + ItemB), c = ListOf(ItemC),
                     abc = ListOf(ItemA + ItemB + ItemC);
    const std::vector<TCase> cases = {
        {"clone", [&] { return CloneIDList(abc.get()); }, ItemA + ItemB + ItemC},
        {"clone of empty", [&] { return CloneIDList(empty.get()); }, {}},
        {"join none + list", [&] { return JoinIDLists(nullptr, ab.get()); }, ItemA + ItemB},
        {"join list + empty", [&] { return JoinIDLists(a.get(), empty.get()); }, ItemA},
        {"join list + list", [&] { return JoinIDLists(ab.get(), c.get()); }, ItemA + ItemB + ItemC},
        {"join empty + empty", [&] { return JoinIDLists(empty.get(), empty.get()); }, {}},
        {"join list + none", [&] { return JoinIDLists(ab.get(), nullptr); }, ItemA + ItemB},
        {"last of three", [&] { return CloneLastItemID(abc.get()); }, ItemC},
        {"last of one", [&] { return CloneLastItemID(a.get()); }, ItemA},
        {"last of empty", [&] { return CloneLastItemID(empty.get()); }, {}},
    };
    // This c hides the list c inside the loop; the lambda that joins ab and c was built earlier
    // and still means the list.
    for (const TCase &c : cases) {
        // Make hands over a raw list. Owning it at once frees it even when the assertion below
        // leaves the test.
        const TIDListPtr made(c.Make());
        ASSERT_TRUE(made) << c.What;
        EXPECT_EQ(Bytes(made.get()), c.Items + End) << c.What;
    }
    // Null in gives null out, whereas the empty list in the table gives a new empty list.
    EXPECT_EQ(CloneIDList(nullptr), nullptr);
    EXPECT_EQ(CloneLastItemID(nullptr), nullptr);
}

TEST_F(IDLists, CutLastItemWorksInPlace)
{
    struct TCase {
        QByteArray Before, After;
    };
    const TCase cases[] = {
        {ItemA + ItemB + ItemC, ItemA + ItemB},
        {ItemA, {}},  // one item leaves the empty list
        {{}, {}},     // the empty list stays empty
    };
    for (const TCase &c : cases) {
        // Each row needs a fresh list, as the cut changes the bytes it is given. Three items of 14
        // bytes in all read as 11 afterwards.
        const TIDListPtr list = ListOf(c.Before);
        CutLastItemID(list.get());
        EXPECT_EQ(Bytes(list.get()), c.After + End) << c.Before.toHex().constData();
    }
    CutLastItemID(nullptr);  // nothing happens
}

TEST_F(IDLists, AncestorsRunFromTheDesktopToTheParent)
{
    const TIDListPtr abc = ListOf(ItemA + ItemB + ItemC);
    TList *ancestors = AncestorIDLists(abc.get());
    // Three items give three ancestors: the desktop, A and A+B. The list itself is not among them.
    ASSERT_EQ(ancestors->Count(), 3);
    EXPECT_EQ(Bytes(static_cast<PCUIDLIST_RELATIVE>(ancestors->Items(0))), End);
    EXPECT_EQ(Bytes(static_cast<PCUIDLIST_RELATIVE>(ancestors->Items(1))), ItemA + End);
    EXPECT_EQ(Bytes(static_cast<PCUIDLIST_RELATIVE>(ancestors->Items(2))), ItemA + ItemB + End);
    EXPECT_EQ(Bytes(abc.get()), ItemA + ItemB + ItemC + End) << "the caller's list is not changed";
    FreeIDListList(ancestors);

    const TIDListPtr empty = ListOf({});
    // The desktop has no parent, so the result is a list with no entries rather than null, and it
    // is released like the others.
    TList *none = AncestorIDLists(empty.get());
    EXPECT_EQ(none->Count(), 0);
    FreeIDListList(none);
    FreeIDListList(nullptr);
}

// The ancestors of a real folder are the lists of its real parent folders.
TEST_F(IDLists, AncestorsOfARealFolderNameItsParents)
{
    QDir(Temp.Root()).mkpath(QStringLiteral("Windows/System32"));
    const TIDListPtr system32 = Parse(QStringLiteral("C:\\Windows\\System32"));
    ASSERT_TRUE(system32);
    TList *ancestors = AncestorIDLists(system32.get());
    ASSERT_EQ(ancestors->Count(), ItemIDCount(system32.get()));
    QString path;
    // The last entry is the nearest parent, one item shorter than the list asked about.
    EXPECT_TRUE(SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(ancestors->Last()), path));
    EXPECT_EQ(path, QStringLiteral("C:\\Windows"));
    ASSERT_GE(ancestors->Count(), 2);
    EXPECT_TRUE(SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(ancestors->Items(ancestors->Count() - 2)), path));
    EXPECT_EQ(path, QStringLiteral("C:\\"));
    FreeIDListList(ancestors);
}

TEST_F(IDLists, SameIDListComparesTheNamedItems)
{
    Temp.MakeDir(QStringLiteral("Ordner"));
    const TIDListPtr folder = Parse(QStringLiteral("C:\\Ordner"));
    const TIDListPtr otherCase = Parse(QStringLiteral("c:\\ORDNER"));
    const TIDListPtr drive = Parse(QStringLiteral("C:\\"));
    // Equal bytes at another address, so comparing pointers would not be enough.
    const TIDListPtr copy(CloneIDList(folder.get()));
    const TIDListPtr desktop(GetDesktopIDList());
    EXPECT_EQ(IDListSize(desktop.get()), 2);
    EXPECT_TRUE(SameIDList(folder.get(), copy.get()));
    EXPECT_TRUE(SameIDList(folder.get(), otherCase.get()));
    EXPECT_FALSE(SameIDList(folder.get(), drive.get()));
    EXPECT_FALSE(SameIDList(desktop.get(), drive.get()));
    EXPECT_TRUE(SameIDList(desktop.get(), desktop.get()));

    // One target asked about many lists answers as SameIDList does for each.
    Temp.MakeDir(QStringLiteral("Andere"));
    Temp.MakeDir(QStringLiteral("Ordner/Unter"));
    const TIDListPtr sibling = Parse(QStringLiteral("C:\\Andere"));
    // Begins with the same folder but goes one level deeper, so a comparison that stops at the
    // shorter list would wrongly match.
    const TIDListPtr below = Parse(QStringLiteral("C:\\Ordner\\Unter"));
    const std::vector<PCIDLIST_ABSOLUTE> lists{folder.get(),  otherCase.get(), drive.get(), copy.get(),
                                               desktop.get(), sibling.get(),   below.get(), nullptr};
    const auto pathOf = [](PCIDLIST_ABSOLUTE id) {
        QString path = QStringLiteral("null");
        if (id && !SHGetPathFromIDListW(id, path))
            path = QStringLiteral("(no path)");
        return path.toStdString();
    };
    for (PCIDLIST_ABSOLUTE t : lists) {
        if (!t)
            continue;
        // One target serves the whole inner loop, so an answer that depended on an earlier call
        // would show up here. Seven targets against eight lists make 56 comparisons.
        TSameIDListTarget target(t);
        // Null is skipped as a target but kept here: Matches must answer false for it, and the
        // test on other keeps null away from SameIDList.
        for (PCIDLIST_ABSOLUTE other : lists)
            EXPECT_EQ(target.Matches(other), other && SameIDList(t, other)) << pathOf(t) << " / " << pathOf(other);
    }
}
