// The folder object, the module's start-up and shut-down, root resolution and the
// sort of folder lists.

#include <map>
#include <stdexcept>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "ShellCtrlsTest.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellExecute.h"

namespace {

// Checks folder objects, column texts, root settings and list sorting against real files under a
// temporary root that appears as drive C:. The fixture builds a chain of root, child folder and
// file, each object made from the one above it, and the tests rename, open and load texts through
// that chain. Expected identifier lists are put together from the parts of the chain and compared
// byte by byte. An object refers to its parent, so the chain is released from the leaf upwards.
class ShellFolder : public ShellCtrlsTest {
protected:
    void SetUp() override
    {
        ShellCtrlsTest::SetUp();
        Temp.MakeFile(QStringLiteral("Oben/Mitte/blatt.txt"), QByteArray(2048, 'x'));
        // A sibling of the leaf: its name makes one rename collide, and another test deletes it so
        // that reading its data fails.
        Temp.MakeFile(QStringLiteral("Oben/Mitte/anderes.txt"), "y");
        Top = Root(Win("Oben"));
        ASSERT_TRUE(Top);
        Middle = Child(Top.get(), QStringLiteral("Mitte"));
        ASSERT_TRUE(Middle);
        Leaf = Child(Middle.get(), QStringLiteral("blatt.txt"));
        ASSERT_TRUE(Leaf);
    }
    void TearDown() override
    {
        // Children before their parents, as the controls free them.
        Leaf.reset();
        Middle.reset();
        Top.reset();
        ShellCtrlsTest::TearDown();
    }

    std::unique_ptr<TShellFolder> Top, Middle, Leaf;
};

}  // namespace

TEST_F(ShellFolder, ObjectWithoutParentHangsBelowTheDesktop)
{
    TShellFolder *desktop = DesktopFolderObject();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->Parent(), nullptr);
    // An empty identifier list is nothing but its two-byte terminator, so the desktop has size 2.
    EXPECT_EQ(IDListSize(desktop->AbsoluteID()), 2);
    EXPECT_EQ(desktop->DisplayName(), QStringLiteral("Desktop"));

    const TIDListPtr list = Parse(Win("Oben\\Mitte"));
    // With no parent given the desktop becomes the parent, yet it does not count as a level, so
    // the object is level 0. The desktop adds no items either, which is why the relative and the
    // absolute list have the same bytes.
    const TShellFolder orphan(nullptr, list.get(), nullptr);
    EXPECT_EQ(orphan.Parent(), desktop);
    EXPECT_EQ(orphan.Level(), 0);
    EXPECT_EQ(Bytes(orphan.AbsoluteID()), Bytes(list.get()));
    EXPECT_EQ(Bytes(orphan.RelativeID()), Bytes(list.get()));
    EXPECT_NE(orphan.AbsoluteID(), list.get()) << "the object keeps its own copy";
    EXPECT_EQ(orphan.PathName(), Win("Oben\\Mitte"));
}

TEST_F(ShellFolder, LevelsAndAbsoluteListsOfRootChildAndGrandchild)
{
    EXPECT_EQ(Top->Parent(), DesktopFolderObject());
    EXPECT_EQ(Top->Level(), 0);
    EXPECT_EQ(Middle->Level(), 1);
    EXPECT_EQ(Leaf->Level(), 2);
    EXPECT_EQ(Bytes(Top->AbsoluteID()), Bytes(Top->RelativeID()));
    EXPECT_EQ(ItemIDCount(Leaf->RelativeID()), 1);
    // Joining lists means cutting the two-byte terminator off each part but the last; with it left
    // in, a reader would stop after the first part.
    EXPECT_EQ(Bytes(Leaf->AbsoluteID()),
              Bytes(Top->AbsoluteID()).chopped(2) + Bytes(Middle->RelativeID()).chopped(2) + Bytes(Leaf->RelativeID()));
    EXPECT_EQ(Leaf->PathName(), Win("Oben\\Mitte\\blatt.txt"));
    EXPECT_EQ(Leaf->DisplayName(), QStringLiteral("blatt.txt"));
    EXPECT_EQ(Middle->DisplayName(), QStringLiteral("Mitte"));
    EXPECT_EQ(Top->DisplayName(), QStringLiteral("Oben"));
}

TEST_F(ShellFolder, RenamingAGrandchildReplacesItsListsAndTheFile)
{
    ASSERT_TRUE(Leaf->Rename(QStringLiteral("neu.txt")));
    EXPECT_EQ(Leaf->DisplayName(), QStringLiteral("neu.txt"));
    EXPECT_EQ(Leaf->PathName(), Win("Oben\\Mitte\\neu.txt"));
    // The last item identifies the file by name, so a rename has to rebuild the absolute list from
    // the parent's items and the new one.
    EXPECT_EQ(Bytes(Leaf->AbsoluteID()), Bytes(Middle->AbsoluteID()).chopped(2) + Bytes(Leaf->RelativeID()));
    EXPECT_EQ(Leaf->Level(), 2);
    EXPECT_TRUE(QFile::exists(Temp.Root() + QStringLiteral("/Oben/Mitte/neu.txt")));
    EXPECT_FALSE(QFile::exists(Temp.Root() + QStringLiteral("/Oben/Mitte/blatt.txt")));
}

TEST_F(ShellFolder, RefusedRenameRaisesAndChangesNothing)
{
    const QByteArray before = Bytes(Leaf->AbsoluteID());
    // Two kinds of refusal: the first name is taken by the sibling file, the second contains a
    // colon, which Windows forbids in file names.
    for (const QString &name : {QStringLiteral("anderes.txt"), QStringLiteral("a:b")}) {
        try {
            Leaf->Rename(name);
            ADD_FAILURE() << "no exception for " << name.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Fehler beim Umbenennen in ") + name);
        }
        EXPECT_EQ(Bytes(Leaf->AbsoluteID()), before);
    }
    EXPECT_TRUE(QFile::exists(Temp.Root() + QStringLiteral("/Oben/Mitte/blatt.txt")));

    // An item that cannot be renamed at all: False, no exception.
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    // The call hands over a list the caller must free. The owner is declared before the folder
    // object, so it is released after it.
    const TIDListPtr owned(drives);
    const std::unique_ptr<TShellFolder> computer(FolderFromAbsoluteID(drives));
    EXPECT_FALSE(computer->Capabilities().Contains(TShellFolderCapability::fcCanRename));
    EXPECT_FALSE(computer->Rename(QStringLiteral("Rechner")));
}

TEST_F(ShellFolder, DetailsBeforeLoadingRaise)
{
    try {
        Leaf->Details(1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("blatt.txt: Fehlender Aufruf von LoadColumnDetails"));
    }
}

// Texts are read once; a later call for fewer columns reads nothing, one for more
// reads them all anew. A column the folder refuses is empty.
TEST_F(ShellFolder, ColumnDetailsAreReadOnceAndAgainForMoreColumns)
{
    ASSERT_NE(Middle->ShellFolder2(), nullptr);
    EXPECT_EQ(Middle->ShellDetails(), nullptr) << "at most one detail interface";
    HWND view = reinterpret_cast<HWND>(0x1234);
    Leaf->LoadColumnDetails(Middle.get(), view, 4);
    EXPECT_EQ(Leaf->ViewHandle(), view);
    EXPECT_EQ(Leaf->Details(1), QStringLiteral("2 KB"));
    EXPECT_FALSE(Leaf->Details(2).isEmpty());
    EXPECT_EQ(Leaf->Details(4), QStringLiteral("A"));
    // Four columns were loaded, so the valid numbers are 1 to 4; the numbers next to that range
    // raise.
    EXPECT_THROW(Leaf->Details(5), EStringListError);
    EXPECT_THROW(Leaf->Details(0), EStringListError);

    // A marker that reading again would overwrite. Three columns are fewer than the four held, so
    // the call leaves the marker alone, and the view handle too, although it passes a null one.
    Leaf->SetDetails(1, QStringLiteral("Merker"));
    Leaf->LoadColumnDetails(Middle.get(), nullptr, 3);
    EXPECT_EQ(Leaf->Details(1), QStringLiteral("Merker"));
    EXPECT_EQ(Leaf->ViewHandle(), view);

    // Five exceeds the four held, so the texts are read from the start and the marker gives way to
    // "2 KB".
    Leaf->LoadColumnDetails(Middle.get(), nullptr, 5);
    EXPECT_EQ(Leaf->Details(1), QStringLiteral("2 KB"));
    // A refused column still takes its place in the list: 5 is empty, while 6, which was not asked
    // for, raises.
    EXPECT_EQ(Leaf->Details(5), QString()) << "the folder has no fifth detail column";
    EXPECT_THROW(Leaf->Details(6), EStringListError);
}

TEST_F(ShellFolder, WritingDetailsReplacesOrAppends)
{
    Leaf->SetDetails(1, QStringLiteral("eins"));
    Leaf->SetDetails(2, QStringLiteral("zwei"));
    Leaf->SetDetails(1, QStringLiteral("EINS"));
    EXPECT_EQ(Leaf->Details(1), QStringLiteral("EINS"));
    EXPECT_EQ(Leaf->Details(2), QStringLiteral("zwei"));
    // Two texts are held, so writing column 4 would leave a gap at 3 and raises.
    EXPECT_THROW(Leaf->SetDetails(4, QStringLiteral("vier")), EStringListError);
}

// Without detail interfaces (before version 5 none but IShellDetails is looked for),
// a file-system folder's texts come from the find data.
TEST_F(ShellFolder, FindDataFallbackGivesSizeTypeDateAndAttributes)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Set before the folder object is made below, since its missing detail interfaces are what
    // forces the fallback.
    SetOsVersionQuery(&FixedOsVersion<4, 0>);
    const QString base = Temp.Root() + QStringLiteral("/Oben/Mitte/");
    QFile big(base + QStringLiteral("gross.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 5 * 2^30 is 5368709120, more than 32 bits can hold; a size built from the low half alone
    // would come out as 1073741824.
    ASSERT_TRUE(big.resize(5LL << 30));  // sparse: no 5 GiB on disk
    // The time is set after resizing, because a change of size would stamp the file with the
    // current time.
    ASSERT_TRUE(big.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)), QFileDevice::FileModificationTime));
    big.close();
    QFile midnight(base + QStringLiteral("mitternacht"));
    ASSERT_TRUE(midnight.open(QIODevice::WriteOnly));
    // Exactly midnight: the expected text is then the date alone.
    ASSERT_TRUE(midnight.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(0, 0)), QFileDevice::FileModificationTime));
    midnight.close();
    Temp.MakeDir(QStringLiteral("Oben/Mitte/Unterordner"));

    const std::unique_ptr<TShellFolder> folder = Root(Win("Oben\\Mitte"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->ShellFolder2(), nullptr);
    EXPECT_EQ(folder->ShellDetails(), nullptr);
    ASSERT_TRUE(folder->Properties().Contains(TShellFolderProperty::fpFileSystem));

    struct TCase {
        const char *Name;
        QStringList Texts;  // columns 1 to 4
    };
    // The folder row shows a size of -1 and a date one day before 30.12.1899, the zero day of OLE
    // dates. Names without a dot give an empty type. The last column is the attribute value in
    // decimal, 32 for the files and 16 for the folder.
    const TCase cases[] = {
        {"gross.bin",
         {QStringLiteral("5368709120"), QStringLiteral(".bin"), QStringLiteral("04.03.2021 05:06:08"),
          QStringLiteral("32")}},
        {"mitternacht", {QStringLiteral("0"), QString(), QStringLiteral("02.01.2020"), QStringLiteral("32")}},
        {"Unterordner", {QStringLiteral("-1"), QString(), QStringLiteral("29.12.1899"), QStringLiteral("16")}},
    };
    for (const TCase &c : cases) {
        const std::unique_ptr<TShellFolder> item = Child(folder.get(), QString::fromLatin1(c.Name));
        ASSERT_TRUE(item) << c.Name;
        item->LoadColumnDetails(folder.get(), nullptr, 4);
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(item->Details(col), c.Texts[col - 1]) << c.Name << " column " << col;
    }
    // The default locale is process-wide and would otherwise change the formatting in later tests.
    QLocale::setDefault(QLocale::c());
}

TEST_F(ShellFolder, FindDataThatCannotBeReadRaisesInvalidPath)
{
    SetOsVersionQuery(&FixedOsVersion<4, 0>);
    const std::unique_ptr<TShellFolder> folder = Root(Win("Oben\\Mitte"));
    const std::unique_ptr<TShellFolder> item = Child(folder.get(), QStringLiteral("anderes.txt"));
    ASSERT_TRUE(item);
    // Removed after the item object exists: its identifier list still names the file, but reading
    // the find data now fails with Windows error 2, file not found, shown in hexadecimal as $2.
    ASSERT_TRUE(QFile::remove(Temp.Root() + QStringLiteral("/Oben/Mitte/anderes.txt")));
    try {
        item->LoadColumnDetails(folder.get(), nullptr, 4);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidPath &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Ordnerdetails für \"anderes.txt\" können nicht ermittelt werden. Fehlercode $2"));
    }
    EXPECT_THROW(item->Details(1), Exception) << "the texts stay empty";
}

// A root that is neither file system nor offers details (no folder interface to ask)
// gives no texts at all.
TEST_F(ShellFolder, VirtualFolderWithoutDetailsGivesNoTexts)
{
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    const TIDListPtr owned(drives);
    TShellFolder computer(nullptr, drives, nullptr);
    EXPECT_EQ(computer.ShellFolder2(), nullptr);
    EXPECT_EQ(computer.ShellDetails(), nullptr);
    // The folder passed in decides where the texts come from, not the item's own parent, which
    // could have supplied them.
    Leaf->LoadColumnDetails(&computer, nullptr, 4);
    EXPECT_THROW(Leaf->Details(1), Exception);
}

TEST_F(ShellFolder, ExecuteDefaultOpensThroughTheLauncher)
{
    std::vector<TLaunchRequest> requests;
    bool accept = true;
    // This launcher records the request and starts nothing. It refers to local variables, so the
    // previous one has to be back in place before they go.
    const TLauncher previous = SetShellLauncher([&](const TLaunchRequest &r) {
        requests.push_back(r);
        return accept;
    });
    EXPECT_EQ(Leaf->ExecuteDefault(), 1);
    ASSERT_EQ(requests.size(), 1u);
    // The launcher receives a Linux path, so the Windows path has been translated by then.
    EXPECT_EQ(requests[0].Target, *kernel::WindowsToLinux(Win("Oben\\Mitte\\blatt.txt")));
    accept = false;
    EXPECT_EQ(Leaf->ExecuteDefault(), 0);
    SetShellLauncher(previous);
}

TEST_F(ShellFolder, ModuleLifetime)
{
    EXPECT_TRUE(CoIsInitialized());
    EXPECT_THROW(TShellCtrlsModule second, std::logic_error);
    std::lock_guard<std::recursive_mutex> lock(WatchOptionsLock());
    EXPECT_NE(DesktopFolderObject(), nullptr);
}

// A plain TEST without the fixture: the desktop object is expected to exist just while the modules
// made below are alive.
TEST(ShellCtrlsModule, DesktopAndComLiveWhileTheModuleDoes)
{
    TTempHome temp;
    // Counts taken before the first module; reaching them again after the last one shows that
    // nothing was left allocated.
    const long blocks = LiveMallocBlocks(), objects = LiveComObjects();
    // The second run shows that a module can start again after an earlier one has shut down.
    for (int run = 0; run < 2; ++run) {
        {
            TShellCtrlsModule module;
            EXPECT_NE(DesktopFolderObject(), nullptr);
        }
        EXPECT_EQ(DesktopFolderObject(), nullptr);
        // The workers' lock outlives the module: a worker may still wake after it.
        std::lock_guard<std::recursive_mutex> lock(WatchOptionsLock());
        EXPECT_FALSE(CoIsInitialized());
    }
    EXPECT_EQ(LiveMallocBlocks(), blocks);
    EXPECT_EQ(LiveComObjects(), objects);
}

// Each root setting, what it reads afterwards and the path of the new root object
// or the message raised.
TEST_F(ShellFolder, ResolveRootSettings)
{
    struct TCase {
        QString Setting;
        bool Resolves;
        QString SettingAfter;  // on failure: OldRoot
        QString PathOrMessage;
    };
    const QString old = Win("Oben");
    // Keywords match in any letter case and the setting keeps the spelling given. A bare drive
    // gets a backslash, so "C:" becomes "C:\". The same happens to "Q:" before it fails: the
    // message shows the longer form while the setting goes back to the old root. "rfDesktop1"
    // shows that a keyword has to match as a whole.
    const TCase cases[] = {
        {QStringLiteral("rfMyComputer"), true, QStringLiteral("rfMyComputer"), QStringLiteral("Computer")},
        {QStringLiteral("RFMYCOMPUTER"), true, QStringLiteral("RFMYCOMPUTER"), QStringLiteral("Computer")},
        {QStringLiteral("rfDesktop"), true, QStringLiteral("rfDesktop"), Win("home\\user\\Desktop")},
        {QStringLiteral("C:"), true, QStringLiteral("C:\\"), QStringLiteral("C:\\")},
        {Win("Oben\\Mitte"), true, Win("Oben\\Mitte"), Win("Oben\\Mitte")},
        {QString(), false, old, QStringLiteral("Fehler beim Festlegen des Pfades: \"\"")},
        {Win("Fehlt"), false, old, QStringLiteral("Fehler beim Festlegen des Pfades: \"C:\\Fehlt\"")},
        {QStringLiteral("Q:"), false, old, QStringLiteral("Fehler beim Festlegen des Pfades: \"Q:\\\"")},
        {QStringLiteral("rfDesktop1"), false, old, QStringLiteral("Fehler beim Festlegen des Pfades: \"rfDesktop1\"")},
        {QStringLiteral("rfFavorites"), false, old,
         QStringLiteral("Fehler beim Festlegen des Pfades: \"rfFavorites\"")},
    };
    for (const TCase &c : cases) {
        // The current root object: freed by a successful resolution, kept otherwise.
        TShellFolder *current = FolderFromAbsoluteID(Top->AbsoluteID());
        TRoot setting = c.Setting;
        try {
            // On success the old object has been freed inside and the caller owns the new one. On
            // an exception the old one still belongs to the caller, hence the delete below.
            std::unique_ptr<TShellFolder> resolved(ResolveRoot(current, old, setting));
            EXPECT_TRUE(c.Resolves) << c.Setting.toStdString();
            EXPECT_EQ(resolved->PathName(), c.PathOrMessage) << c.Setting.toStdString();
            EXPECT_EQ(resolved->Level(), 0);
        } catch (const Exception &e) {
            EXPECT_FALSE(c.Resolves) << c.Setting.toStdString();
            EXPECT_EQ(e.Message(), c.PathOrMessage);
            EXPECT_EQ(current->PathName(), old) << "the previous root object is still in place";
            delete current;
        }
        EXPECT_EQ(setting, c.SettingAfter) << c.Setting.toStdString();
    }
    // The computer folder's list, in any letter case of its name.
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    const TIDListPtr owned(drives);
    TRoot setting = QStringLiteral("rFmYcOmPuTeR");
    // Null is accepted as the current object; there is then none to free.
    std::unique_ptr<TShellFolder> computer(ResolveRoot(nullptr, old, setting));
    EXPECT_TRUE(SameIDList(computer->AbsoluteID(), drives));
}

namespace {

// Folder objects with sort keys, and a comparison that records its calls.
struct TSortFixture {
    // Owns the folder objects. The lists under test hold bare pointers to them, so the fixture
    // must outlive the use of its lists.
    std::vector<std::unique_ptr<TShellFolder>> Objects;
    std::map<TShellFolder *, int> Keys;
    std::vector<std::pair<TShellFolder *, TShellFolder *>> Calls;
    bool ArgumentsKept = true;

    explicit TSortFixture(const std::vector<int> &keys)
    {
        // The objects are built from the same desktop list, so the test tells them apart by
        // address and looks the keys up by pointer.
        const TIDListPtr desktop(GetDesktopIDList());
        for (int key : keys) {
            Objects.push_back(std::make_unique<TShellFolder>(nullptr, desktop.get(), nullptr));
            Keys[Objects.back().get()] = key;
        }
    }
    TShellListSortCompare Compare()
    {
        // Captures this, so the fixture must stay in place while the comparison is in use. The
        // reversed flag is checked but not applied to the result, so the ascending order expected
        // below means that the sort leaves direction to the comparison. The keys are small, so
        // their difference cannot overflow.
        return [this](int col, bool rev, TShellFolder *a, TShellFolder *b) {
            Calls.emplace_back(a, b);
            ArgumentsKept = ArgumentsKept && col == 3 && rev;
            return Keys.at(a) - Keys.at(b);
        };
    }
    std::vector<int> KeysOf(const TShellList &list) const
    {
        std::vector<int> out;
        for (int i = 0; i < list.Count(); ++i)
            out.push_back(Keys.at(list.Folders(i)));
        return out;
    }
};

}  // namespace

TEST_F(ShellFolder, ShellListSortOrdersInPlace)
{
    // Mixed with a repeated 5, already sorted, reversed, equal throughout, and the shortest list
    // that can be out of order.
    const std::vector<std::vector<int>> inputs = {
        {5, 3, 9, 1, 5, 7, 2, 8, 0, 4}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {7, 7, 7, 7}, {2, 1},
    };
    for (const std::vector<int> &keys : inputs) {
        TSortFixture f(keys);
        TShellList list;
        for (const auto &o : f.Objects)
            list.Add(o.get());
        list.Sort(3, true, f.Compare());
        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        // Comparing the whole sequence also catches entries that were lost or doubled; the order
        // among equal keys is not checked.
        EXPECT_EQ(f.KeysOf(list), sorted);
        EXPECT_TRUE(f.ArgumentsKept) << "ACol and ARev reach every call unchanged";
    }

    TSortFixture none({});
    TShellList empty;
    empty.Sort(3, true, none.Compare());
    EXPECT_TRUE(none.Calls.empty()) << "an empty list calls no comparison";

    TSortFixture one({42});
    TShellList single;
    single.Add(one.Objects[0].get());
    single.Sort(3, true, one.Compare());
    // Even one entry leads to two calls, so a comparison must cope with the same object on both
    // sides.
    ASSERT_EQ(one.Calls.size(), 2u);
    for (const auto &[a, b] : one.Calls)
        EXPECT_TRUE(a == single.Folders(0) && b == single.Folders(0)) << "compared with itself";
    EXPECT_EQ(single.Count(), 1);
}
