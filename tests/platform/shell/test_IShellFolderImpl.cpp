// Special folders and the folder objects: parsing, enumeration, names, attributes,
// order, binding and renaming, in a temporary home with C: -> its root.

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "ShellTestSupport.h"
#include "platform/shell/FolderShared.h"
#include "platform/shell/LookScope.h"
#include "platform/shell/ShellItems.h"

namespace {

// Parsing name of the Computer folder. It is used alone, as the prefix of a drive path, and as the
// name expected back from the desktop folder.
const QString ComputerParsing = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");

// Uses EXPECT, since the ASSERT macros return without a value and so do not compile in a function
// that returns one. After a failure the caller may therefore hold a null pointer.
ComPtr<IShellFolder> Desktop()
{
    ComPtr<IShellFolder> desktop;
    EXPECT_EQ(SHGetDesktopFolder(desktop.Put()), S_OK);
    return desktop;
}

// Hands the result code back unchecked, so the tests can use it for refused input as well. On
// success the folder must have consumed the whole text. The optional attributes work both ways:
// the caller passes the bits it asks about and gets back those that hold.
HRESULT Parse(IShellFolder *folder, const QString &text, TIDListPtr &out, ULONG *attributes = nullptr)
{
    ULONG eaten = 0;
    const HRESULT hr = folder->ParseDisplayName(nullptr, nullptr, text, &eaten, IDListOut(out), attributes);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(eaten, ULONG(text.size()));
    }
    return hr;
}

// Opens a folder by its path in two steps: the desktop parses the text into an absolute list, then
// binds to that list. The list has several items, so a single call has to descend through Computer
// and the drive to the folder itself.
ComPtr<IShellFolder> Bind(const QString &path)
{
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr pidl;
    EXPECT_EQ(Parse(desktop.Get(), path, pidl), S_OK) << path.toStdString();
    ComPtr<IShellFolder> folder;
    EXPECT_EQ(desktop->BindToObject(pidl.get(), nullptr, IID_IShellFolder, folder.PutVoid()), S_OK);
    return folder;
}

// Drains an enumerator into a set, so the order in which a folder delivers its items plays no part
// in the comparisons. The flags decide which kinds of item appear.
std::set<QString> Names(IShellFolder *folder, SHCONTF flags)
{
    std::set<QString> names;
    ComPtr<IEnumIDList> items;
    EXPECT_EQ(folder->EnumObjects(nullptr, flags, items.Put()), S_OK);
    // The check above does not stop the function, so a missing enumerator has to be caught before
    // the loop uses it.
    if (!items)
        return names;
    PITEMID_CHILD child = nullptr;
    while (items->Next(1, &child, nullptr) == S_OK) {
        names.insert(DisplayName(folder, child, SHGDN_INFOLDER));
        // The enumerator passes ownership of each child to the caller, so it is freed once its
        // name has been taken.
        ILFree(child);
    }
    return names;
}

std::set<QString> Set(std::initializer_list<const char *> names)
{
    std::set<QString> set;
    for (const char *name : names)
        set.insert(QString::fromUtf8(name));
    return set;
}

SFGAOF Attributes(IShellFolder *folder, const QString &name, SFGAOF mask)
{
    TIDListPtr child;
    EXPECT_EQ(Parse(folder, name, child), S_OK) << name.toStdString();
    PCUITEMID_CHILD item = child.get();
    // The variable carries the question in and the answer out: it starts as the mask, and the
    // folder clears the bits that do not hold for the item.
    SFGAOF attributes = mask;
    folder->GetAttributesOf(1, &item, &attributes);
    return attributes;
}

}  // namespace

class SpecialFolders : public ShellTest {};

TEST_F(SpecialFolders, FileSystemFoldersFollowTheXdgDirectories)
{
    const struct {
        int Csidl;
        const char *Path;
    } cases[] = {
        {CSIDL_PERSONAL, "C:\\home\\user\\Dokumente"},  // user-dirs.dirs, $HOME expanded
        {CSIDL_DESKTOPDIRECTORY, "C:\\home\\user\\Desktop"},
        {CSIDL_TEMPLATES, "C:\\home\\user\\Vorlagen"},
        {CSIDL_APPDATA, "C:\\home\\user\\.config"},  // XDG_CONFIG_HOME
        {CSIDL_STARTUP | CSIDL_FLAG_CREATE, "C:\\home\\user\\.config\\autostart"},
        {CSIDL_FONTS | CSIDL_FLAG_CREATE, "C:\\home\\user\\.local\\share\\fonts"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpecialFolderPath(c.Csidl), QString::fromUtf8(c.Path)) << c.Csidl;
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), QStringLiteral("Z:\\opt"));  // Z: is /
}

// Asked by every node of a tree level, the desktop's place is read once within a scope,
// and a changed setting shows in the next one and outside any.
TEST_F(SpecialFolders, TheDesktopFollowsItsSettingFromOneScopeToTheNext)
{
    // Creates the directory and then overwrites user-dirs.dirs with a single line, which drops the
    // other settings in it. The file object is destroyed when the lambda returns, and that flushes
    // the line to disk before the next lookup reads it.
    auto moveDesktop = [this](const char *folder) {
        QDir().mkpath(Temp.Home() + '/' + folder);
        QFile dirs(Temp.Home() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(QByteArray("XDG_DESKTOP_DIR=\"$HOME/") + folder + "\"\n");
    };
    EXPECT_EQ(shellns::DesktopDirectory(), QStringLiteral("C:\\home\\user\\Desktop"));
    {
        const shellns::TLookScope oneLook;
        // This first question within the scope fixes the answer. After the move below, the same
        // question still gives Desktop although the file already names Schreibtisch.
        EXPECT_EQ(shellns::DesktopDirectory(), QStringLiteral("C:\\home\\user\\Desktop"));
        moveDesktop("Schreibtisch");
        EXPECT_EQ(shellns::DesktopDirectory(), QStringLiteral("C:\\home\\user\\Desktop"));
    }
    // The scope has ended with the closing brace, so the setting is read afresh and the move
    // becomes visible.
    EXPECT_EQ(shellns::DesktopDirectory(), QStringLiteral("C:\\home\\user\\Schreibtisch"));
    const shellns::TLookScope next;
    // Here the move comes after the scope opens but before anything is asked in it. The new folder
    // is expected, so the value must be read at the first question and not when the scope is
    // constructed.
    moveDesktop("Arbeitsfläche");
    EXPECT_EQ(shellns::DesktopDirectory(), QStringLiteral("C:\\home\\user\\Arbeitsfläche"));
}

TEST_F(SpecialFolders, VirtualAndMissingFolders)
{
    TIDListPtr desktop, computer;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, IDListOut(desktop)), S_OK);
    // The desktop is the root of the namespace, so its absolute list has no items and consists of
    // the two-byte terminator.
    EXPECT_EQ(ILGetSize(desktop.get()), 2u);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    EXPECT_EQ(shellitem::ReadFirstItem(computer.get())->Clsid, CLSID_MyComputer);
    // Computer has a list but no place in the file system. PathOf reports that with a marker text,
    // while SpecialFolderPath below answers with an empty string.
    EXPECT_EQ(PathOf(computer.get()), QStringLiteral("<no path>"));
    EXPECT_EQ(SpecialFolderPath(CSIDL_BITBUCKET), QString());

    // None of these folders has a location here. Failure codes are negative HRESULTs, so the
    // comparison with 0 accepts any of them, and the output must stay null.
    for (int csidl : {CSIDL_FAVORITES, CSIDL_RECENT, CSIDL_SENDTO, CSIDL_PRINTHOOD, CSIDL_COMMON_DESKTOPDIRECTORY}) {
        TIDListPtr none;
        EXPECT_LT(SHGetSpecialFolderLocation(nullptr, csidl, IDListOut(none)), 0) << csidl;
        EXPECT_FALSE(none);
    }
    // A folder that does not exist, unless asked to create it.
    TIDListPtr fonts;
    EXPECT_LT(SHGetSpecialFolderLocation(nullptr, CSIDL_FONTS, IDListOut(fonts)), 0);
}

TEST_F(SpecialFolders, FallbacksAndFoldersNoDriveCovers)
{
    // Without the settings file, the documents folder falls back to Documents in the home
    // directory. It is created first because a missing folder has no location.
    QFile::remove(Temp.Home() + "/.config/user-dirs.dirs");
    QDir().mkpath(Temp.Home() + "/Documents");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL), QStringLiteral("C:\\home\\user\\Documents"));

    // Without Z:, /usr lies outside every drive: no file-system location.
    QFile::remove(Temp.DosDevices() + "/z:");
    QFile dirs(Temp.Home() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"/usr\"\n");
    // The file object stays in scope until the end of the test, so it is closed by hand. Otherwise
    // the line could still sit in its buffer when the lookup reads the file.
    dirs.close();
    TIDListPtr none;
    EXPECT_LT(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, IDListOut(none)), 0);
    // /opt was reachable only as Z:\opt. With that drive gone no drive covers it, and the path
    // comes back empty.
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), QString());
}

class ShellFolders : public ShellTest {
protected:
    // Builds C:\data so that each entry serves a rule tested below: 10 and 2 for number order,
    // leading dots for hidden entries, .lnk for links, a folder holding only a file, and an empty
    // folder. The base class sets up first, because the files are made in its temporary tree.
    void SetUp() override
    {
        ShellTest::SetUp();
        Temp.MakeFile("data/Datei 10.txt", "x");
        // The size is relied on later: 2048 appears as the size stored in the item and as "2 KB"
        // in the size column.
        Temp.MakeFile("data/Datei 2.txt", QByteArray(2048, 'y'));
        Temp.MakeFile("data/.versteckt", "z");
        Temp.MakeFile("data/Verknüpfung.lnk", "L");
        Temp.MakeFile("data/Ordner/innen.txt");
        Temp.MakeDir("data/.geheim");
        Temp.MakeDir("data/leer");
    }
};

TEST_F(ShellFolders, ParseExistingMissingVirtualAndUncPaths)
{
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr pidl;
    // Three bits are asked about, but a directory is no stream, so only the folder and file-system
    // bits may come back.
    ULONG attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_STREAM;
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("c:/DATA/ordner"), pidl, &attributes), S_OK);
    EXPECT_EQ(ILGetCount(pidl.get()), 4u);                              // Computer, C:, data, Ordner
    EXPECT_EQ(PathOf(pidl.get()), QStringLiteral("C:\\data\\Ordner"));  // the spelling on disk
    EXPECT_EQ(attributes, SFGAOF(SFGAO_FOLDER | SFGAO_FILESYSTEM));

    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\fehlt.txt"), pidl),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));
    // The variable still held the list from the successful parse above, so this also shows that a
    // failed parse leaves no old result behind.
    EXPECT_FALSE(pidl);
    // The path continues below a regular file. That counts as not found, the same as a missing
    // name or a drive that is not mapped.
    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\Datei 2.txt\\drin"), pidl),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("Q:\\"), pidl), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    // Text that is no absolute path at all is an invalid argument. The not-found error is kept for
    // well-formed paths that lead nowhere.
    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("relativ\\pfad"), pidl), E_INVALIDARG);
    EXPECT_EQ(Parse(desktop.Get(), QString(), pidl), E_INVALIDARG);

    ASSERT_EQ(Parse(desktop.Get(), ComputerParsing, pidl), S_OK);
    EXPECT_EQ(ILGetCount(pidl.get()), 1u);
    EXPECT_EQ(shellitem::ReadFirstItem(pidl.get())->SortIndex, 0x50);
    ASSERT_EQ(Parse(desktop.Get(), ComputerParsing + QStringLiteral("\\C:\\"), pidl), S_OK);
    EXPECT_EQ(PathOf(pidl.get()), QStringLiteral("C:\\"));
    // The syntax is right but no folder has this class id, so the answer is an invalid argument
    // rather than a missing file.
    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("::{00000000-0000-0000-0000-000000000001}"), pidl), E_INVALIDARG);

    // \\srv\share is a CIFS mount of the mount table.
    const QString mountPoint = Temp.MakeDir("mnt/share");
    Temp.MakeFile("mnt/share/bericht.txt");
    // One line in mount-table form: source, mount point, type, options. The source //srv/share is
    // what the parser must match with \\srv\share, and the mount point is where it finds
    // bericht.txt. The variable set below directs the lookup to this table.
    const QString mounts = Temp.MakeFile("mounts", ("//srv/share " + mountPoint + " cifs rw 0 0\n").toUtf8());
    qputenv("VELTRANE_MOUNTS", mounts.toUtf8());
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("\\\\srv\\share\\bericht.txt"), pidl), S_OK);
    EXPECT_EQ(ILGetCount(pidl.get()), 4u);  // Network, server, share, file
    EXPECT_EQ(shellitem::ReadFirstItem(pidl.get())->Clsid, CLSID_NetworkPlaces);
    EXPECT_EQ(PathOf(pidl.get()), QStringLiteral("\\\\srv\\share\\bericht.txt"));
    EXPECT_EQ(DisplayName(desktop.Get(), pidl.get(), SHGDN_FORPARSING), QStringLiteral("\\\\srv\\share\\bericht.txt"));
    // The table has no mount for this server, so the path is not found even though the share and
    // file names match.
    EXPECT_EQ(Parse(desktop.Get(), QStringLiteral("\\\\other\\share\\bericht.txt"), pidl),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellFolders, ListsForPathsThatDoNotExist)
{
    // Folders holds one flag for each item after the fixed prefix. C:\neu\tiefer\datei.txt becomes
    // Computer, C:, then folder, folder, file. With nothing on disk to ask, the last name counts
    // as a file unless a backslash follows it.
    struct {
        const char *Path;
        std::vector<bool> Folders;
        const char *Back;
    } cases[] = {
        {"C:\\neu\\tiefer\\datei.txt", {true, true, false}, "C:\\neu\\tiefer\\datei.txt"},
        {"C:\\neu\\ordner\\", {true, true}, "C:\\neu\\ordner"},           // trailing backslash: a folder
        {"c:/data/Datei 2.txt", {true, false}, "C:\\data\\Datei 2.txt"},  // exists: real data
        {"\\\\srv\\share\\x", {false}, "\\\\srv\\share\\x"},
    };
    for (const auto &c : cases) {
        TIDListPtr pidl(SHSimpleIDListFromPath(QString::fromUtf8(c.Path)));
        ASSERT_TRUE(pidl) << c.Path;
        // A leading backslash marks a network path, whose list starts with Network, server and
        // share. A drive path starts with Computer and the drive. So \\srv\share\x needs 3 + 1 = 4
        // items.
        const UINT prefix = c.Path[0] == '\\' ? 3 : 2;
        ASSERT_EQ(ILGetCount(pidl.get()), prefix + c.Folders.size()) << c.Path;
        // This pointer walks inside the list that pidl owns, so it is never freed and is valid
        // only while pidl lives. After the prefix it stands on the first item that Folders
        // describes.
        PCUIDLIST_RELATIVE p = pidl.get();
        for (UINT i = 0; i < prefix; ++i)
            p = ILGetNext(p);
        for (bool folder : c.Folders) {
            EXPECT_EQ(shellitem::ReadFirstItem(p)->IsFolder, folder) << c.Path;
            p = ILGetNext(p);
        }
        EXPECT_EQ(PathOf(pidl.get()), QString::fromUtf8(c.Back));
    }
    // For a path that exists, the item carries the file's real data, here its 2048 bytes.
    TIDListPtr existing(SHSimpleIDListFromPath(QStringLiteral("C:\\data\\Datei 2.txt")));
    EXPECT_EQ(shellitem::ReadFirstItem(ILFindLastID(existing.get()))->Size, 2048u);
    EXPECT_FALSE(TIDListPtr(SHSimpleIDListFromPath(QStringLiteral("nur\\relativ"))));
}

TEST_F(ShellFolders, EnumerationFollowsTheFlags)
{
    ComPtr<IShellFolder> data = Bind(QStringLiteral("C:\\data"));
    ASSERT_TRUE(data);
    // The two kind flags select folders and files independently, and hidden entries join only
    // within a selected kind. With no flags nothing is selected, yet the enumeration itself still
    // succeeds, as Names checks.
    const struct {
        SHCONTF Flags;
        std::set<QString> Names;
    } cases[] = {
        {SHCONTF_FOLDERS, Set({"Ordner", "leer"})},
        {SHCONTF_NONFOLDERS, Set({"Datei 10.txt", "Datei 2.txt", "Verknüpfung.lnk"})},
        {SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, Set({"Ordner", "leer", ".geheim"})},
        {SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
         Set({"Ordner", "leer", ".geheim", "Datei 10.txt", "Datei 2.txt", "Verknüpfung.lnk", ".versteckt"})},
        {0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Names(data.Get(), c.Flags), c.Names) << c.Flags;

    ComPtr<IShellFolder> desktop = Desktop();
    // The desktop shows five entries of its own together with the contents of its directory, so
    // this file must turn up among them.
    Temp.MakeFile("home/user/Desktop/notiz.txt");
    EXPECT_EQ(Names(desktop.Get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS),
              Set({"user", "Computer", "Netzwerk", "Papierkorb", "Systemsteuerung", "notiz.txt"}));

    TIDListPtr computerID;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computerID)), S_OK);
    ComPtr<IShellFolder> computer;
    ASSERT_EQ(desktop->BindToObject(computerID.get(), nullptr, IID_IShellFolder, computer.PutVoid()), S_OK);
    ComPtr<IEnumIDList> drives;
    ASSERT_EQ(computer->EnumObjects(nullptr, SHCONTF_FOLDERS, drives.Put()), S_OK);
    std::set<QString> parsing;
    PITEMID_CHILD child = nullptr;
    while (drives->Next(1, &child, nullptr) == S_OK) {
        // Drives are compared by parsing name, because their display name also carries a
        // descriptive label, as in "Lokaler Datenträger (C:)".
        parsing.insert(DisplayName(computer.Get(), child, SHGDN_FORPARSING));
        ILFree(child);
    }
    EXPECT_EQ(parsing, Set({"C:\\", "Z:\\"}));
}

TEST_F(ShellFolders, DisplayNamesInEveryForm)
{
    ComPtr<IShellFolder> desktop = Desktop();
    ComPtr<IShellFolder> data = Bind(QStringLiteral("C:\\data"));
    TIDListPtr file, computer, drive, full;
    ASSERT_EQ(Parse(data.Get(), QStringLiteral("Datei 2.txt"), file), S_OK);
    ASSERT_EQ(ILGetCount(file.get()), 1u);
    ASSERT_EQ(Parse(desktop.Get(), ComputerParsing, computer), S_OK);
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\Datei 2.txt"), full), S_OK);
    // Built by hand as a single item relative to Computer. It therefore has a meaning only for
    // computerFolder, not for the desktop.
    drive.reset(shellitem::MakeChildList(shellitem::MakeDriveItem('C')));
    ComPtr<IShellFolder> computerFolder;
    ASSERT_EQ(desktop->BindToObject(computer.get(), nullptr, IID_IShellFolder, computerFolder.PutVoid()), S_OK);

    // The rows borrow raw pointers from the smart pointers above, which must outlive the table.
    // For the file, SHGDN_FORPARSING alone gives the full path, and adding SHGDN_INFOLDER cuts it
    // down to the name.
    const struct {
        IShellFolder *Folder;
        PCUITEMID_CHILD Item;
        SHGDNF Flags;
        const char *Name;
    } cases[] = {
        {data.Get(), file.get(), SHGDN_NORMAL, "Datei 2.txt"},
        {data.Get(), file.get(), SHGDN_INFOLDER, "Datei 2.txt"},
        {data.Get(), file.get(), SHGDN_FORPARSING, "C:\\data\\Datei 2.txt"},
        {data.Get(), file.get(), SHGDN_FORPARSING | SHGDN_INFOLDER, "Datei 2.txt"},
        {data.Get(), file.get(), SHGDN_FORADDRESSBAR | SHGDN_FORPARSING, "C:\\data\\Datei 2.txt"},
        {data.Get(), file.get(), SHGDN_FOREDITING | SHGDN_INFOLDER, "Datei 2.txt"},
        {desktop.Get(), computer.get(), SHGDN_NORMAL, "Computer"},
        {desktop.Get(), computer.get(), SHGDN_INFOLDER, "Computer"},
        {desktop.Get(), computer.get(), SHGDN_FORPARSING, "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {computerFolder.Get(), drive.get(), SHGDN_INFOLDER, "Lokaler Datenträger (C:)"},
        {computerFolder.Get(), drive.get(), SHGDN_FORPARSING, "C:\\"},
        {desktop.Get(), full.get(), SHGDN_FORPARSING, "C:\\data\\Datei 2.txt"},  // a whole absolute list
        {desktop.Get(), full.get(), SHGDN_INFOLDER, "Datei 2.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayName(c.Folder, c.Item, c.Flags), QString::fromUtf8(c.Name)) << c.Name << " " << c.Flags;
    TIDListPtr empty;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, IDListOut(empty)), S_OK);
    // The empty list means the desktop itself. Its normal name is a label, while its parsing name
    // is the directory that holds its files.
    EXPECT_EQ(DisplayName(desktop.Get(), empty.get(), SHGDN_NORMAL), QStringLiteral("Desktop"));
    EXPECT_EQ(DisplayName(desktop.Get(), empty.get(), SHGDN_FORPARSING), QStringLiteral("C:\\home\\user\\Desktop"));
}

TEST_F(ShellFolders, AttributesComeFromTheFile)
{
    ComPtr<IShellFolder> data = Bind(QStringLiteral("C:\\data"));
    const QString readOnly = Temp.MakeFile("data/nurlesen.txt");
    ASSERT_EQ(chmod(readOnly.toUtf8().constData(), 0444), 0);
    // The expected values are compared for equality, so this mask matters twice: a bit listed here
    // but absent from a row must be clear, and a bit not listed, such as SFGAO_CANRENAME, cannot
    // disturb the result.
    const SFGAOF all = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK | SFGAO_READONLY | SFGAO_HIDDEN
                       | SFGAO_STREAM | SFGAO_FILESYSANCESTOR;
    // The .lnk file contains just the letter L, so its name and not its content makes it a link.
    // The hidden entries are those whose names start with a dot.
    const std::pair<const char *, SFGAOF> table[] = {
        {"Ordner", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR},  // holds only a file
        {"Datei 2.txt", SFGAO_FILESYSTEM | SFGAO_STREAM},
        {"Verknüpfung.lnk", SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_LINK},
        {"nurlesen.txt", SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_READONLY},
        {".versteckt", SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_HIDDEN},
        {".geheim", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HIDDEN},
    };
    for (const auto &[name, expected] : table)
        EXPECT_EQ(Attributes(data.Get(), QString::fromUtf8(name), all), expected) << name;
    ComPtr<IShellFolder> root = Bind(QStringLiteral("C:\\"));
    // Unlike Ordner, data contains directories, so the subfolder bit must be set here.
    EXPECT_EQ(Attributes(root.Get(), QStringLiteral("data"), SFGAO_HASSUBFOLDER | SFGAO_CANRENAME),
              SFGAOF(SFGAO_HASSUBFOLDER | SFGAO_CANRENAME));
    chmod(readOnly.toUtf8().constData(), 0644);
}

TEST_F(ShellFolders, NameOrderIgnoresCaseAndCountsNumbers)
{
    ComPtr<IShellFolder> data = Bind(QStringLiteral("C:\\data"));
    // Makes an item from a name alone. The order depends on the names, so no such file has to
    // exist. The caller owns the returned list.
    auto item = [](const char *name, bool folder = false) {
        return shellitem::MakeChildList(shellitem::MakeFileItem({QString::fromUtf8(name), folder}));
    };
    // Digit runs compare by value, so 2 comes before 10, and "datei 10" follows "Datei 9" whatever
    // the case. Names that tie under these rules fall back to the exact text: "Zebra" precedes
    // "zebra" because Z has the smaller character code.
    const struct {
        const char *A, *B;
        int Order;
    } cases[] = {
        {"Datei 2", "Datei 10", -1}, {"datei 10", "Datei 9", 1}, {"Datei 02", "Datei 2", -1},  // equal by value: the exact text decides
        {"apfel", "Birne", -1},      {"Zebra", "zebra", -1},     {"same", "same", 0},         {"a.txt", "a", 1},
    };
    for (const auto &c : cases) {
        TIDListPtr a(item(c.A)), b(item(c.B));
        const HRESULT hr = data->CompareIDs(0, a.get(), b.get());
        ASSERT_TRUE(SUCCEEDED(hr));
        // CompareIDs returns the order in the low 16 bits of a successful result. The cast
        // restores the sign: 0xFFFF becomes -1, whereas the whole value would read as a positive
        // number.
        const int order = static_cast<std::int16_t>(hr & 0xFFFF);
        EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.Order) << c.A << " vs " << c.B;
    }

    // Absolute lists from the desktop: the same item is 0, others are not.
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr one, again, other, computer, empty;
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\Ordner\\innen.txt"), one), S_OK);
    // Spelled in a different case, but parsing takes the spelling from the disk, so both lists
    // must compare as the same item.
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("c:\\DATA\\ordner\\INNEN.TXT"), again), S_OK);
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\Ordner"), other), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, IDListOut(empty)), S_OK);
    EXPECT_EQ(desktop->CompareIDs(0, one.get(), again.get()), 0);
    EXPECT_NE(desktop->CompareIDs(0, one.get(), other.get()), 0);
    EXPECT_NE(desktop->CompareIDs(0, empty.get(), computer.get()), 0);
    // Virtual folders come before the desktop's files.
    TIDListPtr desktopFile(item("aaa.txt"));
    // By name alone "aaa.txt" would come before "Computer", so -1 here can only come from the rule
    // that virtual folders go first.
    EXPECT_EQ(static_cast<std::int16_t>(desktop->CompareIDs(0, computer.get(), desktopFile.get()) & 0xFFFF), -1);
}

// Sort keys made once per name order every pair of names as the comparison itself:
// digit runs against digits, letters and the characters just below and above the
// digits, leading zeros, case, umlauts, ends of names; in both forms of the keys.
TEST(NameOrderKeys, OrderEveryPairAsTheNamesCompare)
{
    // Besides the near neighbours, the set holds the empty name and a digit run larger than a
    // signed 64-bit integer can hold, so digits cannot simply be converted to a number.
    const char *names[] = {"",
                           "a",
                           "A",
                           "a1",
                           "a01",
                           "a001",
                           "a1b",
                           "a10",
                           "a9",
                           "a/",
                           "a:",
                           "a0",
                           "a00",
                           "a 1",
                           "a.1",
                           "a1.txt",
                           "a1a",
                           "a12x",
                           "a123",
                           "Äpfel",
                           "äpfel",
                           "apfel",
                           "b",
                           "ß",
                           "ss",
                           "Datei 2.txt",
                           "Datei 10.txt",
                           "datei 010.txt",
                           "x99999999999999999999",
                           "x1",
                           "7",
                           "07",
                           "z\xF0\x9F\x98\x80",
                           "z\xEF\xBF\xBD"};
    int pairs = 0;
    for (const char *x : names) {
        // Both loops run over the full list, so each pair is tested in both directions and each
        // name against itself, where the result must be 0.
        for (const char *y : names) {
            const QString a = QString::fromUtf8(x), b = QString::fromUtf8(y);
            const int expected = shellns::CompareNames(a, b);
            const int got = shellns::CompareNameKeys(shellns::TNameOrderKey(a), shellns::TNameOrderKey(b));
            // Only the sign of a comparison has a meaning, so both results are reduced to -1, 0 or
            // 1 before they are compared.
            EXPECT_EQ(got < 0 ? -1 : (got > 0 ? 1 : 0), expected < 0 ? -1 : (expected > 0 ? 1 : 0)) << x << " vs " << y;
            // The keys' byte form: memcmp, the shorter first, the exact names last.
            std::vector<std::uint8_t> u, v;
            const std::size_t m = shellns::AppendNameOrderKeyBytes(a, u), n = shellns::AppendNameOrderKeyBytes(b, v);
            // For the empty name there may be nothing to compare, and the data pointer of an empty
            // vector can be null. memcmp is therefore skipped when the shorter length is 0.
            int bytes = std::min(m, n) ? std::memcmp(u.data(), v.data(), std::min(m, n)) : 0;
            // When the common bytes agree, the shorter key goes first. When the lengths agree too,
            // the exact names decide, so that different names never count as equal.
            if (bytes == 0)
                bytes = m != n ? (m < n ? -1 : 1) : a.compare(b);
            EXPECT_EQ(bytes < 0 ? -1 : (bytes > 0 ? 1 : 0), expected < 0 ? -1 : (expected > 0 ? 1 : 0))
                << x << " vs " << y << " (bytes)";
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, int(std::size(names) * std::size(names)));
}

TEST_F(ShellFolders, BindingAndRenaming)
{
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr file;
    ASSERT_EQ(Parse(desktop.Get(), QStringLiteral("C:\\data\\Datei 2.txt"), file), S_OK);
    ComPtr<IShellFolder> none;
    // A file has a list like any other item but is no folder, so binding to it fails and the
    // output stays null.
    EXPECT_LT(desktop->BindToObject(file.get(), nullptr, IID_IShellFolder, none.PutVoid()), 0);
    EXPECT_FALSE(none);

    ComPtr<IShellFolder> data = Bind(QStringLiteral("C:\\data"));
    EXPECT_TRUE(data.As<IShellFolder2>());
    EXPECT_TRUE(desktop.As<IShellFolder2>());  // the desktop has the columns of its files

    TIDListPtr child, renamed;
    ASSERT_EQ(Parse(data.Get(), QStringLiteral("Datei 10.txt"), child), S_OK);
    // Never over an existing entry, never with a name Windows forbids.
    EXPECT_EQ(data->SetNameOf(nullptr, child.get(), QStringLiteral("Datei 2.txt"), SHGDN_NORMAL, IDListOut(renamed)),
              HResultFromWin32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(data->SetNameOf(nullptr, child.get(), QStringLiteral("a/b"), SHGDN_NORMAL, IDListOut(renamed)),
              HResultFromWin32(ERROR_INVALID_NAME));
    EXPECT_TRUE(QFile::exists(Temp.Root() + "/data/Datei 2.txt"));
    ASSERT_EQ(data->SetNameOf(nullptr, child.get(), QStringLiteral("Neu.txt"), SHGDN_NORMAL, IDListOut(renamed)), S_OK);
    // The new name is read through the list that the rename returned. The child list still
    // describes the item under its old name.
    EXPECT_EQ(DisplayName(data.Get(), renamed.get(), SHGDN_FORPARSING), QStringLiteral("C:\\data\\Neu.txt"));
    EXPECT_TRUE(QFile::exists(Temp.Root() + "/data/Neu.txt"));
    // Checks the disk as well as the lists: the old name has to be gone, so the file was moved and
    // not copied.
    EXPECT_FALSE(QFile::exists(Temp.Root() + "/data/Datei 10.txt"));
}

TEST_F(ShellFolders, DetailColumnsOfFileSystemFolders)
{
    ComPtr<IShellFolder2> data = Bind(QStringLiteral("C:\\data")).As<IShellFolder2>();
    ASSERT_TRUE(data);
    QStringList captions;
    SHELLDETAILS details;
    // With a null item the call describes the column itself. The number of columns is not known in
    // advance, so the loop runs until the first index that is refused, and the caption list below
    // shows that this is index 5.
    for (UINT col = 0; data->GetDetailsOf(nullptr, col, &details) == S_OK; ++col) {
        captions << TakeStrRet(details.str);
        SHCOLSTATEF state = 0;
        ASSERT_EQ(data->GetDefaultColumnState(col, &state), S_OK);
        // The first four columns are shown by default. The fifth, at index 4, is available but
        // starts switched off.
        EXPECT_EQ((state & SHCOLSTATE_ONBYDEFAULT) != 0, col < 4) << col;
    }
    EXPECT_EQ(captions, QStringList({"Name", "Größe", "Typ", "Änderungsdatum", "Attribute"}));

    TIDListPtr file, folder;
    ASSERT_EQ(Parse(data.Get(), QStringLiteral("Datei 2.txt"), file), S_OK);
    ASSERT_EQ(Parse(data.Get(), QStringLiteral("Ordner"), folder), S_OK);
    // Returns a marker text on failure, so that a failed call can be told apart from a cell that
    // is rightly empty, such as the size of a folder.
    auto text = [&](PCUITEMID_CHILD pidl, UINT col) {
        SHELLDETAILS d;
        return data->GetDetailsOf(pidl, col, &d) == S_OK ? TakeStrRet(d.str) : QStringLiteral("<failed>");
    };
    // The file has 2048 bytes, and 2048 / 1024 gives 2 KB.
    EXPECT_EQ(text(file.get(), 1), QStringLiteral("2 KB"));
    EXPECT_EQ(text(file.get(), 2), QStringLiteral("TXT-Datei"));
    EXPECT_EQ(text(folder.get(), 1), QString());
    EXPECT_EQ(text(folder.get(), 2), QStringLiteral("Dateiordner"));
    // A column that is off by default still has to deliver its text when asked.
    EXPECT_EQ(text(file.get(), 4), QStringLiteral("A"));
}
