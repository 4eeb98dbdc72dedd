// The context menus of the folder objects: what each kind of item offers, the verbs,
// and what each command leaves on disk, in a temporary home with C: -> its root.
// GLib takes the data folder (and so the Trash) once per process: the Trash cases
// rely on CTest running every case in a process of its own.

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellTestSupport.h"
#include "tests/common/ShellVerb.h"
#include "platform/shell/Clipboard.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/Gio.h"
#include "platform/shell/OpenWith.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShellLink.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/ShellVerb.h"

using namespace shellns;

namespace {

// The Recycle Bin's parsing name. It goes through ParseDisplayName like a path, so ParentOf and
// MenuOf take it as they take "C:\work".
const QString RecycleBin = QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}");

// Adds a count of live popup menus to the checks of ShellTest and gives each test file two names,
// one for the disk and one for the shell. The menu count taken in SetUp has to be reached again in
// TearDown, so a test must destroy each popup it creates, also when it stops early.
class ContextMenuTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        FMenus = LivePopupMenus();
        // The clipboard outlives a single test. Files left on it would turn the greyed "Einfügen"
        // of the expected menus into an active one.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        EXPECT_EQ(LivePopupMenus(), FMenus) << "popup menus not destroyed";
        ShellTest::TearDown();
    }

    QString File(const QString &relative, const QByteArray &content = "x") { return Temp.MakeFile(relative, content); }
    // Linux and Windows name the same file: for "work/a.txt" one gives the path below the
    // temporary root, the other "C:\work\a.txt", as C: is mapped to that root. Disk checks use the
    // first, shell calls the second.
    QString Linux(const QString &relative) const { return Temp.Root() + '/' + relative; }
    static QString Windows(const QString &relative)
    {
        return QStringLiteral("C:\\") + QString(relative).replace('/', '\\');
    }

private:
    long FMenus = 0;
};

ComPtr<IShellFolder> Desktop()
{
    ComPtr<IShellFolder> desktop;
    EXPECT_EQ(SHGetDesktopFolder(desktop.Put()), S_OK);
    return desktop;
}

// The parent folder of a parsed item, and the absolute list.
ComPtr<IShellFolder> ParentOf(const QString &name, TIDListPtr &pidl)
{
    // The absolute list goes to the caller through pidl and must be kept as long as a child ID
    // found in it is used. An item that cannot be parsed gives an empty pointer and no recorded
    // failure, so callers have to test the result.
    ComPtr<IShellFolder> desktop = Desktop();
    ULONG eaten = 0;
    const HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, name, &eaten, IDListOut(pidl), nullptr);
    if (FAILED(hr) || !pidl)
        return {};
    // ILRemoveLastID shortens a list in place. It works on a copy, since the caller still needs
    // the last ID of the full list.
    TIDListPtr parent(ILClone(pidl.get()));
    ILRemoveLastID(parent.get());
    // An item directly below the desktop, such as the Recycle Bin, leaves an empty parent list,
    // and its parent is the desktop folder already at hand.
    if (ILIsEmpty(parent.get()))
        return desktop;
    ComPtr<IShellFolder> folder;
    desktop->BindToObject(parent.get(), nullptr, IID_IShellFolder, folder.PutVoid());
    return folder;
}

// The interface is a parameter because filling the "Öffnen mit" sub-menu goes through
// HandleMenuMsg, for which the tests ask for IContextMenu2.
template<typename I = IContextMenu>
ComPtr<I> MenuOf(const QString &name)
{
    TIDListPtr pidl;
    ComPtr<IShellFolder> folder = ParentOf(name, pidl);
    if (!folder)
        return {};
    // This points into pidl and is no copy, so pidl has to live until GetUIObjectOf has returned.
    PCUITEMID_CHILD child = ILFindLastID(pidl.get());
    ComPtr<I> menu;
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &child, I::Iid, nullptr, menu.PutVoid()), S_OK) << name.toStdString();
    return menu;
}

// The menu of one entry of the Recycle Bin (its name in Trash/files).
ComPtr<IContextMenu> BinItemMenu(const QString &trashName, HRESULT expected = S_OK)
{
    // The item ID is built by hand and not taken from a listing. That way a test can ask for names
    // the bin would not list, such as "..", and state through expected how the folder must answer.
    TIDListPtr bin;
    ComPtr<IShellFolder> desktop = ParentOf(RecycleBin, bin);
    ComPtr<IShellFolder> folder;
    EXPECT_EQ(desktop->BindToObject(bin.get(), nullptr, IID_IShellFolder, folder.PutVoid()), S_OK);
    shellitem::TFileItemData data;
    data.Name = trashName;
    // MakeFileItem yields a single item, and the two zero bytes after it are the end mark that
    // makes it a complete ID list.
    const std::vector<std::uint8_t> bytes = [&] {
        std::vector<std::uint8_t> b = shellitem::MakeFileItem(data);
        b.push_back(0);
        b.push_back(0);
        return b;
    }();
    TIDListPtr child(ILCreateFromBytes(bytes));
    PCUITEMID_CHILD item = child.get();
    ComPtr<IContextMenu> menu;
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &item, IID_IContextMenu, nullptr, menu.PutVoid()), expected);
    return menu;
}

// The menu as text: captions joined by '|', "-" for a separator, "*" after the
// default, "~" before a greyed item, "►" after one with a sub-menu.
QString Captions(HMENU menu)
{
    QStringList captions;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        if (info.fType == MFT_SEPARATOR) {
            captions << QStringLiteral("-");
            continue;
        }
        QString text = info.dwTypeData;
        // MFS_GRAYED is made of more than one bit, so the whole mask is compared. A plain test for
        // nonzero would also hit an item with just one of the bits set.
        if ((info.fState & MFS_GRAYED) == MFS_GRAYED)
            text.prepend('~');
        if (info.fState & MFS_DEFAULT)
            text += '*';
        if (info.hSubMenu)
            text += QStringLiteral("►");
        captions << text;
    }
    return captions.join('|');
}

// Builds the menu anew on each call, so two calls on one object show how the offer changes with
// the clipboard. The popup is destroyed before returning, which keeps the count checked in
// TearDown level.
QString Captions(IContextMenu *menu, UINT flags = CMF_EXPLORE | CMF_CANRENAME)
{
    HMENU popup = CreatePopupMenu();
    const HRESULT hr = menu->QueryContextMenu(popup, 0, 1, 0x7FFF, flags);
    const QString text = SUCCEEDED(hr) ? Captions(popup) : QStringLiteral("<failed>");
    DestroyMenu(popup);
    return text;
}

// By default the command runs without dialogs. A test that wants the question or the error message
// passes 0 as the mask and has to answer the dialog, or the call would wait for a user.
HRESULT Invoke(IContextMenu *menu, const char *verb, DWORD mask = CMIC_MASK_FLAG_NO_UI)
{
    return InvokeMenuVerb(menu, verb, mask);
}

// E_FAIL also stands for an item that has no menu, so a test expecting E_FAIL from the command
// itself should make sure that the item exists.
HRESULT Invoke(const QString &item, const char *verb, DWORD mask = CMIC_MASK_FLAG_NO_UI)
{
    ComPtr<IContextMenu> menu = MenuOf(item);
    return menu ? Invoke(menu.Get(), verb, mask) : E_FAIL;
}

// lstat does not follow links, so a symbolic link counts as existing even if its target is gone.
bool Exists(const QString &linuxPath)
{
    struct stat st;
    return lstat(QFile::encodeName(linuxPath).constData(), &st) == 0;
}

// The marker text keeps a missing file apart from an empty one.
QByteArray Read(const QString &linuxPath)
{
    QFile file(linuxPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString TrashFiles()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files");
}

// Hidden and system entries are included, so dot files, pipes and broken links left in the Trash
// are seen as well. QDir sorts by name, which is why the expected lists can be compared in a fixed
// order.
QStringList TrashNames()
{
    return QDir(TrashFiles()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST_F(ContextMenuTest, EachKindOfItemGetsItsMenu)
{
    File("work/a.txt");
    Temp.MakeDir("work/dir");
    File("trashed.txt");
    // One file is trashed up front so that the end of the test has an entry of the Recycle Bin to
    // ask about.
    ASSERT_EQ(Invoke(Windows("trashed.txt"), "delete"), S_OK);
    // The expected menus use the notation of Captions: "*" marks the default, "~" a greyed item
    // and "-" a separator.
    const struct {
        QString Item;
        UINT Flags;
        const char *Menu;
    } cases[] = {
        // A file: "Öffnen mit" but no "Einfügen"; "Umbenennen" only when the caller can rename.
        {Windows("work/a.txt"), CMF_EXPLORE | CMF_CANRENAME,
         "Ö&ffnen*|Öffnen &mit►|-|&Ausschneiden|&Kopieren|-|&Verknüpfung erstellen|&Löschen|&Umbenennen|-|"
         "&Eigenschaften"},
        {Windows("work/a.txt"), CMF_EXPLORE,
         "Ö&ffnen*|Öffnen &mit►|-|&Ausschneiden|&Kopieren|-|&Verknüpfung erstellen|&Löschen|-|&Eigenschaften"},
        // A folder: "Einfügen", greyed while the clipboard holds no files.
        {Windows("work/dir"), CMF_EXPLORE | CMF_CANRENAME,
         "Ö&ffnen*|-|&Ausschneiden|&Kopieren|~E&infügen|-|&Verknüpfung erstellen|&Löschen|&Umbenennen|-|"
         "&Eigenschaften"},
        {Windows("work/dir"), CMF_DEFAULTONLY, "Ö&ffnen*"},
        {QStringLiteral("C:\\"), CMF_EXPLORE, "Ö&ffnen*|-|~E&infügen|-|&Eigenschaften"},
        {QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"), CMF_EXPLORE, "Ö&ffnen*|-|&Eigenschaften"},
        {QStringLiteral("::{208D2C60-3AEA-1069-A2D7-08002B30309D}"), CMF_EXPLORE, "Ö&ffnen*|-|&Eigenschaften"},
        {RecycleBin, CMF_EXPLORE, "Ö&ffnen*|-|Papierkorb &leeren|-|&Eigenschaften"},
        {QStringLiteral("::{21EC2020-3AEA-1069-A2DD-08002B30309D}"), CMF_EXPLORE, "Ö&ffnen*"},
    };
    for (const auto &c : cases) {
        ComPtr<IContextMenu> menu = MenuOf(c.Item);
        ASSERT_TRUE(menu) << c.Item.toStdString();
        EXPECT_EQ(Captions(menu.Get(), c.Flags), QString::fromUtf8(c.Menu)) << c.Item.toStdString();
    }
    ASSERT_EQ(TrashNames(), QStringList{"trashed.txt"});
    ComPtr<IContextMenu> entry = BinItemMenu(QStringLiteral("trashed.txt"));
    ASSERT_TRUE(entry);
    // The default of a Recycle Bin entry is its properties, not an opening command as for the
    // other items.
    EXPECT_EQ(Captions(entry.Get()), QStringLiteral("&Wiederherstellen|-|&Löschen|-|&Eigenschaften*"));
}

TEST_F(ContextMenuTest, SeveralItemsShareOneMenu)
{
    File("work/a.txt");
    Temp.MakeDir("work/dir");
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr a, dir;
    ComPtr<IShellFolder> folder = ParentOf(Windows("work/a.txt"), a);
    // The returned folder is dropped on purpose. Both items lie in "work", so the folder already
    // bound serves for both and just the ID list is needed.
    ParentOf(Windows("work/dir"), dir);
    ASSERT_TRUE(folder && dir);
    // Child IDs are relative to one folder, so items from different folders could not be passed in
    // one call. They point into a and dir, which stay alive to the end of the test.
    const PCUITEMID_CHILD items[] = {ILFindLastID(a.get()), ILFindLastID(dir.get())};
    ComPtr<IContextMenu> menu;
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 2, items, IID_IContextMenu, nullptr, menu.PutVoid()), S_OK);
    // What needs one item ("Öffnen mit", "Einfügen", "Umbenennen") is not offered.
    EXPECT_EQ(Captions(menu.Get()), QString::fromUtf8("Ö&ffnen*|-|&Ausschneiden|&Kopieren|-|&Verknüpfung erstellen|"
                                                      "&Löschen|-|&Eigenschaften"));
    ASSERT_EQ(Invoke(menu.Get(), "copy"), S_OK);
    // The paths come back in the order in which the items were passed.
    EXPECT_EQ(ClipboardFiles().Paths, (QStringList{Windows("work/a.txt"), Windows("work/dir")}));
    // The same menu object carries out a second command: invoking "copy" does not use it up.
    ASSERT_EQ(Invoke(menu.Get(), "delete"), S_OK);
    EXPECT_EQ(TrashNames(), (QStringList{"a.txt", "dir"}));
}

TEST_F(ContextMenuTest, CommandsHaveWindowsVerbsAndCountTheirIds)
{
    File("work/a.txt");
    ComPtr<IContextMenu> menu = MenuOf(Windows("work/a.txt"));
    ASSERT_TRUE(menu);
    HMENU popup = CreatePopupMenu();
    // Ids from the first one given; the result counts up to the last offset used.
    const HRESULT hr = menu->QueryContextMenu(popup, 0, 100, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME);
    ASSERT_TRUE(SUCCEEDED(hr));
    // The low 16 bits of the result hold the last offset used plus one, so each ID in the menu
    // must lie from 100 to 99 + count.
    const UINT count = UINT(hr & 0xFFFF);
    QStringList verbs, wideVerbs;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
        GetMenuItemInfoW(popup, UINT(i), TRUE, &info);
        if (info.fType == MFT_SEPARATOR)
            continue;
        ASSERT_GE(info.wID, 100u);
        ASSERT_LT(info.wID - 100, count);
        char verb[256] = "?";
        char16_t wide[256] = u"?";
        // Menu IDs start at 100 here, while GetCommandString and InvokeCommand count from zero: ID
        // 103 is offset 3.
        const UINT offset = info.wID - 100;
        if (info.hSubMenu) {
            // The sub-menu names no command.
            EXPECT_EQ(menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, sizeof verb), E_INVALIDARG);
            continue;
        }
        ASSERT_EQ(menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
        // The wide form takes its buffer as char * but counts its size in characters, so 256 is
        // passed and not sizeof wide, which would be 512.
        ASSERT_EQ(menu->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<char *>(wide), 256), S_OK);
        verbs << QString::fromLatin1(verb);
        wideVerbs << QString::fromUtf16(wide);
    }
    DestroyMenu(popup);
    EXPECT_EQ(verbs.join(','), QStringLiteral("open,cut,copy,link,delete,rename,properties"));
    EXPECT_EQ(wideVerbs, verbs);
    // A buffer too small still gets a terminated (cut) verb; an offset without a command fails.
    char small[3] = {'x', 'x', 'x'};
    // Offset 8 is "properties". Three bytes hold two letters and the closing null, hence "pr".
    // Offsets are fixed per command: paste keeps its number 4 and is refused for a file, and the
    // commands behind it do not move up.
    EXPECT_EQ(menu->GetCommandString(8, GCS_VERBA, nullptr, small, sizeof small), S_OK);
    EXPECT_STREQ(small, "pr");
    char buffer[16];
    EXPECT_EQ(menu->GetCommandString(4, GCS_VERBA, nullptr, buffer, sizeof buffer), E_INVALIDARG) << "paste on a file";
    EXPECT_EQ(menu->GetCommandString(999, GCS_VERBA, nullptr, buffer, sizeof buffer), E_INVALIDARG);
    // Invoked by offset as by verb; a record too small or an unknown verb is refused.
    CMINVOKECOMMANDINFO info;
    info.cbSize = CMINVOKECOMMANDINFO_SIZE;
    // A number in place of the verb's address makes this a call by offset, so it must match the
    // "copy" command's fixed place.
    info.lpVerb = MAKEINTRESOURCEA(3);  // "copy"
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    EXPECT_EQ(ClipboardFiles().Paths, QStringList{Windows("work/a.txt")});
    // The size field tells which fields the record has. 20 is less than the full record, so the
    // call has to be refused before later fields are read.
    info.cbSize = 20;
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
    EXPECT_EQ(Invoke(menu.Get(), "explode"), E_INVALIDARG);
    EXPECT_EQ(Invoke(menu.Get(), "paste"), E_INVALIDARG) << "not offered for a file";
}

TEST_F(ContextMenuTest, PasteCopiesUnderFreeNamesAndCutMoves)
{
    File("src/a.txt", "alpha");
    File("src/Ordner/inner.txt", "inner");
    Temp.MakeDir("dest");
    // The link leads out of the temporary home. If the copy followed it, the content of the target
    // would end up in "dest".
    ASSERT_EQ(symlink("/etc/passwd", QFile::encodeName(Linux("src/Ordner/link")).constData()), 0);
    // Each row: the item copied (or cut), the folder pasted into, what must exist then.
    const struct {
        const char *Item;
        const char *Verb;
        const char *Folder;
        const char *Expected;
    } rows[] = {
        {"src/a.txt", "copy", "dest", "dest/a.txt"},
        {"src/a.txt", "copy", "dest", "dest/a - Kopie.txt"},
        {"src/a.txt", "copy", "dest", "dest/a - Kopie (2).txt"},
        {"src/a.txt", "copy", "src", "src/a - Kopie.txt"},  // into its own folder
        {"src/Ordner", "copy", "dest", "dest/Ordner/inner.txt"},
        {"src/Ordner", "copy", "dest", "dest/Ordner - Kopie/inner.txt"},     // folders keep no extension apart
        {"src/a - Kopie.txt", "cut", "dest", "dest/a - Kopie - Kopie.txt"},  // as Windows names it
    };
    for (const auto &row : rows) {
        ASSERT_EQ(Invoke(Windows(row.Item), row.Verb), S_OK) << row.Item;
        ASSERT_EQ(Invoke(Windows(row.Folder), "paste"), S_OK) << row.Item << " -> " << row.Folder;
        EXPECT_TRUE(Exists(Linux(row.Expected))) << row.Expected;
    }
    EXPECT_EQ(Read(Linux("dest/a - Kopie (2).txt")), "alpha");
    // The link inside the folder was copied as a link, not as what it points to.
    QFileInfo link(Linux("dest/Ordner/link"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), QStringLiteral("/etc/passwd"));
    // The cut item moved and the clipboard let go of it.
    EXPECT_FALSE(Exists(Linux("src/a - Kopie.txt")));
    EXPECT_TRUE(ClipboardFiles().Paths.isEmpty());
    // Moving an item into the folder it is in changes nothing.
    ASSERT_EQ(Invoke(Windows("src/a.txt"), "cut"), S_OK);
    ASSERT_EQ(Invoke(Windows("src"), "paste"), S_OK);
    // If the item counted as its own name clash, it would end up as "a - Kopie.txt" here.
    EXPECT_EQ(QDir(Linux("src")).entryList(QDir::Files), QStringList{"a.txt"});
}

// Copying "top" into "top/sub" would add to the very tree that is being copied and never reach an
// end. Pasting into "top" itself is refused as well, and both listings show that not even an empty
// folder was made before the refusal.
TEST_F(ContextMenuTest, PasteRefusesAFolderIntoItselfAndCopiesNothing)
{
    File("top/sub/x.txt");
    ASSERT_EQ(Invoke(Windows("top"), "copy"), S_OK);
    EXPECT_EQ(Invoke(Windows("top/sub"), "paste"), E_INVALIDARG);
    EXPECT_EQ(Invoke(Windows("top"), "paste"), E_INVALIDARG);
    EXPECT_EQ(QDir(Linux("top/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x.txt"});
    EXPECT_EQ(QDir(Linux("top")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"sub"});
}

TEST_F(ContextMenuTest, ACopyFailingHalfWayKeepsWhatWasCopiedAndTheSource)
{
    // A pipe cannot be copied; a file larger than the process may write fails in the
    // middle (the limit stands in for a full disk, which root would not notice).
    File("src/Ordner/a.txt", "aaa");
    // The folder holds one file that can be copied and one entry that cannot, which makes the
    // paste fail inside the folder and not at its start.
    ASSERT_EQ(mkfifo(QFile::encodeName(Linux("src/Ordner/pipe")).constData(), 0600), 0);
    Temp.MakeDir("dest");
    ASSERT_EQ(Invoke(Windows("src/Ordner"), "copy"), S_OK);
    EXPECT_EQ(Invoke(Windows("dest"), "paste"), E_FAIL);
    EXPECT_TRUE(Exists(Linux("src/Ordner/pipe")));
    EXPECT_EQ(Read(Linux("src/Ordner/a.txt")), "aaa");
    EXPECT_TRUE(QFileInfo(Linux("dest/Ordner")).isDir()) << "what was copied stays";
    EXPECT_FALSE(Exists(Linux("dest/Ordner/pipe")));

    File("big/data.bin", QByteArray(200 * 1024, 'b'));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the copy code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights. At 100 KiB the copy of the 200 KiB file breaks off halfway.
    rlimit small = old;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(Invoke(Windows("big/data.bin"), "copy"), S_OK);
    const HRESULT hr = Invoke(Windows("dest"), "paste");
    // The limit and the signal handler are put back before the result is checked, as both hold for
    // the whole process and would affect later writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(Exists(Linux("dest/data.bin"))) << "a file copied in part is no copy";
    EXPECT_EQ(Read(Linux("big/data.bin")).size(), 200 * 1024);

    // The user is told, naming the item.
    ASSERT_EQ(Invoke(Windows("src/Ordner"), "copy"), S_OK);
    ComPtr<IContextMenu> dest = MenuOf(Windows("dest"));
    QString told;
    HRESULT shown = S_OK;
    // The first function opens the modal dialog and blocks in it, the second gets the box and
    // closes it. The menu is made beforehand, so just the paste runs inside.
    EXPECT_TRUE(WithDialog<QMessageBox>([&] { shown = Invoke(dest.Get(), "paste", 0); },
                                        [&](QMessageBox *box) {
                                            told = box->text();
                                            box->accept();
                                        }));
    EXPECT_EQ(shown, E_FAIL);
    EXPECT_TRUE(told.startsWith(QStringLiteral("„Ordner“ konnte nicht vollständig kopiert werden")))
        << told.toStdString();
}

TEST_F(ContextMenuTest, AMoveAcrossFileSystemsDeletesTheSourceOnlyAfterACompleteCopy)
{
    // /dev/shm is a memory file system of its own. A rename cannot cross file systems, so the cut
    // has to become a copy followed by a delete, which is the path under test.
    QTemporaryDir other(QStringLiteral("/dev/shm/veltrane-ctxmenu-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    Temp.MapDrive('D', other.path());
    File("src/whole/a.txt", "a");
    File("src/broken/a.txt", "a");
    // The pipe keeps the copy of "broken" from being complete, while "whole" has nothing that
    // cannot be copied.
    ASSERT_EQ(mkfifo(QFile::encodeName(Linux("src/broken/pipe")).constData(), 0600), 0);

    ASSERT_EQ(Invoke(Windows("src/whole"), "cut"), S_OK);
    ASSERT_EQ(Invoke(QStringLiteral("D:\\"), "paste"), S_OK);
    EXPECT_EQ(Read(other.path() + "/whole/a.txt"), "a");
    EXPECT_FALSE(Exists(Linux("src/whole")));

    ASSERT_EQ(Invoke(Windows("src/broken"), "cut"), S_OK);
    EXPECT_EQ(Invoke(QStringLiteral("D:\\"), "paste"), E_FAIL);
    // After the failed move the source must still be whole, including the file that could be
    // copied. Deleting entries one by one as they are copied would lose it here.
    EXPECT_EQ(Read(Linux("src/broken/a.txt")), "a");
    EXPECT_TRUE(Exists(Linux("src/broken/pipe")));
}

TEST_F(ContextMenuTest, LinkWritesAShortcutBesideTheItem)
{
    File("work/Bericht.txt");
    ASSERT_EQ(Invoke(Windows("work/Bericht.txt"), "link"), S_OK);
    // The second call meets the name the first one took and must number its shortcut, leaving the
    // first in place.
    ASSERT_EQ(Invoke(Windows("work/Bericht.txt"), "link"), S_OK);
    EXPECT_TRUE(Exists(Linux("work/Bericht.txt - Verknüpfung (2).lnk")));
    // Attach takes over the reference that the creating function hands out. Adding another would
    // leave an object behind and fail the leak check of the fixture.
    ComPtr<IUnknown> object = ComPtr<IUnknown>::Attach(CreateShellLinkObject());
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // Both interfaces belong to one object: Load through IPersistFile fills what IShellLinkW
    // returns afterwards.
    ASSERT_EQ(object->QueryInterface(IID_IShellLinkW, link.PutVoid()), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IPersistFile, file.PutVoid()), S_OK);
    ASSERT_EQ(file->Load(Windows("work/Bericht.txt - Verknüpfung.lnk"), 0), S_OK);
    QString target, folder;
    EXPECT_EQ(link->GetPath(target, nullptr, 0), S_OK);
    EXPECT_EQ(target, Windows("work/Bericht.txt"));
    link->GetWorkingDirectory(folder);
    // The shortcut also gets the folder of its target as the working folder.
    EXPECT_EQ(folder, Windows("work"));
}

TEST_F(ContextMenuTest, DeleteMovesToTheTrashAfterAskingAndUndeleteBringsItBack)
{
    // The space and the '%' have to be percent-encoded in the Trash record, as "%20" and "%25". An
    // unescaped '%' would spoil the path when the file is restored.
    File("work/a b%.txt", "keep");
    const QString item = Windows("work/a b%.txt");
    ComPtr<IContextMenu> menu = MenuOf(item);
    QString question;
    HRESULT hr = S_OK;
    EXPECT_TRUE(WithDialog<QMessageBox>([&] { hr = Invoke(menu.Get(), "delete", 0); },
                                        [&](QMessageBox *box) {
                                            question = box->text();
                                            box->button(QMessageBox::No)->click();
                                        }));
    EXPECT_EQ(question, QStringLiteral("Möchten Sie „a b%.txt“ wirklich in den Papierkorb verschieben?"));
    // Saying No is reported as a cancelled operation and not as success, so a caller can tell it
    // from a finished delete.
    EXPECT_EQ(hr, HResultFromWin32(ERROR_CANCELLED));
    EXPECT_TRUE(Exists(Linux("work/a b%.txt")));

    EXPECT_TRUE(WithDialog<QMessageBox>([&] { hr = Invoke(menu.Get(), "delete", 0); },
                                        [&](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }));
    ASSERT_EQ(hr, S_OK);
    EXPECT_FALSE(Exists(Linux("work/a b%.txt")));
    ASSERT_EQ(TrashNames(), QStringList{"a b%.txt"});
    const QByteArray info = Read(TrashFiles() + "/../info/a b%.txt.trashinfo");
    // The record must hold the full path on disk, not the Windows path that the shell was given.
    EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(Linux("work/")).toPercentEncoding("/") + "a%20b%25.txt\n"))
        << info.toStdString();
    EXPECT_TRUE(info.contains("DeletionDate="));

    // Gone from its folder, back in it after "Wiederherstellen", its record removed.
    ComPtr<IContextMenu> entry = BinItemMenu(QStringLiteral("a b%.txt"));
    ASSERT_TRUE(entry);
    ASSERT_EQ(Invoke(entry.Get(), "undelete"), S_OK);
    EXPECT_EQ(Read(Linux("work/a b%.txt")), "keep");
    EXPECT_TRUE(TrashNames().isEmpty());
    EXPECT_FALSE(Exists(TrashFiles() + "/../info/a b%.txt.trashinfo"));
}

TEST_F(ContextMenuTest, RecycleBinEntriesAreRestoredSafelyOrDeletedForGood)
{
    File("work/a.txt", "first");
    ASSERT_EQ(Invoke(Windows("work/a.txt"), "delete"), S_OK);
    // Something new took the name meanwhile: restoring must not overwrite it.
    File("work/a.txt", "second");
    ComPtr<IContextMenu> entry = BinItemMenu(QStringLiteral("a.txt"));
    ASSERT_TRUE(entry);
    // The refusal must also keep the Trash entry, or the first version of the file would be lost.
    EXPECT_EQ(Invoke(entry.Get(), "undelete"), HResultFromWin32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Read(Linux("work/a.txt")), "second");
    EXPECT_EQ(TrashNames(), QStringList{"a.txt"});

    // Restored into a folder that is gone: the folder comes back.
    File("gone/b.txt", "b");
    ASSERT_EQ(Invoke(Windows("gone/b.txt"), "delete"), S_OK);
    // The original folder is removed after the file has gone to the Trash, so the restore has
    // nowhere to put it unless it makes the folder again.
    ASSERT_TRUE(QDir(Linux("gone")).removeRecursively());
    ASSERT_EQ(Invoke(BinItemMenu(QStringLiteral("b.txt")).Get(), "undelete"), S_OK);
    EXPECT_EQ(Read(Linux("gone/b.txt")), "b");

    // Deleted for good after the question.
    QString question;
    HRESULT hr = S_OK;
    // The menu object made before the refused restore is used again, so a failed command leaves it
    // usable.
    EXPECT_TRUE(WithDialog<QMessageBox>([&] { hr = Invoke(entry.Get(), "delete", 0); },
                                        [&](QMessageBox *box) {
                                            question = box->text();
                                            box->button(QMessageBox::Yes)->click();
                                        }));
    EXPECT_EQ(question, QStringLiteral("Möchten Sie „a.txt“ wirklich endgültig löschen?"));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(TrashNames().isEmpty());
    EXPECT_FALSE(Exists(TrashFiles() + "/../info/a.txt.trashinfo"));
    // The delete concerns the Trash entry alone. The new file that now has the old name and place
    // stays.
    EXPECT_EQ(Read(Linux("work/a.txt")), "second");

    // Names that would leave the Trash are no entries of it.
    BinItemMenu(QStringLiteral(".."), E_INVALIDARG);
    BinItemMenu(QStringLiteral("."), E_INVALIDARG);
    // A record whose relative path climbs out of the Trash's folder names no place.
    Temp.MakeFile(QStringLiteral("home/user/.local/share/Trash/files/evil"), "evil");
    Temp.MakeFile(QStringLiteral("home/user/.local/share/Trash/info/evil.trashinfo"),
                  "[Trash Info]\nPath=../../../../escaped\nDeletionDate=2024-01-01T10:00:00\n");
    EXPECT_EQ(Invoke(BinItemMenu(QStringLiteral("evil")).Get(), "undelete"), E_FAIL);
    // The two places the path could lead to: four steps up from "home/user/.local/share/Trash"
    // give "home/escaped", and four steps up from "home/user/.local/share" give "escaped" at the
    // root. Neither may appear.
    EXPECT_FALSE(Exists(Linux("home/escaped")));
    EXPECT_FALSE(Exists(Linux("escaped")));
    EXPECT_EQ(TrashNames(), QStringList{"evil"});
}

TEST_F(ContextMenuTest, EntriesOfAMountsTrashAreRestoredOrDeletedForGoodToo)
{
    // A stick at C:\\stick with the Trash other file managers made there.
    const QString top = Temp.MakeDir("stick");
    const QString trash = top + "/.Trash-" + QString::number(getuid());
    // The folder becomes a mount by this table alone; nothing is really mounted. The Trash below
    // it has the name that the freedesktop rules give a user's Trash at the top of a mount,
    // ".Trash-" with the user ID.
    FakeMountTable(Temp.Root() + "/mounts", {top + " vfat"});
    PutInTrash(trash, "Brief.txt", "Briefe/Brief.txt", "2024-05-02T10:00:00");       // relative to the top
    PutInTrash(trash, "Liste.txt", Linux("work/Liste.txt"), "2024-05-02T10:00:00");  // absolute
    PutInTrash(trash, "alt.txt", "Briefe/alt.txt", "2024-05-02T10:00:00");
    PutInTrash(trash, "evil", "../evil", "2024-05-02T10:00:00");  // climbs out of the top
    // An entry of a mount's Trash is named by the Trash folder and its own name, without "files":
    // this one lies on disk at "files/Brief.txt". Entries of the home Trash go by the bare name.
    const QString item = trash + "/Brief.txt";

    // Restored to its place below the top, the folder made again, the record removed.
    ASSERT_EQ(Invoke(BinItemMenu(item).Get(), "undelete"), S_OK);
    EXPECT_EQ(Read(top + "/Briefe/Brief.txt"), "inhalt");
    EXPECT_FALSE(Exists(trash + "/files/Brief.txt"));
    EXPECT_FALSE(Exists(trash + "/info/Brief.txt.trashinfo"));
    // This record holds an absolute path that lies outside the mount, so the file has to leave the
    // stick.
    ASSERT_EQ(Invoke(BinItemMenu(trash + "/Liste.txt").Get(), "undelete"), S_OK);
    EXPECT_EQ(Read(Linux("work/Liste.txt")), "inhalt");
    // Never onto what took its name meanwhile; never outside the top.
    Temp.MakeFile("stick/Briefe/alt.txt", "neu");
    EXPECT_EQ(Invoke(BinItemMenu(trash + "/alt.txt").Get(), "undelete"), HResultFromWin32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Read(top + "/Briefe/alt.txt"), "neu");
    EXPECT_EQ(Invoke(BinItemMenu(trash + "/evil").Get(), "undelete"), E_FAIL);
    // "../evil" taken from the top of the stick would land here, one level above it.
    EXPECT_FALSE(Exists(Linux("evil")));

    // Deleted for good after the question, with the name it had.
    QString question;
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> old = BinItemMenu(trash + "/alt.txt");
    EXPECT_TRUE(WithDialog<QMessageBox>([&] { hr = Invoke(old.Get(), "delete", 0); },
                                        [&](QMessageBox *box) {
                                            question = box->text();
                                            box->button(QMessageBox::Yes)->click();
                                        }));
    // The question shows the file name and not the long form by which the menu was asked for.
    EXPECT_EQ(question, QStringLiteral("Möchten Sie „alt.txt“ wirklich endgültig löschen?"));
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(Exists(trash + "/files/alt.txt"));
    EXPECT_FALSE(Exists(trash + "/info/alt.txt.trashinfo"));
    EXPECT_EQ(Read(top + "/Briefe/alt.txt"), "neu");

    // Names that are no entry of a Trash of the user's get no menu.
    BinItemMenu(trash + "/..", E_INVALIDARG);
    BinItemMenu(top + "/Briefe/alt.txt", E_INVALIDARG);                   // a folder that is no Trash
    // The home Trash has the short form only. Accepting the long one too would give the same entry
    // two names.
    BinItemMenu(Temp.Home() + "/.local/share/Trash/evil", E_INVALIDARG);  // the home Trash in the long form

    // The stick is pulled while its entry is still shown: a clear message, nothing done.
    PutInTrash(trash, "spaet.txt", "spaet.txt", "2024-05-02T10:00:00");
    // An empty list leaves just the proc line in the table. The files of the stick stay where they
    // are, so what makes the entry unreachable is the missing mount and not a missing file.
    FakeMountTable(Temp.Root() + "/mounts", {});
    // Both functions are called directly, since the menu returns a code without the message. They
    // must give the same answer for a Trash that is gone.
    for (const TFileResult &result : {RestoreFromTrash(trash + "/spaet.txt"), DeleteFromTrash(trash + "/spaet.txt")}) {
        EXPECT_EQ(result.Code, HResultFromWin32(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(result.Message,
                  QStringLiteral("„spaet.txt“ ist nicht erreichbar: Der Papierkorb „C:\\stick\\.Trash-")
                      + QString::number(getuid())
                      + QStringLiteral("“ ist nicht mehr vorhanden. Ist der Datenträger noch eingebunden?"));
    }
    EXPECT_TRUE(Exists(trash + "/files/spaet.txt"));
    EXPECT_EQ(RestoreFromTrash(QStringLiteral("fehlt.txt")).Message,
              QStringLiteral("„fehlt.txt“ ist nicht im Papierkorb."));

    // Emptying the Recycle Bin empties every Trash it shows.
    FakeMountTable(Temp.Root() + "/mounts", {top + " vfat"});
    File("work/c.txt");
    ASSERT_EQ(Invoke(Windows("work/c.txt"), "delete"), S_OK);
    ASSERT_EQ(Invoke(MenuOf(RecycleBin).Get(), "empty"), S_OK);
    EXPECT_TRUE(TrashNames().isEmpty());
    EXPECT_TRUE(QDir(trash + "/files").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The records must go along with the files, or they would describe entries that no longer
    // exist.
    EXPECT_TRUE(QDir(trash + "/info").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(ContextMenuTest, RenameAndPropertiesWithoutTheirHandlersFailCleanly)
{
    File("work/a.txt");
    // Nothing handles these commands yet, and the menu offers them all the same, so calling them
    // has to give a clear code and leave the file alone.
    EXPECT_EQ(Invoke(Windows("work/a.txt"), "rename"), E_NOTIMPL);
    EXPECT_TRUE(Exists(Linux("work/a.txt")));
    EXPECT_EQ(Invoke(Windows("work/a.txt"), "properties"), E_NOTIMPL);
    QStringList shown;
    // The handler holds a reference to the local list shown, so the previous one must be put back
    // before the test ends.
    const TShellPropertiesHandler before = SetShellPropertiesHandler([&](HWND, const QString &item) {
        shown << item;
        return S_OK;
    });
    EXPECT_EQ(Invoke(Windows("work/a.txt"), "properties"), S_OK);
    EXPECT_EQ(Invoke(QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"), "properties"), S_OK);
    SetShellPropertiesHandler(before);
    // The handler gets the item's parsing name: a Windows path for a file, the "::{...}" form for
    // an item without a path.
    EXPECT_EQ(shown, (QStringList{Windows("work/a.txt"), QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}")}));
}

TEST_F(ContextMenuTest, OpenStartsTheItemAndOpenWithListsTheDesktopsApplications)
{
    File("work/notes.txt", "text\n");
    Temp.MakeFile("home/user/.local/share/applications/veltrane-testeditor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Testeditor\nExec=/bin/true %F\nMimeType=text/plain;\n");
    // The index that installing a desktop file brings up to date.
    Temp.MakeFile("home/user/.local/share/applications/mimeinfo.cache",
                  "[MIME Cache]\ntext/plain=veltrane-testeditor.desktop;\n");
    QStringList launched;
    // From here on nothing is really started: both functions record what they were asked to do and
    // report success. The old ones are put back at the end of the test.
    const TLauncher oldLauncher = SetShellLauncher([&](const TLaunchRequest &request) {
        launched << request.Target;
        return true;
    });
    QStringList started;
    const TAppStarter oldStarter = SetAppStarter([&](const QString &app, const QStringList &items) {
        started << app + ':' + items.join(',');
        return true;
    });
    ComPtr<IContextMenu2> menu = MenuOf<IContextMenu2>(Windows("work/notes.txt"));
    ASSERT_TRUE(menu);
    // The command works by its verb before QueryContextMenu has been called on the object.
    EXPECT_EQ(Invoke(menu.Get(), "open"), S_OK);
    // The launcher is given the path on disk, while the starter of a chosen application further
    // down is given the Windows path.
    EXPECT_EQ(launched, QStringList{Linux("work/notes.txt")});

    // Owned by a smart pointer, so that a failed ASSERT, which returns at once, still destroys the
    // menu.
    const std::unique_ptr<TPopupMenu, BOOL (*)(HMENU)> owner(CreatePopupMenu(), DestroyMenu);
    HMENU popup = owner.get();
    ASSERT_TRUE(SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE)));
    HMENU openWith = GetSubMenu(popup, 1);
    ASSERT_TRUE(openWith);
    EXPECT_EQ(GetMenuItemCount(openWith), 0) << "filled only when it opens";
    // Stands in for the message a window sends when a sub-menu opens. It carries the sub-menu's
    // handle and its position 1, the second entry of the menu.
    EXPECT_EQ(menu->HandleMenuMsg(WM_INITMENUPOPUP, WPARAM(openWith), 1), S_OK);
    int found = -1;
    UINT id = 0;
    // Searched by caption, since the list may also hold applications of the machine running the
    // test and the position is not known.
    for (int i = 0; i < GetMenuItemCount(openWith); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_STRING | MIIM_ID;
        GetMenuItemInfoW(openWith, UINT(i), TRUE, &info);
        if (info.dwTypeData == QLatin1String("Testeditor")) {
            found = i;
            id = info.wID;
        }
    }
    ASSERT_GE(found, 0) << Captions(openWith).toStdString();
    // A second opening does not add the entries again.
    const int count = GetMenuItemCount(openWith);
    menu->HandleMenuMsg(WM_INITMENUPOPUP, WPARAM(openWith), 1);
    EXPECT_EQ(GetMenuItemCount(openWith), count);
    char verb[32];
    // The menu was filled with 1 as its first ID, so the offset is id - 1. An application has an
    // ID but no verb and can be started by offset alone.
    EXPECT_EQ(menu->GetCommandString(id - 1, GCS_VERBA, nullptr, verb, sizeof verb), E_INVALIDARG) << "no verb";
    CMINVOKECOMMANDINFO info;
    info.cbSize = CMINVOKECOMMANDINFO_SIZE;
    info.lpVerb = MAKEINTRESOURCEA(id - 1);
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    EXPECT_EQ(started, QStringList{QStringLiteral("veltrane-testeditor.desktop:") + Windows("work/notes.txt")});
    SetAppStarter(oldStarter);
    SetShellLauncher(oldLauncher);
}

// Without a loadable GIO the menu says why "Öffnen mit" is empty and deleting says
// why the Trash cannot be reached; nothing is moved.
TEST_F(ContextMenuTest, WithoutGioOpenWithAndDeleteSayWhy)
{
    // Each row: a library to open and the start of what the user is told.
    const struct {
        const char *Library;
        const char *Error;
    } rows[] = {
        {"libveltrane-no-such-gio.so.0", "Die Bibliothek „libveltrane-no-such-gio.so.0“ kann nicht geladen werden ("},
        {"libglib-2.0.so.0", "Der Bibliothek „libglib-2.0.so.0“ fehlt die Funktion „g_object_unref“."},  // not GIO
    };
    // Shows that the real library loads here, so the failures below come from the replaced one and
    // not from the machine.
    const TGioLibrary real("libgio-2.0.so.0");
    ASSERT_TRUE(real.Functions()) << real.Error().toStdString();
    EXPECT_TRUE(real.Error().isEmpty());

    File("work/notes.txt", "text\n");
    const QString item = Windows("work/notes.txt");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Library);
        const TGioLibrary broken(row.Library);
        EXPECT_FALSE(broken.Functions());
        EXPECT_TRUE(broken.Error().startsWith(QString::fromUtf8(row.Error))) << broken.Error().toStdString();
        // A plain pointer to a local object is handed over. The guard is declared after broken and
        // so runs before it is destroyed, which leaves no dangling pointer, even when an ASSERT
        // returns early.
        SetGioLibrary(&broken);
        const auto restore = qScopeGuard([] { SetGioLibrary(nullptr); });

        ComPtr<IContextMenu2> menu = MenuOf<IContextMenu2>(item);
        ASSERT_TRUE(menu);
        const std::unique_ptr<TPopupMenu, BOOL (*)(HMENU)> owner(CreatePopupMenu(), DestroyMenu);
        ASSERT_TRUE(SUCCEEDED(menu->QueryContextMenu(owner.get(), 0, 1, 0x7FFF, CMF_EXPLORE)));
        HMENU openWith = GetSubMenu(owner.get(), 1);
        ASSERT_TRUE(openWith);
        EXPECT_EQ(menu->HandleMenuMsg(WM_INITMENUPOPUP, WPARAM(openWith), 1), S_OK);
        // The sub-menu holds one greyed entry with the reason, so the user does not face an empty
        // list.
        EXPECT_EQ(Captions(openWith), "~Anwendungsliste nicht verfügbar: " + broken.Error());

        // Called directly as well, because the menu command run without dialogs returns the code
        // but not the text.
        const TFileResult trashed = MoveToTrash(item);
        EXPECT_EQ(trashed.Code, E_UNEXPECTED);
        EXPECT_EQ(trashed.Message, QStringLiteral("„%1“ kann nicht in den Papierkorb verschoben werden: Der Papierkorb "
                                                  "ist nicht erreichbar. %2")
                                       .arg(item, broken.Error()));
        EXPECT_EQ(Invoke(menu.Get(), "delete"), E_UNEXPECTED);
        EXPECT_TRUE(Exists(Linux("work/notes.txt")));
    }
}

TEST_F(ContextMenuTest, ClipboardSpeaksTheFileManagersFormats)
{
    File("work/ä b.txt");
    File("work/c.txt");
    const QString a = Windows("work/ä b.txt"), c = Windows("work/c.txt");
    // The expected address is spelled out for the name: "ä" is two bytes in UTF-8, which become
    // "%C3%A4", and the space becomes "%20".
    const QByteArray uriA = "file://" + QFile::encodeName(Linux("work/")).toPercentEncoding("/") + "%C3%A4%20b.txt";
    const QByteArray uriC = "file://" + QFile::encodeName(Linux("work/c.txt")).toPercentEncoding("/");
    SetClipboardFiles({a, c}, true);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The endings differ by format: the address list closes each line with CR LF, while the form
    // of the GNOME file managers has the verb on its first line, single line feeds and none at the
    // end.
    EXPECT_EQ(data->data("text/uri-list"), uriA + "\r\n" + uriC + "\r\n");
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "cut\n" + uriA + '\n' + uriC);
    EXPECT_EQ(data->data("application/x-kde-cutselection"), "1");
    EXPECT_EQ(data->text(), a + '\n' + c);

    // What other programs put there: each row a clipboard content and what paste takes.
    const struct {
        const char *Format;
        QByteArray Data;
        QStringList Paths;
        bool Cut;
    } rows[] = {
        {"x-special/gnome-copied-files", "copy\n" + uriC, {c}, false},
        {"x-special/gnome-copied-files", "cut\n" + uriA + "\n", {a}, true},
        {"text/uri-list", "# comment\r\n" + uriC + "\r\n", {c}, false},
        {"text/uri-list", "http://example.org/x\r\n", {}, false},         // no file
        {"text/uri-list", "file://otherhost/etc/passwd\r\n", {}, false},  // another machine's file
        {"text/plain", c.toUtf8(), {c}, false},
        {"text/plain", "hello world", {}, false},                      // just text
        {"text/plain", c.toUtf8() + "\nC:\\no\\such.txt", {}, false},  // not all of it names files
    };
    for (const auto &row : rows) {
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(row.Format), row.Data);
        if (QByteArray(row.Format) == "text/uri-list" && row.Cut)
            mime->setData("application/x-kde-cutselection", "1");
        // The clipboard takes ownership of the data object, which is why it is made with new and
        // not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        const TClipboardFiles files = ClipboardFiles();
        EXPECT_EQ(files.Paths, row.Paths) << row.Data.toStdString();
        EXPECT_EQ(files.Cut, row.Cut) << row.Data.toStdString();
    }
    // Paste in a folder is greyed exactly when the clipboard holds no files.
    Temp.MakeDir("dir");
    // One menu object is asked twice. The state of "Einfügen" is found when the menu is built, so
    // it follows the clipboard and not the moment the object was made.
    ComPtr<IContextMenu> folder = MenuOf(Windows("dir"));
    EXPECT_TRUE(Captions(folder.Get()).contains(QStringLiteral("|~E&infügen|")));
    SetClipboardFiles({c}, false);
    EXPECT_TRUE(Captions(folder.Get()).contains(QStringLiteral("|E&infügen|")));
}

TEST_F(ContextMenuTest, AThousandMenusLeaveNothingBehind)
{
    File("work/a.txt");
    Temp.MakeDir("work/dir");
    TIDListPtr pidl;
    ComPtr<IShellFolder> folder = ParentOf(Windows("work/a.txt"), pidl);
    ASSERT_TRUE(folder);
    // Taken after the folder and the ID list exist, so the loop has to return to exactly this
    // level. The check of the fixture alone would not tell which step leaked.
    const long blocks = LiveMallocBlocks(), objects = LiveComObjects(), menus = LivePopupMenus();
    for (int i = 0; i < 1000; ++i) {
        PCUITEMID_CHILD child = ILFindLastID(pidl.get());
        ComPtr<IContextMenu2> menu;
        ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu2, nullptr, menu.PutVoid()), S_OK);
        HMENU popup = CreatePopupMenu();
        ASSERT_TRUE(SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME)));
        // Opens the "Öffnen mit" sub-menu each time, so that the entries and what is kept for them
        // are part of the count too.
        menu->HandleMenuMsg(WM_INITMENUPOPUP, WPARAM(GetSubMenu(popup, 1)), 1);
        char verb[32];
        menu->GetCommandString(0, GCS_VERBA, nullptr, verb, sizeof verb);
        DestroyMenu(popup);
    }
    EXPECT_EQ(LiveMallocBlocks(), blocks);
    EXPECT_EQ(LiveComObjects(), objects);
    EXPECT_EQ(LivePopupMenus(), menus);
}

TEST_F(ContextMenuTest, GetUIObjectOfRefusesWhatNoMenuServes)
{
    File("work/a.txt");
    TIDListPtr pidl;
    ComPtr<IShellFolder> folder = ParentOf(Windows("work/a.txt"), pidl);
    ASSERT_TRUE(folder);
    PCUITEMID_CHILD child = ILFindLastID(pidl.get());
    // Starts as a value that is not null, so that the check below can see the pointer being
    // cleared on failure. A caller that ignored the result would otherwise release garbage.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 0, &child, IID_IContextMenu, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &child, IID_IShellFolder, nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, nullptr), E_POINTER);
}

}  // namespace

namespace {

// Runs a gio command on a D-Bus session of its own (the Trash listing needs the
// desktop's file-system daemon); its output, or nullopt when it failed.
std::optional<QByteArray> RunGio(const TTempHome &temp, const QStringList &arguments)
{
    // A runtime folder of its own keeps the sockets of this session apart from those of the user's
    // desktop. It is limited to the owner, as is required of XDG_RUNTIME_DIR.
    const QString runtime = temp.Root() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess gio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    gio.setProcessEnvironment(environment);
    // dbus-run-session starts a new bus, runs the command on it and ends the bus with the command,
    // so no daemon is shared between two calls. What the calls have in common is the Trash on
    // disk.
    gio.start(QStringLiteral("dbus-run-session"), QStringList{QStringLiteral("--"), QStringLiteral("gio")} + arguments);
    // A timeout after 60 seconds, a crash and a nonzero exit code all give nullopt, and callers
    // assert on it before they use the output.
    if (!gio.waitForFinished(60000) || gio.exitStatus() != QProcess::NormalExit || gio.exitCode() != 0)
        return std::nullopt;
    return gio.readAllStandardOutput();
}

TEST_F(ContextMenuTest, OtherFileManagersSeeAndRestoreWhatDeleteTrashed)
{
    for (const char *tool : {"gio", "dbus-run-session"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.gtk.vfs.Daemon.service")))
        GTEST_SKIP() << "gvfs is not installed";
    File("work/Brief 1.txt", "brief");
    ASSERT_EQ(Invoke(Windows("work/Brief 1.txt"), "delete"), S_OK);
    const std::optional<QByteArray> list = RunGio(Temp, {QStringLiteral("trash"), QStringLiteral("--list")});
    ASSERT_TRUE(list);
    // Each line of the listing holds the address in the Trash, a tab and the original path. The
    // address is percent-encoded, the path is not.
    EXPECT_EQ(*list, "trash:///Brief%201.txt\t" + QFile::encodeName(Linux("work/Brief 1.txt")) + '\n');
    ASSERT_TRUE(
        RunGio(Temp, {QStringLiteral("trash"), QStringLiteral("--restore"), QStringLiteral("trash:///Brief%201.txt")}));
    // This is the way back through another program: it finds the file by the record that our
    // delete wrote.
    EXPECT_EQ(Read(Linux("work/Brief 1.txt")), "brief");
    EXPECT_TRUE(TrashNames().isEmpty());
}

// A file that gio moved to the Trash of another file system (an ext2 image mounted
// through a loop device; tmpfs will not do, GLib keeps no Trash there) shows in the
// Recycle Bin, and our "Wiederherstellen" puts it back for gio too.
TEST_F(ContextMenuTest, WhatGioTrashedOnAnotherFileSystemComesBackFromTheRecycleBin)
{
    for (const char *tool : {"gio", "dbus-run-session", "mount", "umount"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext2"), {"/usr/sbin", "/sbin"});
    if (mkfs.isEmpty())
        GTEST_SKIP() << "mkfs.ext2 (e2fsprogs) is not installed";
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.gtk.vfs.Daemon.service")))
        GTEST_SKIP() << "gvfs is not installed";
    if (getuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    // The mount stays in a namespace of this case's own process (CTest runs each case
    // apart): other tests, gio runs and file managers never see it, and it goes away
    // with the process whatever happens.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
    // The image lies outside "stick", the folder it gets mounted on, where it would be hidden by
    // its own mount.
    const QString image = Linux("stick.img");
    {
        QFile file(image);
        // 8 << 20 is 8 MiB. The surrounding block closes the file before mkfs works on it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(8 << 20));
    }
    // -F is needed because the image is a regular file and not a block device, which mkfs would
    // otherwise question.
    ASSERT_EQ(QProcess::execute(mkfs, {"-q", "-F", image}), 0);
    const QString top = Temp.MakeDir("stick");
    if (QProcess::execute(QStringLiteral("mount"), {"-o", "loop", image, top}) != 0)
        GTEST_SKIP() << "no loop device can be mounted here";
    // Runs when the test function is left in whatever way, before the fixture removes its
    // temporary folder, so the folder is no longer in use by then.
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {top}); });

    File("stick/Ablage/Brief 2.txt", "brief");
    const QByteArray original = QFile::encodeName(top + "/Ablage/Brief 2.txt");
    ASSERT_TRUE(RunGio(Temp, {QStringLiteral("trash"), top + "/Ablage/Brief 2.txt"}));
    const std::optional<QByteArray> listed = RunGio(Temp, {QStringLiteral("trash"), QStringLiteral("--list")});
    ASSERT_TRUE(listed);
    // The tab before the path and the line end after it make this match a whole field and not a
    // part of a longer path.
    ASSERT_TRUE(listed->contains('\t' + original + '\n')) << listed->toStdString();

    // Our Recycle Bin shows it under the name it had, from the stick's Trash.
    const QString trash = top + "/.Trash-" + QString::number(getuid());
    TIDListPtr binID;
    ComPtr<IShellFolder> desktop = ParentOf(RecycleBin, binID);
    ComPtr<IShellFolder> bin;
    ASSERT_EQ(desktop->BindToObject(binID.get(), nullptr, IID_IShellFolder, bin.PutVoid()), S_OK);
    QStringList shown;
    ComPtr<IEnumIDList> items;
    ASSERT_EQ(bin->EnumObjects(nullptr, SHCONTF_NONFOLDERS, items.Put()), S_OK);
    PITEMID_CHILD child = nullptr;
    // Each ID list handed out belongs to the caller and is freed once its two names are read.
    // Otherwise the leak check of the fixture would fail.
    while (items->Next(1, &child, nullptr) == S_OK) {
        shown << DisplayName(bin.Get(), child, SHGDN_INFOLDER) + " = "
                     + DisplayName(bin.Get(), child, SHGDN_INFOLDER | SHGDN_FORPARSING);
        ILFree(child);
    }
    // The parsing name has the form that BinItemMenu takes for an entry of a mount's Trash, so
    // what is listed can be passed straight on.
    EXPECT_EQ(shown, QStringList{"Brief 2.txt = " + trash + "/Brief 2.txt"});

    ASSERT_EQ(Invoke(BinItemMenu(trash + "/Brief 2.txt").Get(), "undelete"), S_OK);
    EXPECT_EQ(Read(top + "/Ablage/Brief 2.txt"), "brief");
    const std::optional<QByteArray> after = RunGio(Temp, {QStringLiteral("trash"), QStringLiteral("--list")});
    ASSERT_TRUE(after);
    // gio must no longer list the file. A record left behind by the restore could still show up
    // here as an entry.
    EXPECT_FALSE(after->contains(original)) << after->toStdString();
}

}  // namespace
