// The folders of the namespace beyond the file system: the desktop's order, Computer's
// drives, Network from a mount table, the Recycle Bin over a Trash the test builds,
// the root special folders, and the columns, order and renaming of file-system folders.

#include <cstdio>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "ShellTestSupport.h"
#include "platform/shell/IShellFolderImpl.h"
#include "platform/shell/LookScope.h"
#include "platform/shell/ShellImages.h"
#include "platform/kernel/FileStamp.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ShellItems.h"

namespace {

ComPtr<IShellFolder> Desktop()
{
    ComPtr<IShellFolder> desktop;
    EXPECT_EQ(SHGetDesktopFolder(desktop.Put()), S_OK);
    return desktop;
}

ComPtr<IShellFolder> BindList(PCIDLIST_ABSOLUTE pidl)
{
    ComPtr<IShellFolder> folder;
    EXPECT_EQ(Desktop()->BindToObject(pidl, nullptr, IID_IShellFolder, folder.PutVoid()), S_OK);
    return folder;
}

ComPtr<IShellFolder> BindPath(const QString &path)
{
    TIDListPtr pidl;
    ULONG eaten = 0;
    EXPECT_EQ(Desktop()->ParseDisplayName(nullptr, nullptr, path, &eaten, IDListOut(pidl), nullptr), S_OK)
        << path.toStdString();
    return pidl ? BindList(pidl.get()) : ComPtr<IShellFolder>();
}

ComPtr<IShellFolder> BindSpecial(int csidl)
{
    TIDListPtr pidl;
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, IDListOut(pidl)), S_OK);
    return BindList(pidl.get());
}

// Names of the items in enumeration order, and (optionally) the items themselves.
QStringList Enumerate(IShellFolder *folder, SHCONTF flags, SHGDNF form = SHGDN_INFOLDER)
{
    QStringList names;
    ComPtr<IEnumIDList> items;
    EXPECT_EQ(folder->EnumObjects(nullptr, flags, items.Put()), S_OK);
    PITEMID_CHILD child = nullptr;
    while (items && items->Next(1, &child, nullptr) == S_OK) {
        names << DisplayName(folder, child, form);
        ILFree(child);
    }
    return names;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

HRESULT ParseChild(IShellFolder *folder, const QString &name, TIDListPtr &out)
{
    ULONG eaten = 0;
    return folder->ParseDisplayName(nullptr, nullptr, name, &eaten, IDListOut(out), nullptr);
}

SFGAOF AttributesOf(IShellFolder *folder, PCUITEMID_CHILD item, SFGAOF mask)
{
    folder->GetAttributesOf(1, &item, &mask);
    return mask;
}

int Order(HRESULT hr)
{
    EXPECT_TRUE(SUCCEEDED(hr));
    const int order = static_cast<std::int16_t>(hr & 0xFFFF);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString Detail(IShellFolder2 *folder, PCUITEMID_CHILD item, UINT column)
{
    SHELLDETAILS details;
    return folder->GetDetailsOf(item, column, &details) == S_OK ? TakeStrRet(details.str) : QStringLiteral("<failed>");
}

// Captions of all columns and the on-by-default flags.
std::vector<std::pair<QString, bool>> Columns(IShellFolder2 *folder)
{
    std::vector<std::pair<QString, bool>> columns;
    SHELLDETAILS details;
    for (UINT col = 0; folder->GetDetailsOf(nullptr, col, &details) == S_OK; ++col) {
        SHCOLSTATEF state = 0;
        EXPECT_EQ(folder->GetDefaultColumnState(col, &state), S_OK);
        columns.emplace_back(TakeStrRet(details.str), (state & SHCOLSTATE_ONBYDEFAULT) != 0);
    }
    return columns;
}

}  // namespace

class Namespace : public ShellTest {};

TEST_F(Namespace, DesktopListsTheVirtualFoldersThenItsFiles)
{
    Temp.MakeFile("home/user/Desktop/notiz.txt");
    Temp.MakeFile("home/user/Desktop/.versteckt");
    Temp.MakeDir("home/user/Desktop/Projekte");
    ComPtr<IShellFolder> desktop = Desktop();

    const QStringList all = Enumerate(desktop.Get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all.mid(0, 5), QStringList({"user", "Computer", "Netzwerk", "Papierkorb", "Systemsteuerung"}));
    EXPECT_EQ(Sorted(all.mid(5)), QStringList({"Projekte", "notiz.txt"}));

    EXPECT_EQ(Sorted(Enumerate(desktop.Get(), SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN)),
              QStringList({".versteckt", "notiz.txt"}));  // no virtual folders among non-folders
    EXPECT_EQ(Enumerate(desktop.Get(), SHCONTF_FOLDERS),
              QStringList({"user", "Computer", "Netzwerk", "Papierkorb", "Systemsteuerung", "Projekte"}));
    // Parsing names of the virtual folders are their class identifiers.
    EXPECT_EQ(Enumerate(desktop.Get(), SHCONTF_FOLDERS, SHGDN_FORPARSING).at(3),
              QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
}

// The user's own folder comes first on the desktop: named after the home folder, a
// file-system folder at the home folder, a second way in beside the drive path.
TEST_F(Namespace, DesktopHoldsTheUsersFolderFirst)
{
    Temp.MakeFile("home/user/Dokumente/brief.txt");
    Temp.MakeDir("home/user/Downloads");
    ComPtr<IShellFolder> desktop = Desktop();
    ComPtr<IEnumIDList> items;
    ASSERT_EQ(desktop->EnumObjects(nullptr, SHCONTF_FOLDERS, items.Put()), S_OK);
    TIDListPtr user;
    ASSERT_EQ(items->Next(1, IDListOut(user), nullptr), S_OK);
    EXPECT_EQ(DisplayName(desktop.Get(), user.get(), SHGDN_NORMAL), QStringLiteral("user"));
    EXPECT_EQ(DisplayName(desktop.Get(), user.get(), SHGDN_FORPARSING),
              QStringLiteral("::{59031A47-3F72-44A7-89C5-5595FE6B30EE}"));
    const SFGAOF attributes = AttributesOf(desktop.Get(), user.get(), SFGAO_FOLDER | SFGAO_FILESYSTEM);
    EXPECT_EQ(attributes, SFGAOF(SFGAO_FOLDER | SFGAO_FILESYSTEM));
    QString path;
    ASSERT_TRUE(SHGetPathFromIDListW(user.get(), path));
    EXPECT_EQ(path, kernel::LinuxToWindows(Temp.Home()).value_or(QString()));
    // Before Computer also in the desktop's name order (the tree sorts with it).
    TIDListPtr computer;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    EXPECT_EQ(Order(desktop->CompareIDs(0, user.get(), computer.get())), -1);

    // Binding it lists the home folder; its items have their full paths.
    ComPtr<IShellFolder> home = BindList(user.get());
    ASSERT_TRUE(home);
    const QStringList names = Enumerate(home.Get(), SHCONTF_FOLDERS);
    EXPECT_TRUE(names.contains("Dokumente") && names.contains("Downloads") && names.contains("Desktop"))
        << names.join(", ").toStdString();
    TIDListPtr documents;
    ASSERT_EQ(ParseChild(home.Get(), QStringLiteral("Dokumente"), documents), S_OK);
    EXPECT_EQ(DisplayName(home.Get(), documents.get(), SHGDN_FORPARSING), path + QStringLiteral("\\Dokumente"));
    TIDListPtr throughUser(ILCombine(user.get(), documents.get()));
    EXPECT_EQ(Enumerate(BindList(throughUser.get()).Get(), SHCONTF_NONFOLDERS), QStringList({"brief.txt"}));
    EXPECT_EQ(DisplayName(desktop.Get(), throughUser.get(), SHGDN_FORPARSING), path + QStringLiteral("\\Dokumente"));
    QString documentsPath;
    EXPECT_TRUE(SHGetPathFromIDListW(throughUser.get(), documentsPath));
    EXPECT_EQ(documentsPath, path + QStringLiteral("\\Dokumente"));
    // Its icon is the home folder's, not a plain folder's.
    SHFILEINFOW info, plain;
    ASSERT_TRUE(SHGetFileInfoW(user.get(), 0, &info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_TYPENAME));
    ASSERT_TRUE(SHGetFileInfoW(path, 0, &plain, SHGFI_SYSICONINDEX));
    EXPECT_EQ(info.szTypeName, QStringLiteral("Systemordner"));
    EXPECT_NE(info.iIcon, plain.iIcon);

    // A path below the home folder still parses to the drive path.
    TIDListPtr parsed;
    ULONG eaten = 0;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, path + QStringLiteral("\\Dokumente"), &eaten,
                                        IDListOut(parsed), nullptr),
              S_OK);
    EXPECT_EQ(shellitem::ReadFirstItem(parsed.get())->Clsid, CLSID_MyComputer);
    EXPECT_EQ(DisplayName(desktop.Get(), parsed.get(), SHGDN_FORPARSING), path + QStringLiteral("\\Dokumente"));

    // Without a drive over the home folder the desktop has no user folder.
    QFile::remove(Temp.DosDevices() + "/c:");
    QFile::remove(Temp.DosDevices() + "/z:");
    EXPECT_EQ(Enumerate(desktop.Get(), SHCONTF_FOLDERS).value(0), QStringLiteral("Computer"));
}

// A typed "::{CLSID}" names a virtual folder; what follows is parsed by that folder,
// so the user's folder leads to its children by name, in any letter case.
TEST_F(Namespace, DesktopParsesChildrenOfVirtualFolders)
{
    Temp.MakeFile("home/user/Dokumente/brief.txt");
    const QString user = QStringLiteral("::{59031A47-3F72-44A7-89C5-5595FE6B30EE}");
    const QString home = kernel::LinuxToWindows(Temp.Home()).value_or(QString());
    struct TCase {
        QString Text;
        HRESULT Result;
        QString Path;  // of the parsed list; empty when parsing fails
    } cases[] = {
        {user + "\\Dokumente", S_OK, home + "\\Dokumente"},
        {user + "\\dokumente\\BRIEF.txt", S_OK, home + "\\Dokumente\\brief.txt"},
        {user + "\\Dokumente\\", S_OK, home + "\\Dokumente"},
        // A child the folder does not have.
        {user + "\\Fehlt", HResultFromWin32(ERROR_FILE_NOT_FOUND), {}},
        // The Recycle Bin parses no names.
        {QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}\\brief.txt"),
         HResultFromWin32(ERROR_FILE_NOT_FOUND),
         {}},
    };
    for (const TCase &c : cases) {
        TIDListPtr pidl;
        ULONG eaten = 0;
        EXPECT_EQ(Desktop()->ParseDisplayName(nullptr, nullptr, c.Text, &eaten, IDListOut(pidl), nullptr), c.Result)
            << c.Text.toStdString();
        if (c.Path.isEmpty()) {
            EXPECT_FALSE(pidl) << c.Text.toStdString();
            continue;
        }
        ASSERT_TRUE(pidl) << c.Text.toStdString();
        EXPECT_EQ(eaten, ULONG(c.Text.size()));
        EXPECT_EQ(shellitem::ReadFirstItem(pidl.get())->Clsid, CLSID_UsersFiles);
        QString path;
        EXPECT_TRUE(SHGetPathFromIDListW(pidl.get(), path));
        EXPECT_EQ(path, c.Path) << c.Text.toStdString();
    }
}

// The desktop parses with the kernel's parser (one table of its options is in the
// kernel's tests); the device prefix names the drive, not a server called ".".
TEST_F(Namespace, DesktopParsesPathsAsTheKernelDoes)
{
    Temp.MakeDir("Daten");
    const QString expected = QStringLiteral("C:\\Daten");
    for (const QString &text : {expected, QStringLiteral("\\\\.\\C:\\Daten"), QStringLiteral("\\\\?\\c:/Daten/"),
                                QStringLiteral("C:\\..\\Daten")}) {
        TIDListPtr pidl;
        ULONG eaten = 0;
        ASSERT_EQ(Desktop()->ParseDisplayName(nullptr, nullptr, text, &eaten, IDListOut(pidl), nullptr), S_OK)
            << text.toStdString();
        EXPECT_EQ(PathOf(pidl.get()), expected) << text.toStdString();
    }
}

TEST_F(Namespace, ComputerNamesItsDrivesInGerman)
{
    Temp.MapDrive('D', Temp.Root() + "/laufwerk-d");
    // N: lies on a mounted SMB share.
    const QString mountPoint = Temp.MakeDir("mnt/daten");
    qputenv("VELTRANE_MOUNTS",
            Temp.MakeFile("mounts", ("//srv/Daten " + mountPoint + " cifs rw 0 0\n").toUtf8()).toUtf8());
    Temp.MapDrive('N', mountPoint);

    ComPtr<IShellFolder> computer = BindSpecial(CSIDL_DRIVES);
    ASSERT_TRUE(computer);
    EXPECT_EQ(Enumerate(computer.Get(), SHCONTF_FOLDERS),
              QStringList({"Lokaler Datenträger (C:)", "Lokaler Datenträger (D:)", "Daten (\\\\srv) (N:)",
                           "Lokaler Datenträger (Z:)"}));
    EXPECT_EQ(Enumerate(computer.Get(), SHCONTF_FOLDERS, SHGDN_FORPARSING),
              QStringList({"C:\\", "D:\\", "N:\\", "Z:\\"}));
    EXPECT_TRUE(Enumerate(computer.Get(), SHCONTF_NONFOLDERS).isEmpty());

    // Details: name, type, total and free space.
    ComPtr<IShellFolder2> details = computer.As<IShellFolder2>();
    ASSERT_TRUE(details);
    const std::vector<std::pair<QString, bool>> columns = {
        {"Name", true}, {"Typ", true}, {"Gesamtgröße", true}, {"Freier Speicher", true}};
    EXPECT_EQ(Columns(details.Get()), columns);
    TIDListPtr drive(shellitem::MakeChildList(shellitem::MakeDriveItem('N')));
    EXPECT_EQ(Detail(details.Get(), drive.get(), 1), QStringLiteral("Netzlaufwerk"));
    EXPECT_TRUE(Detail(details.Get(), drive.get(), 2).endsWith(QLatin1String("B")))
        << Detail(details.Get(), drive.get(), 2).toStdString();
}

TEST_F(Namespace, NetworkShowsTheServersAndSharesOfTheMountTable)
{
    const QString daten = Temp.MakeDir("mnt/daten"), bilder = Temp.MakeDir("mnt/bilder"),
                  backup = Temp.MakeDir("mnt/backup");
    Temp.MakeFile("mnt/daten/bericht.txt");
    const QByteArray table = "proc /proc proc rw 0 0\n"
                             "//srv/Daten "
                             + daten.toUtf8()
                             + " cifs rw 0 0\n"
                               "//SRV/Bilder "
                             + bilder.toUtf8()
                             + " smb3 rw 0 0\n"
                               "//nas/backup "
                             + backup.toUtf8()
                             + " cifs rw 0 0\n"
                               "server:/export /mnt/nfs nfs rw 0 0\n";
    qputenv("VELTRANE_MOUNTS", Temp.MakeFile("mounts", table).toUtf8());

    ComPtr<IShellFolder> network = BindSpecial(CSIDL_NETWORK);
    ASSERT_TRUE(network);
    EXPECT_EQ(Sorted(Enumerate(network.Get(), SHCONTF_FOLDERS)), QStringList({"nas", "srv"}));
    EXPECT_EQ(Sorted(Enumerate(network.Get(), SHCONTF_FOLDERS, SHGDN_FORPARSING)), QStringList({"\\\\nas", "\\\\srv"}));

    TIDListPtr server;
    ASSERT_EQ(ParseChild(network.Get(), QStringLiteral("\\\\srv"), server), S_OK);
    ComPtr<IShellFolder> srv;
    ASSERT_EQ(network->BindToObject(server.get(), nullptr, IID_IShellFolder, srv.PutVoid()), S_OK);
    EXPECT_EQ(Sorted(Enumerate(srv.Get(), SHCONTF_FOLDERS)), QStringList({"Bilder", "Daten"}));

    // A share is the file-system folder of its mount point.
    TIDListPtr share;
    ASSERT_EQ(ParseChild(srv.Get(), QStringLiteral("Daten"), share), S_OK);
    EXPECT_EQ(DisplayName(srv.Get(), share.get(), SHGDN_FORPARSING), QStringLiteral("\\\\srv\\Daten"));
    EXPECT_EQ(AttributesOf(srv.Get(), share.get(), SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_SHARE | SFGAO_STREAM),
              SFGAOF(SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_SHARE));
    ComPtr<IShellFolder> files;
    ASSERT_EQ(srv->BindToObject(share.get(), nullptr, IID_IShellFolder, files.PutVoid()), S_OK);
    EXPECT_EQ(Enumerate(files.Get(), SHCONTF_NONFOLDERS, SHGDN_FORPARSING),
              QStringList({"\\\\srv\\Daten\\bericht.txt"}));
    EXPECT_LT(ParseChild(srv.Get(), QStringLiteral("fehlt"), share), 0);

    qputenv("VELTRANE_MOUNTS", Temp.MakeFile("mounts-leer", "").toUtf8());
    EXPECT_TRUE(Enumerate(network.Get(), SHCONTF_FOLDERS).isEmpty());
}

class RecycleBin : public ShellTest {
protected:
    // Puts `name` into the Trash as if `original` (below the temporary root) had been deleted.
    void Trash(const QString &name, const QString &original, const char *date, bool folder = false)
    {
        PutInTrash(Temp.Home() + "/.local/share/Trash", name,
                   original.isEmpty() ? QString() : Temp.Root() + '/' + original, date, folder);
    }
    static QString Uid() { return QString::number(getuid()); }
};

TEST_F(RecycleBin, ShowsTheTrashWithTheNamesBeforeDeletion)
{
    ComPtr<IShellFolder> bin = BindSpecial(CSIDL_BITBUCKET);
    ASSERT_TRUE(bin);
    EXPECT_TRUE(Enumerate(bin.Get(), SHCONTF_NONFOLDERS).isEmpty());  // no Trash folder yet

    Trash("Bericht Q1.txt", "home/user/Dokumente/Bericht Q1.txt", "2024-03-01T10:15:00");
    Trash("Bericht Q1.2.txt", "home/user/Desktop/Bericht Q1.txt", "2024-03-02T08:00:00");  // the same name again
    Trash("alt", "home/user/alt", "2023-12-24T18:30:00", true);
    Trash(".profil", "home/user/.profil", "2024-01-01T00:00:00");
    Trash("ohne-info.txt", QString(), nullptr);  // no record: shown by its name in the Trash

    EXPECT_EQ(Sorted(Enumerate(bin.Get(), SHCONTF_NONFOLDERS)),
              QStringList({"Bericht Q1.txt", "Bericht Q1.txt", "alt", "ohne-info.txt"}));
    EXPECT_EQ(Enumerate(bin.Get(), SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN).size(), 5);
    EXPECT_TRUE(Enumerate(bin.Get(), SHCONTF_FOLDERS).isEmpty());  // deleted folders are not opened
    EXPECT_EQ(Sorted(Enumerate(bin.Get(), SHCONTF_NONFOLDERS, SHGDN_FORPARSING | SHGDN_INFOLDER)),
              QStringList({"Bericht Q1.2.txt", "Bericht Q1.txt", "alt", "ohne-info.txt"}));

    // Details through IShellDetails only, from the folder and from binding.
    EXPECT_FALSE(bin.As<IShellFolder2>());
    ComPtr<IShellDetails> details;
    ASSERT_EQ(bin->CreateViewObject(nullptr, IID_IShellDetails, details.PutVoid()), S_OK);
    TIDListPtr binID;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, IDListOut(binID)), S_OK);
    ComPtr<IShellDetails> bound;
    EXPECT_EQ(Desktop()->BindToObject(binID.get(), nullptr, IID_IShellDetails, bound.PutVoid()), S_OK);
    EXPECT_TRUE(bound);
    QStringList captions;
    SHELLDETAILS d;
    for (UINT col = 0; details->GetDetailsOf(nullptr, col, &d) == S_OK; ++col)
        captions << TakeStrRet(d.str);
    EXPECT_EQ(captions, QStringList({"Name", "Ursprünglicher Ort", "Löschdatum", "Größe", "Typ"}));

    TIDListPtr item(shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("Bericht Q1.2.txt"), false})));
    auto text = [&](PCUITEMID_CHILD pidl, UINT col) {
        SHELLDETAILS out;
        return details->GetDetailsOf(pidl, col, &out) == S_OK ? TakeStrRet(out.str) : QStringLiteral("<failed>");
    };
    EXPECT_EQ(text(item.get(), 0), QStringLiteral("Bericht Q1.txt"));
    EXPECT_EQ(text(item.get(), 1), QStringLiteral("C:\\home\\user\\Desktop"));
    EXPECT_EQ(text(item.get(), 2), QStringLiteral("02.03.2024 08:00"));
    EXPECT_EQ(text(item.get(), 3), QStringLiteral("1 KB"));
    EXPECT_EQ(text(item.get(), 4), QStringLiteral("TXT-Datei"));
    EXPECT_EQ(DisplayName(bin.Get(), item.get(), SHGDN_FORPARSING),
              QStringLiteral("C:\\home\\user\\.local\\share\\Trash\\files\\Bericht Q1.2.txt"));
    EXPECT_EQ(AttributesOf(bin.Get(), item.get(), SFGAO_CANDELETE | SFGAO_CANRENAME | SFGAO_FOLDER | SFGAO_STREAM),
              SFGAOF(SFGAO_CANDELETE | SFGAO_STREAM));

    // Order by deletion date (column 2): the folder of 2023 first.
    TIDListPtr folder(shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("alt"), true})));
    EXPECT_EQ(Order(bin->CompareIDs(2, folder.get(), item.get())), -1);
    EXPECT_EQ(Order(bin->CompareIDs(0, folder.get(), item.get())), -1);  // by the name shown: "alt" < "Bericht"

    // A name from outside that walks out of Trash/files is no entry.
    TIDListPtr outside(
        shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("../info/alt.trashinfo"), false})));
    EXPECT_EQ(text(outside.get(), 1), QStringLiteral("<failed>"));
    EXPECT_EQ(AttributesOf(bin.Get(), outside.get(), SFGAO_CANDELETE), 0u);
    // Entries cannot be renamed or opened as folders.
    TIDListPtr renamed;
    EXPECT_LT(bin->SetNameOf(nullptr, item.get(), QStringLiteral("neu.txt"), SHGDN_NORMAL, IDListOut(renamed)), 0);
    ComPtr<IShellFolder> none;
    EXPECT_LT(bin->BindToObject(folder.get(), nullptr, IID_IShellFolder, none.PutVoid()), 0);
}

// Records are kept between looks; one written again, in place or replaced, shows anew.
TEST_F(RecycleBin, ARecordWrittenAgainIsReadAgain)
{
    kernel::StampClockForTesting = [] { return std::int64_t(std::time(nullptr)) + 3600; };  // every file settled
    const auto restore = qScopeGuard([] { kernel::StampClockForTesting = nullptr; });
    ComPtr<IShellDetails> details;
    ASSERT_EQ(BindSpecial(CSIDL_BITBUCKET)->CreateViewObject(nullptr, IID_IShellDetails, details.PutVoid()), S_OK);
    TIDListPtr item(shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("Brief.txt"), false})));
    const auto place = [&] {
        SHELLDETAILS out;
        return details->GetDetailsOf(item.get(), 1, &out) == S_OK ? TakeStrRet(out.str) : QStringLiteral("<failed>");
    };
    Trash("Brief.txt", "home/user/A/Brief.txt", "2024-03-01T10:15:00");
    EXPECT_EQ(place(), QStringLiteral("C:\\home\\user\\A"));
    EXPECT_EQ(place(), QStringLiteral("C:\\home\\user\\A"));
    Trash("Brief.txt", "home/user/B/Brief.txt", "2024-03-01T10:15:00");  // same size, same file
    EXPECT_EQ(place(), QStringLiteral("C:\\home\\user\\B"));
    const QString info = Temp.Home() + "/.local/share/Trash/info/Brief.txt.trashinfo";
    ASSERT_TRUE(QFile::copy(info, info + ".neu"));
    {
        QFile record(info + ".neu");
        ASSERT_TRUE(record.open(QIODevice::ReadWrite));
        QByteArray text = record.readAll().replace("/B/", "/C/");
        ASSERT_TRUE(record.seek(0) && record.write(text) == text.size());
    }
    ASSERT_EQ(std::rename(QFile::encodeName(info + ".neu").constData(), QFile::encodeName(info).constData()), 0);
    EXPECT_EQ(place(), QStringLiteral("C:\\home\\user\\C"));
}

// A sort looks at each entry once (a look scope) and orders as every single
// comparison does; the next sort sees records as they are by then.
TEST_F(RecycleBin, ASortOrdersAsSingleComparisonsAndSeesRecordsWrittenSince)
{
    kernel::StampClockForTesting = [] { return std::int64_t(std::time(nullptr)) + 3600; };  // every file settled
    const auto restore = qScopeGuard([] { kernel::StampClockForTesting = nullptr; });
    Trash("b.txt", "home/user/B/b.txt", "2024-03-02T10:00:00");
    Trash("a.txt", "home/user/A/a.txt", "2024-03-03T10:00:00");
    Trash("Datei 10.txt", "home/user/B/Datei 10.txt", "2024-03-01T10:00:00");
    Trash("Datei 2.txt", "home/user/B/Datei 2.txt", "2024-03-01T10:00:00");
    Trash("ohne-info.txt", QString(), nullptr);
    Trash("alt", "home/user/alt", "2023-12-24T18:30:00", true);
    ComPtr<IShellFolder> bin = BindSpecial(CSIDL_BITBUCKET);
    ASSERT_TRUE(bin);
    std::vector<TIDListPtr> items;
    for (const char *name : {"a.txt", "b.txt", "Datei 10.txt", "Datei 2.txt", "ohne-info.txt", "alt", "fehlt.txt"})
        items.emplace_back(shellitem::MakeChildList(shellitem::MakeFileItem({QString::fromUtf8(name), false})));
    // A list of two items (an entry is opened as no folder: an error) and the flags go
    // the way every folder compares.
    TIDListPtr nested(ILCombine(items[0].get(), items[1].get()));
    items.push_back(std::move(nested));

    const LPARAM columns[] = {0, 1, 2, 3, 4, LPARAM(SHCIDS_CANONICALONLY), LPARAM(SHCIDS_ALLFIELDS)};
    auto orders = [&] {
        std::vector<HRESULT> out;
        for (LPARAM column : columns)
            for (const TIDListPtr &x : items)
                for (const TIDListPtr &y : items)
                    out.push_back(bin->CompareIDs(column, x.get(), y.get()));
        return out;
    };
    const std::vector<HRESULT> single = orders();
    ASSERT_EQ(Order(single[1]), -1);  // a.txt before b.txt by name: the table is not all errors
    EXPECT_EQ(Order(bin->CompareIDs(0, items[3].get(), items[2].get())), -1);  // "Datei 2" before "Datei 10"
    {
        const shellns::TLookScope sort;
        EXPECT_EQ(orders(), single);
        EXPECT_EQ(orders(), single);  // from what the scope kept
    }

    auto aBeforeBByPlace = [&] { return Order(bin->CompareIDs(1, items[0].get(), items[1].get())); };
    {
        const shellns::TLookScope sort;
        EXPECT_EQ(aBeforeBByPlace(), -1);
        Trash("a.txt", "home/user/C/a.txt", "2024-03-03T10:00:00");  // same size: C after B now
        EXPECT_EQ(aBeforeBByPlace(), -1);                            // one view of each entry per sort
        {
            const shellns::TLookScope inner;  // joins the open scope
            EXPECT_EQ(aBeforeBByPlace(), -1);
        }
        EXPECT_EQ(aBeforeBByPlace(), -1);
    }
    EXPECT_EQ(aBeforeBByPlace(), 1);
    const shellns::TLookScope nextSort;
    EXPECT_EQ(aBeforeBByPlace(), 1);
}

TEST_F(RecycleBin, ShowsTheTrashOfEveryMountedFileSystemThatTheRulesAllow)
{
    const QString uid = Uid();
    Trash("daheim.txt", "home/user/daheim.txt", "2024-05-01T09:00:00");
    // Trashes on mounts; relative paths count from the mount's top folder.
    const struct {
        const char *Top;    // below the temporary root
        const char *Type;   // in the mount table; null: not mounted
        const char *Trash;  // below the top: ".Trash-$uid" or ".Trash/$uid"
        mode_t SharedMode;  // for ".Trash/$uid": the mode of ".Trash"; 0 for a symbolic link
        bool Shown;
    } cases[] = {
        {"mnt/stick", "vfat", ".Trash-", 0, true},         // the usual per-user Trash
        {"mnt/ntfs", "fuseblk", ".Trash-", 0, true},       // FUSE on a local disk counts
        {"mnt/shared", "ext4", ".Trash/", 01777, true},    // an administrator's sticky .Trash
        {"mnt/unsticky", "ext4", ".Trash/", 0777, false},  // not sticky: never used
        {"mnt/linked", "ext4", ".Trash/", 0, false},       // .Trash a symbolic link: never used
        {"mnt/nfs", "nfs4", ".Trash-", 0, false},          // network: not looked at
        {"mnt/sshfs", "fuse.sshfs", ".Trash-", 0, false},  // a FUSE daemon: not looked at
        {"mnt/proc", "proc", ".Trash-", 0, false},         // pseudo file system
        {"mnt/unmounted", nullptr, ".Trash-", 0, false},   // not in the mount table
        {"mnt/hidden", "ext4", ".Trash-", 0, false},       // a network mount over it hides it (below)
    };
    QStringList mounts;
    QStringList expected = {"daheim.txt"};
    for (const auto &c : cases) {
        const QString top = Temp.MakeDir(c.Top);
        const QString name = QFileInfo(top).fileName() + ".txt";
        QString trash = top + '/' + c.Trash + uid;
        if (QByteArray(c.Trash) == ".Trash/") {
            if (c.SharedMode) {
                QDir().mkpath(top + "/.Trash");
                chmod(QFile::encodeName(top + "/.Trash").constData(), c.SharedMode);
            } else {
                QDir().mkpath(Temp.Root() + "/elsewhere/" + c.Top);
                chmod(QFile::encodeName(Temp.Root() + "/elsewhere/" + c.Top).constData(), 01777);
                ASSERT_TRUE(QFile::link(Temp.Root() + "/elsewhere/" + c.Top, top + "/.Trash"));
            }
        }
        PutInTrash(trash, name, "Ablage/" + name, "2024-05-02T10:00:00");
        if (c.Type)
            mounts << top + ' ' + c.Type;
        if (c.Shown)
            expected << name;
    }
    // The stick's Trash also holds an entry under an absolute path. The stick is listed
    // twice and seen once more through another mount point (as a bind mount is): its
    // Trash still shows once.
    PutInTrash(Temp.Root() + "/mnt/stick/.Trash-" + uid, "absolut.txt", Temp.Root() + "/anderswo/absolut.txt",
               "2024-05-03T11:00:00");
    expected << "absolut.txt";
    ASSERT_TRUE(QFile::link(Temp.Root() + "/mnt/stick", Temp.Root() + "/mnt/bind"));
    mounts << Temp.Root() + "/mnt/stick vfat" << Temp.Root() + "/mnt/bind vfat";
    mounts << Temp.Root() + "/mnt/hidden nfs";
    FakeMountTable(Temp.Root() + "/mounts", mounts);

    ComPtr<IShellFolder> bin = BindSpecial(CSIDL_BITBUCKET);
    ASSERT_TRUE(bin);
    EXPECT_EQ(Sorted(Enumerate(bin.Get(), SHCONTF_NONFOLDERS)), Sorted(expected));
    // Items of the home Trash keep their short name; the others name their Trash.
    const QString stickTrash = Temp.Root() + "/mnt/stick/.Trash-" + uid;
    const QString sharedTrash = Temp.Root() + "/mnt/shared/.Trash/" + uid;
    const QStringList itemNames = Enumerate(bin.Get(), SHCONTF_NONFOLDERS, SHGDN_FORPARSING | SHGDN_INFOLDER);
    EXPECT_TRUE(itemNames.contains("daheim.txt"));
    EXPECT_TRUE(itemNames.contains(stickTrash + "/stick.txt"));
    EXPECT_TRUE(itemNames.contains(sharedTrash + "/shared.txt"));

    ComPtr<IShellDetails> details;
    ASSERT_EQ(bin->CreateViewObject(nullptr, IID_IShellDetails, details.PutVoid()), S_OK);
    auto text = [&](const QString &itemName, UINT col) {
        TIDListPtr item(shellitem::MakeChildList(shellitem::MakeFileItem({itemName, false})));
        SHELLDETAILS out;
        return details->GetDetailsOf(item.get(), col, &out) == S_OK ? TakeStrRet(out.str) : QStringLiteral("<failed>");
    };
    EXPECT_EQ(text(stickTrash + "/stick.txt", 0), QStringLiteral("stick.txt"));
    EXPECT_EQ(text(stickTrash + "/stick.txt", 1), QStringLiteral("C:\\mnt\\stick\\Ablage"));
    EXPECT_EQ(text(sharedTrash + "/shared.txt", 1), QStringLiteral("C:\\mnt\\shared\\Ablage"));
    EXPECT_EQ(text(stickTrash + "/absolut.txt", 1), QStringLiteral("C:\\anderswo"));
    {
        TIDListPtr item(shellitem::MakeChildList(shellitem::MakeFileItem({stickTrash + "/stick.txt", false})));
        EXPECT_EQ(DisplayName(bin.Get(), item.get(), SHGDN_NORMAL), QStringLiteral("stick.txt"));
        EXPECT_EQ(DisplayName(bin.Get(), item.get(), SHGDN_FORPARSING),
                  QStringLiteral("C:\\mnt\\stick\\.Trash-") + uid + QStringLiteral("\\files\\stick.txt"));
        EXPECT_EQ(AttributesOf(bin.Get(), item.get(), SFGAO_CANDELETE), SFGAOF(SFGAO_CANDELETE));
    }

    // Names that are no entry of a user's Trash: the home Trash in the long form, a
    // Trash the rules refuse, a folder that is no Trash, names that leave files/.
    for (const QString &name :
         {Temp.Home() + "/.local/share/Trash/daheim.txt", Temp.Root() + "/mnt/unsticky/.Trash/" + uid + "/unsticky.txt",
          Temp.Root() + "/mnt/stick/Ablage/stick.txt", stickTrash + "/..", stickTrash + "/../files/stick.txt",
          Temp.Root() + "/mnt/nfs/.Trash-" + uid + "/nfs.txt"})
        EXPECT_EQ(text(name, 1), QStringLiteral("<failed>")) << name.toStdString();

    // A Trash of another user's is none of ours.
    if (chown(QFile::encodeName(stickTrash).constData(), getuid() + 1, getgid()) == 0) {  // root only
        EXPECT_FALSE(Enumerate(bin.Get(), SHCONTF_NONFOLDERS).contains("stick.txt"));
        ASSERT_EQ(chown(QFile::encodeName(stickTrash).constData(), getuid(), getgid()), 0);
    }

    // The stick is pulled: its entries are gone from the list and fail cleanly.
    mounts.removeAll(Temp.Root() + "/mnt/stick vfat");
    mounts.removeAll(Temp.Root() + "/mnt/bind vfat");
    FakeMountTable(Temp.Root() + "/mounts", mounts);
    EXPECT_FALSE(Enumerate(bin.Get(), SHCONTF_NONFOLDERS).contains("stick.txt"));
    EXPECT_EQ(text(stickTrash + "/stick.txt", 0), QStringLiteral("<failed>"));
    TIDListPtr gone(shellitem::MakeChildList(shellitem::MakeFileItem({stickTrash + "/stick.txt", false})));
    EXPECT_EQ(AttributesOf(bin.Get(), gone.get(), SFGAO_CANDELETE), 0u);
    EXPECT_EQ(DisplayName(bin.Get(), gone.get(), SHGDN_NORMAL), QStringLiteral("stick.txt"));
}

// Whether the bin is empty decides its icon and its verb; every Trash it shows counts,
// and none it does not.
TEST_F(RecycleBin, IsEmptyOnlyWhileNoTrashItShowsHoldsAnEntry)
{
    const QString uid = Uid();
    const QString stick = Temp.MakeDir("mnt/stick"), nfs = Temp.MakeDir("mnt/nfs");
    FakeMountTable(Temp.Root() + "/mounts", {stick + " vfat", nfs + " nfs4"});
    EXPECT_TRUE(shellns::TrashIsEmpty());  // no Trash folder at all

    PutInTrash(nfs + "/.Trash-" + uid, "fern.txt", "fern.txt", "2024-05-02T10:00:00");
    QDir().mkpath(Temp.Home() + "/.local/share/Trash/files");
    EXPECT_TRUE(shellns::TrashIsEmpty()) << "an empty home Trash and one the bin does not show";

    PutInTrash(stick + "/.Trash-" + uid, "stick.txt", "stick.txt", "2024-05-02T10:00:00");
    EXPECT_FALSE(shellns::TrashIsEmpty()) << "an entry in a later Trash only";

    FakeMountTable(Temp.Root() + "/mounts", {nfs + " nfs4"});
    EXPECT_TRUE(shellns::TrashIsEmpty()) << "the stick pulled";
    Trash("daheim.txt", "home/user/daheim.txt", "2024-05-01T09:00:00");
    EXPECT_FALSE(shellns::TrashIsEmpty());
    EXPECT_EQ(shellns::TrashItemNames(), QStringList({"daheim.txt"}));
}

TEST_F(Namespace, EveryRootSpecialFolderResolvesOrFails)
{
    // Folders below the home exist when the system has them; the common ones exist or not on this machine.
    QDir().mkpath(Temp.Home() + "/.local/share/applications");
    QDir().mkpath(Temp.Home() + "/.config/autostart");
    auto exists = [](const char *path) { return QDir(QString::fromLatin1(path)).exists(); };
    const struct {
        int Csidl;
        bool Resolves;
        const char *Path;  // the file-system path, or none for virtual folders
    } roots[] = {
        {CSIDL_DESKTOP, true, nullptr},                    // rfDesktop
        {CSIDL_DRIVES, true, nullptr},                     // rfMyComputer
        {CSIDL_NETWORK, true, nullptr},                    // rfNetwork
        {CSIDL_BITBUCKET, true, nullptr},                  // rfRecycleBin
        {CSIDL_APPDATA, true, "C:\\home\\user\\.config"},  // rfAppData
        {CSIDL_COMMON_DESKTOPDIRECTORY, false, nullptr},   // no desktop shared by all users
        {CSIDL_COMMON_PROGRAMS, exists("/usr/share/applications"), "Z:\\usr\\share\\applications"},
        {CSIDL_COMMON_STARTMENU, exists("/usr/share/applications"), "Z:\\usr\\share\\applications"},
        {CSIDL_COMMON_STARTUP, exists("/etc/xdg/autostart"), "Z:\\etc\\xdg\\autostart"},
        {CSIDL_CONTROLS, true, nullptr},
        {CSIDL_DESKTOPDIRECTORY, true, "C:\\home\\user\\Desktop"},
        {CSIDL_FAVORITES, false, nullptr},
        {CSIDL_FONTS, false, nullptr},  // ~/.local/share/fonts not made
        {CSIDL_INTERNET, true, nullptr},
        {CSIDL_PERSONAL, true, "C:\\home\\user\\Dokumente"},
        {CSIDL_PRINTERS, true, nullptr},
        {CSIDL_PRINTHOOD, false, nullptr},
        {CSIDL_PROGRAMS, true, "C:\\home\\user\\.local\\share\\applications"},
        {CSIDL_RECENT, false, nullptr},
        {CSIDL_SENDTO, false, nullptr},
        {CSIDL_STARTMENU, true, "C:\\home\\user\\.local\\share\\applications"},
        {CSIDL_STARTUP, true, "C:\\home\\user\\.config\\autostart"},
        {CSIDL_TEMPLATES, true, "C:\\home\\user\\Vorlagen"},
    };
    ASSERT_EQ(std::size(roots), 23u);
    ComPtr<IShellFolder> desktop = Desktop();
    for (const auto &root : roots) {
        TIDListPtr pidl;
        const HRESULT hr = SHGetSpecialFolderLocation(nullptr, root.Csidl, IDListOut(pidl));
        EXPECT_EQ(SUCCEEDED(hr), root.Resolves) << root.Csidl;
        if (!root.Resolves) {
            EXPECT_FALSE(pidl) << root.Csidl;
            continue;
        }
        ASSERT_TRUE(pidl) << root.Csidl;
        EXPECT_EQ(PathOf(pidl.get()), root.Path ? QString::fromLatin1(root.Path) : QStringLiteral("<no path>"))
            << root.Csidl;
        ComPtr<IShellFolder> folder;  // every root is a folder that can be opened
        EXPECT_EQ(desktop->BindToObject(pidl.get(), nullptr, IID_IShellFolder, folder.PutVoid()),
                  root.Csidl == CSIDL_DESKTOP ? E_INVALIDARG : S_OK)
            << root.Csidl;
    }
}

class FileSystemFolder : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        MakeFile("klein.txt", 10, 1'600'000'000);
        MakeFile("gross.txt", 5000, 1'500'000'000);
        MakeFile("bild.png", 100, 1'700'000'000);
        Temp.MakeDir("data/Ordner");
        Data = BindPath(QStringLiteral("C:\\data"));
        Data2 = Data.As<IShellFolder2>();
    }
    void TearDown() override
    {
        Data2.Reset();
        Data.Reset();
        ShellTest::TearDown();
    }
    void MakeFile(const char *name, int size, time_t modified)
    {
        const QString path = Temp.MakeFile(QStringLiteral("data/") + name, QByteArray(size, 'x'));
        const utimbuf times{modified, modified};
        utime(path.toUtf8().constData(), &times);
    }
    TIDListPtr Child(const char *name)
    {
        TIDListPtr child;
        EXPECT_EQ(ParseChild(Data.Get(), QString::fromUtf8(name), child), S_OK) << name;
        return child;
    }

    ComPtr<IShellFolder> Data;
    ComPtr<IShellFolder2> Data2;
};

TEST_F(FileSystemFolder, CompareIDsBySizeTypeAndDate)
{
    const TIDListPtr small = Child("klein.txt"), big = Child("gross.txt"), png = Child("bild.png");
    const struct {
        LPARAM Column;
        PCUITEMID_CHILD A, B;
        int Order;
    } cases[] = {
        {0, big.get(), small.get(), -1},                                   // name: gross < klein
        {1, small.get(), big.get(), -1},                                   // size: 10 < 5000
        {1, png.get(), small.get(), 1},  {2, png.get(), small.get(), -1},  // type: PNG-Datei < TXT-Datei
        {2, big.get(), small.get(), -1},                                   // same type: the name decides
        {3, big.get(), small.get(), -1},                                   // modified: 2017 < 2020
        {3, png.get(), small.get(), 1},  {3, small.get(), small.get(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Order(Data->CompareIDs(c.Column, c.A, c.B)), c.Order) << "column " << c.Column;

    // The flags of the high word: only identity, or every stored field.
    TIDListPtr upper(shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("KLEIN.TXT"), false})));
    EXPECT_NE(Order(Data->CompareIDs(SHCIDS_CANONICALONLY, upper.get(), small.get())), 0);
    TIDListPtr old(shellitem::MakeChildList(shellitem::MakeFileItem({QStringLiteral("klein.txt"), false, 3})));
    EXPECT_EQ(Order(Data->CompareIDs(0, old.get(), small.get())), 0);
    EXPECT_NE(Order(Data->CompareIDs(SHCIDS_ALLFIELDS, old.get(), small.get())), 0);
    EXPECT_EQ(Order(Data->CompareIDs(SHCIDS_ALLFIELDS, small.get(), small.get())), 0);
}

TEST_F(FileSystemFolder, DetailColumnsAndTheirDefaultState)
{
    ASSERT_TRUE(Data2);
    const std::vector<std::pair<QString, bool>> columns = {
        {"Name", true}, {"Größe", true}, {"Typ", true}, {"Änderungsdatum", true}, {"Attribute", false}};
    EXPECT_EQ(Columns(Data2.Get()), columns);
    SHCOLSTATEF state = 0;
    EXPECT_LT(Data2->GetDefaultColumnState(5, &state), 0);
    const TIDListPtr big = Child("gross.txt"), folder = Child("Ordner");
    EXPECT_EQ(Detail(Data2.Get(), big.get(), 0), QStringLiteral("gross.txt"));
    EXPECT_EQ(Detail(Data2.Get(), big.get(), 1), QStringLiteral("5 KB"));
    EXPECT_EQ(Detail(Data2.Get(), folder.get(), 1), QString());
    EXPECT_EQ(Detail(Data2.Get(), big.get(), 3).size(), 16);  // "dd.MM.yyyy HH:mm"
    EXPECT_EQ(Detail(Data2.Get(), big.get(), 5), QStringLiteral("<failed>"));
    // File-system folders describe their columns through IShellFolder2 only.
    ComPtr<IShellDetails> none;
    EXPECT_EQ(Data->CreateViewObject(nullptr, IID_IShellDetails, none.PutVoid()), E_NOINTERFACE);

    // The desktop has the same columns; its virtual folders are system folders.
    ComPtr<IShellFolder2> desktop = Desktop().As<IShellFolder2>();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(Columns(desktop.Get()), columns);
    TIDListPtr computer;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    EXPECT_EQ(Detail(desktop.Get(), computer.get(), 0), QStringLiteral("Computer"));
    EXPECT_EQ(Detail(desktop.Get(), computer.get(), 2), QStringLiteral("Systemordner"));
}

TEST_F(FileSystemFolder, RenamingFilesAndFolders)
{
    const struct {
        const char *From, *To;
        HRESULT Result;
    } cases[] = {
        {"klein.txt", "Klein.txt", S_OK},  // only the case changes
        {"Ordner", "Neuer Ordner", S_OK},
        {"gross.txt", "bild.png", HResultFromWin32(ERROR_ALREADY_EXISTS)},
        {"gross.txt", "a:b.txt", HResultFromWin32(ERROR_INVALID_NAME)},
        {"gross.txt", "..", HResultFromWin32(ERROR_INVALID_NAME)},
        {"gross.txt", "", HResultFromWin32(ERROR_INVALID_NAME)},
    };
    for (const auto &c : cases) {
        TIDListPtr item = Child(c.From), renamed;
        EXPECT_EQ(Data->SetNameOf(nullptr, item.get(), QString::fromUtf8(c.To), SHGDN_NORMAL, IDListOut(renamed)),
                  c.Result)
            << c.From << " -> " << c.To;
        if (c.Result == S_OK) {
            EXPECT_EQ(DisplayName(Data.Get(), renamed.get(), SHGDN_INFOLDER), QString::fromUtf8(c.To));
            EXPECT_TRUE(QFileInfo::exists(Temp.Root() + "/data/" + c.To));
        } else {
            EXPECT_FALSE(renamed);
            EXPECT_TRUE(QFileInfo::exists(Temp.Root() + "/data/" + c.From));
        }
    }
    EXPECT_EQ(Sorted(QDir(Temp.Root() + "/data").entryList(QDir::AllEntries | QDir::NoDotAndDotDot)),
              QStringList({"Klein.txt", "Neuer Ordner", "bild.png", "gross.txt"}));
    // Virtual items are not renamed.
    ComPtr<IShellFolder> desktop = Desktop();
    TIDListPtr computer, renamed;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    EXPECT_LT(desktop->SetNameOf(nullptr, computer.get(), QStringLiteral("Rechner"), SHGDN_NORMAL, IDListOut(renamed)),
              0);
}

TEST_F(FileSystemFolder, FolderShortcutsAreLinksAndHiddenEntriesAreDimmed)
{
    Temp.MakeFile("data/Verweis/target.lnk", "L");
    Temp.MakeDir("data/.intern");
    const TIDListPtr shortcut = Child("Verweis"), plain = Child("Ordner"), hidden = Child(".intern");
    const SFGAOF mask = SFGAO_LINK | SFGAO_FOLDER | SFGAO_GHOSTED | SFGAO_HIDDEN;
    EXPECT_EQ(AttributesOf(Data.Get(), shortcut.get(), mask), SFGAOF(SFGAO_LINK | SFGAO_FOLDER));
    EXPECT_EQ(AttributesOf(Data.Get(), plain.get(), mask), SFGAOF(SFGAO_FOLDER));
    EXPECT_EQ(AttributesOf(Data.Get(), hidden.get(), mask), SFGAOF(SFGAO_FOLDER | SFGAO_GHOSTED | SFGAO_HIDDEN));
}
