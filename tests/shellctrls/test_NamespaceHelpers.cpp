// Root names, enumeration flags, attribute queries, names, icons and shortcut targets.

#include <cstring>
#include <functional>

#include <QFile>

#include "ShellCtrlsTest.h"
#include "platform/kernel/Paths.h"
#include "support/WinShell.h"
#include "tests/common/LnkSamples.h"

namespace {

class Namespace : public ShellCtrlsTest {};

// A folder whose answers the test chooses: the attribute word it leaves (from the
// mask it was given), the name it returns, and how often it was asked for a name.
class TScriptedFolder final : public TComObject<IShellFolder> {
public:
    // By default the request mask comes back unchanged, so the item seems to have every attribute
    // that was asked for.
    std::function<SFGAOF(SFGAOF mask)> Attributes = [](SFGAOF mask) { return mask; };
    // A null string makes GetDisplayNameOf fail; an empty but non-null one would be returned as a
    // name.
    QString Name;
    int NameCalls = 0;
    // The flags of the latest name request only; an earlier request is seen only through
    // NameCalls.
    SHGDNF LastFlags = 0;

    // This method and the others that just return an error are there because the interface demands
    // them; the tests use only the attribute and name answers.
    HRESULT ParseDisplayName(HWND, IBindCtx *, const QString &, ULONG *, PIDLIST_RELATIVE *, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList **) override { return E_NOTIMPL; }
    // A failing call still clears the out pointer, as COM requires, so that the caller never sees
    // a stale value.
    HRESULT BindToObject(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
    HRESULT CreateViewObject(HWND, REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // On entry inOut holds the attributes asked for, on return the answer. The items are ignored,
    // so any list can stand for the item in a query.
    HRESULT GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF *inOut) override
    {
        *inOut = Attributes(*inOut);
        return E_FAIL;  // the queries must not look at it
    }
    HRESULT GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT *, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF flags, STRRET *name) override
    {
        ++NameCalls;
        LastFlags = flags;
        // The call is counted before this check, so failed requests show in NameCalls too.
        if (Name.isNull())
            return E_FAIL;
        IMalloc *malloc = nullptr;
        SHGetMalloc(&malloc);
        // The receiver of a STRRET frees its string with the shell allocator, so the text must
        // come from there and not from new. The extra character is the closing zero: a name of
        // five characters takes 12 bytes.
        auto *text = static_cast<char16_t *>(malloc->Alloc(SIZE_T(Name.size() + 1) * sizeof(char16_t)));
        std::memcpy(text, Name.utf16(), SIZE_T(Name.size() + 1) * sizeof(char16_t));
        // uType tells the reader which member of the union is valid, so it must agree with the one
        // filled in next.
        name->uType = STRRET_WSTR;
        name->pOleStr = text;
        return S_OK;
    }
    HRESULT SetNameOf(HWND, PCUITEMID_CHILD, const QString &, SHGDNF, PITEMID_CHILD *) override { return E_NOTIMPL; }
};

// Attach takes over the reference that the new object starts with instead of adding one, which
// would keep the object alive after its last ComPtr.
ComPtr<TScriptedFolder> MakeScripted()
{
    return ComPtr<TScriptedFolder>::Attach(new TScriptedFolder);
}

// A STRRET holding a copy of text from the shell allocator.
STRRET WideStrRet(const QString &text)
{
    // The result owns its string until StrRetText takes and frees it, so each STRRET made here is
    // meant for one such call.
    STRRET strret;
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    auto *copy = static_cast<char16_t *>(malloc->Alloc(SIZE_T(text.size() + 1) * sizeof(char16_t)));
    std::memcpy(copy, text.utf16(), SIZE_T(text.size() + 1) * sizeof(char16_t));
    strret.uType = STRRET_WSTR;
    strret.pOleStr = copy;
    return strret;
}

// Makes invisible direction marks readable in the tables: > stands for the left-to-right mark
// U+200E and < for the right-to-left mark U+200F. Sample texts can therefore hold no real angle
// brackets.
QString Lrm(const char *around)
{
    return QString::fromUtf8(around).replace('>', QChar(0x200E)).replace('<', QChar(0x200F));
}

}  // namespace

TEST_F(Namespace, RootNamesIgnoreAsciiCaseAndNeedTheWholeText)
{
    // Index is the position of the name among the root folders; -1 means that the text is no root
    // name.
    struct TCase {
        const char *Text;
        int Index;
    };
    const TCase cases[] = {
        {"rfDesktop", 0},   {"RFDESKTOP", 0},   {"rfmycomputer", 1},
        {"RfNeTwOrK", 2},   {"rfPersonal", 14}, {"rfTemplates", 22},
        {"rfDesktop1", -1},  // digits make it a path
        {"rfDesktop ", -1}, {"Desktop", -1},    {"", -1},
        {"C:\\", -1},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(RootNameIndex(QString::fromLatin1(c.Text)), c.Index) << c.Text;
    // Takes each name through upper case and back to its own index. Two names that differed only
    // in case would fail here, since one text cannot give both indexes.
    for (int i = 0; i < RootFolderCount; ++i)
        EXPECT_EQ(RootNameIndex(RootFolderName(i).toUpper()), i) << RootFolderName(i).toStdString();
    // The enumeration value is used directly as an index, so the order of TRootFolder and that of
    // the CSIDL table must agree.
    EXPECT_EQ(RootFolderCsidl(int(TRootFolder::rfMyComputer)), CSIDL_DRIVES);
    EXPECT_EQ(RootFolderCsidl(int(TRootFolder::rfTemplates)), CSIDL_TEMPLATES);
    // Two settings are the same root when only the case of A to Z differs.
    EXPECT_TRUE(SameRootText("rfDesktop", "RFDESKTOP"));
    EXPECT_TRUE(SameRootText("C:\\Daten", "c:\\daten"));
    // Ü and ü lie outside A to Z, so these two texts count as different roots.
    EXPECT_FALSE(SameRootText(QString::fromUtf8("C:\\Übersicht"), QString::fromUtf8("C:\\übersicht")));
    EXPECT_FALSE(SameRootText("rfDesktop", "rfDesktop "));
}

TEST_F(Namespace, ObjectTypesGiveEnumerationFlags)
{
    using T = TShellObjectType;
    // The empty set asks for nothing; no flag is added by default.
    EXPECT_EQ(ObjectTypesToEnumFlags({}), 0u);
    EXPECT_EQ(ObjectTypesToEnumFlags({T::otFolders}), 0x20u);
    EXPECT_EQ(ObjectTypesToEnumFlags({T::otNonFolders}), 0x40u);
    EXPECT_EQ(ObjectTypesToEnumFlags({T::otHidden}), 0x80u);
    // The flags are simply combined: 0x20, 0x40 and 0x80 give 0xE0.
    EXPECT_EQ(ObjectTypesToEnumFlags({T::otFolders, T::otNonFolders, T::otHidden}), 0xE0u);
    // Member k is bit k of the set's one byte.
    EXPECT_EQ(TShellObjectTypes({T::otNonFolders, T::otHidden}).Bits(), 0b110);
    // fpValidate is member 7, the highest bit of the byte: 1 shifted left by 7 is 0x80.
    EXPECT_EQ(TShellFolderProperties({TShellFolderProperty::fpValidate}).Bits(), 0x80);
}

TEST_F(Namespace, AttributeQueriesMapTheWordToSets)
{
    using C = TShellFolderCapability;
    using P = TShellFolderProperty;
    const ComPtr<TScriptedFolder> folder = MakeScripted();
    // The desktop's empty list serves as the item, because the scripted folder never looks at it.
    const TIDListPtr item(GetDesktopIDList());

    // A folder that leaves the request mask in place reports every requested member.
    EXPECT_EQ(QueryCapabilities(folder.Get(), item.get()).Bits(), 0x7F);
    // Eight properties fill the whole byte, while the seven capabilities above leave the top bit
    // clear.
    EXPECT_EQ(QueryProperties(folder.Get(), item.get()).Bits(), 0xFF);
    EXPECT_TRUE(QueryIsLink(folder.Get(), item.get()));
    EXPECT_TRUE(QueryHasSubFolders(folder.Get(), item.get()));

    // Four attributes are present, two for each set. Masking with the request keeps the folder
    // from reporting bits that nobody asked for.
    folder->Attributes = [](SFGAOF mask) {
        return mask & (SFGAO_CANRENAME | SFGAO_DROPTARGET | SFGAO_LINK | SFGAO_FILESYSTEM);
    };
    // The link and file system bits must not appear among the capabilities, nor the other two
    // among the properties below.
    EXPECT_EQ(QueryCapabilities(folder.Get(), item.get()), TShellFolderCapabilities({C::fcCanRename, C::fcDropTarget}));
    EXPECT_EQ(QueryProperties(folder.Get(), item.get()), TShellFolderProperties({P::fpIsLink, P::fpFileSystem}));
    // The subfolder attribute is not among the four bits, so the answer changes from the earlier
    // true.
    EXPECT_FALSE(QueryHasSubFolders(folder.Get(), item.get()));

    // No folder: nothing is asked.
    EXPECT_TRUE(QueryCapabilities(nullptr, item.get()).IsEmpty());
    EXPECT_TRUE(QueryProperties(nullptr, item.get()).IsEmpty());
    EXPECT_FALSE(QueryIsLink(nullptr, item.get()));
    EXPECT_FALSE(QueryIsFolder(nullptr, item.get()));
    EXPECT_FALSE(QueryHasSubFolders(nullptr, item.get()));
}

// From version 5.1 on, a folder that is also a stream (an archive) is no folder.
TEST_F(Namespace, IsFolderDependsOnTheVersion)
{
    const ComPtr<TScriptedFolder> archive = MakeScripted();
    // Ignores the mask, so the stream bit comes back in every case and the version alone decides
    // the result.
    archive->Attributes = [](SFGAOF) { return SFGAOF(SFGAO_FOLDER | SFGAO_STREAM); };
    const ComPtr<TScriptedFolder> plain = MakeScripted();
    plain->Attributes = [](SFGAOF) { return SFGAOF(SFGAO_FOLDER); };
    const TIDListPtr item(GetDesktopIDList());
    struct TCase {
        TOsVersionQuery Version;
        bool ArchiveIsFolder;
    };
    // The limit is tested from both sides, 5.1 and 5.0. Version 4.10 shows that the minor number
    // counts only together with the major one: 10 is more than 1, yet 4.10 is older than 5.1.
    const TCase cases[] = {
        {&FixedOsVersion<6, 1>, false},
        {&FixedOsVersion<5, 1>, false},
        {&FixedOsVersion<5, 0>, true},  // minor 0: SFGAO_FOLDER alone decides
        {&FixedOsVersion<4, 10>, true},
    };
    for (const TCase &c : cases) {
        // The version is read through this replaceable query, so it must be set before the two
        // calls below.
        SetOsVersionQuery(c.Version);
        EXPECT_EQ(QueryIsFolder(archive.Get(), item.get()), c.ArchiveIsFolder);
        // Without the stream bit, a folder is a folder in each of the versions.
        EXPECT_TRUE(QueryIsFolder(plain.Get(), item.get()));
    }
}

TEST_F(Namespace, StrRetTextDropsDirectionMarksOnlyWhenOneLeads)
{
    struct TCase {
        QString In, Out;
    };
    // In the first row 16 characters become 13: the leading mark causes the two inner ones to go
    // as well. In the fourth row the text starts with a letter, so both marks stay.
    const TCase cases[] = {
        {Lrm(">Datei<name>.txt"), QStringLiteral("Dateiname.txt")},  // leading LRM: every mark goes
        {Lrm("<x>"), QStringLiteral("x")},                           // leading RLM too
        {Lrm(">"), Lrm(">")},                                        // one character stays
        {Lrm("a>b<"), Lrm("a>b<")},                                  // a mark not at the start keeps all
        {QString(), QString()},
    };
    for (const TCase &c : cases) {
        // Made anew for each row, because StrRetText frees the string and clears the pointer in
        // this very structure.
        STRRET strret = WideStrRet(c.In);
        EXPECT_EQ(StrRetText(nullptr, strret), c.Out) << c.In.toStdString();
        EXPECT_EQ(strret.pOleStr, nullptr) << "the shell's string is freed once";
    }
}

TEST_F(Namespace, StrRetTextReadsAnsiTextInPlaceAndInTheItem)
{
    STRRET inPlace;
    inPlace.uType = STRRET_CSTR;
    // The literal is split because a hexadecimal escape takes all the hex digits that follow it:
    // without the break, the letter e would become part of \xDF.
    std::strcpy(inPlace.cStr, "Gr\xF6\xDF"
                              "e");  // Windows-1252
    EXPECT_EQ(StrRetText(nullptr, inPlace), QStringLiteral("Größe"));

    // An item of 10 bytes whose name starts at offset 4.
    const QByteArray bytes("\x0A\x00\x32\x00Name\x00\x00\x00\x00", 12);
    // The size word 0A 00 covers itself, two data bytes, the four letters and two zeros, ten bytes
    // in all. The last two zeros end the list.
    const TIDListPtr item(ILCreateFromBytes({reinterpret_cast<const std::uint8_t *>(bytes.constData()), 12}));
    ASSERT_TRUE(item);
    STRRET offset;
    offset.uType = STRRET_OFFSET;
    offset.uOffset = 4;
    EXPECT_EQ(StrRetText(item.get(), offset), QStringLiteral("Name"));
    // Offsets 0 to 9 lie inside the item; 10 is already the first byte of the list's terminator.
    offset.uOffset = 10;  // outside the item
    EXPECT_EQ(StrRetText(item.get(), offset), QString());
    offset.uOffset = 4;
    // An offset means nothing without the item it counts from, so the result is empty even though
    // 4 was valid before.
    EXPECT_EQ(StrRetText(nullptr, offset), QString());

    STRRET unknown;
    // STRRET knows the kinds 0, 1 and 2. For any other value the third argument comes back as it
    // was passed.
    unknown.uType = 7;
    EXPECT_EQ(StrRetText(nullptr, unknown, QStringLiteral("vorher")), QStringLiteral("vorher"));
}

TEST_F(Namespace, ItemDisplayNameAsksAgainOnceForClassNames)
{
    const TIDListPtr item(GetDesktopIDList());
    // Without a parent folder the answer is this fixed text, neither an empty string nor a crash.
    EXPECT_EQ(ItemDisplayName(nullptr, item.get(), SHGDN_NORMAL), QStringLiteral("parentfolder = nil"));

    const ComPtr<TScriptedFolder> folder = MakeScripted();
    // A name that begins with ::{ is a class identifier, which is what triggers the second
    // request.
    folder->Name = QStringLiteral("::{00000000-0000-0000-0000-000000000001}");
    // The scripted folder gives the same name both times, so the text alone cannot reveal the
    // second request; the counter and the flags below do.
    EXPECT_EQ(ItemDisplayName(folder.Get(), item.get(), SHGDN_FORPARSING), folder->Name);
    EXPECT_EQ(folder->NameCalls, 2) << "asked again once as the normal name, never more";
    EXPECT_EQ(folder->LastFlags, SHGDN_NORMAL);

    folder->NameCalls = 0;
    // The normal name was asked for from the start, so there is nothing else to try and one
    // request is enough, even for a class identifier.
    EXPECT_EQ(ItemDisplayName(folder.Get(), item.get(), SHGDN_NORMAL), folder->Name);
    EXPECT_EQ(folder->NameCalls, 1);

    folder->Name = QString();  // the folder fails: the empty text
    EXPECT_EQ(ItemDisplayName(folder.Get(), item.get(), SHGDN_INFOLDER), QString());
}

// The computer folder's parsing name is a class identifier, so its path is its name.
TEST_F(Namespace, ComputerFolderPathIsItsDisplayName)
{
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    // The caller must free the list it received. The raw pointer drives stays usable as long as
    // this owner lives.
    const TIDListPtr owned(drives);
    STRRET parsing;
    DesktopIShellFolder()->GetDisplayNameOf(drives, SHGDN_FORPARSING, &parsing);
    // Shows that the folder itself answers with a class identifier, so the readable path below
    // comes from TShellFolder asking again.
    EXPECT_TRUE(StrRetText(drives, parsing).startsWith(QLatin1String("::{")));

    const std::unique_ptr<TShellFolder> computer(FolderFromAbsoluteID(drives));
    EXPECT_EQ(computer->DisplayName(), QStringLiteral("Computer"));
    EXPECT_EQ(computer->PathName(), computer->DisplayName());
}

TEST_F(Namespace, RealItemsReportTheirAttributes)
{
    Temp.MakeFile(QStringLiteral("Daten/brief.txt"), "Hallo");
    Temp.MakeDir(QStringLiteral("Daten/Unterordner"));
    const std::unique_ptr<TShellFolder> data = Root(Win("Daten"));
    ASSERT_TRUE(data);
    const std::unique_ptr<TShellFolder> file = Child(data.get(), QStringLiteral("brief.txt"));
    const std::unique_ptr<TShellFolder> dir = Child(data.get(), QStringLiteral("Unterordner"));
    ASSERT_TRUE(file && dir);
    EXPECT_TRUE(data->IsFolder());
    // True because of Unterordner; brief.txt alone would not be a subfolder.
    EXPECT_TRUE(data->SubFolders());
    EXPECT_TRUE(dir->IsFolder());
    EXPECT_FALSE(file->IsFolder());
    EXPECT_FALSE(file->IsLink());
    EXPECT_TRUE(file->Properties().Contains(TShellFolderProperty::fpFileSystem));
    EXPECT_TRUE(file->Capabilities().Contains(TShellFolderCapability::fcCanRename));
    EXPECT_FALSE(file->Properties().Contains(TShellFolderProperty::fpReadOnly));
    // Takes the write permission away while the TShellFolder already exists. The next check uses
    // the same object, so the properties must be read afresh and not remembered from the check
    // before.
    QFile::setPermissions(Temp.Root() + QStringLiteral("/Daten/brief.txt"), QFile::ReadOwner);
    EXPECT_TRUE(file->Properties().Contains(TShellFolderProperty::fpReadOnly));
    EXPECT_EQ(file->ShellFolder(), nullptr) << "a file has no folder interface of its own";
    EXPECT_NE(dir->ShellFolder(), nullptr);
    // Folder and file icons differ, and a folder has an open icon of its own.
    EXPECT_GE(file->ImageIndex(false), 0);
    EXPECT_NE(dir->ImageIndex(false), file->ImageIndex(false));
    EXPECT_NE(SystemImageIndex(dir->AbsoluteID(), false, true), dir->ImageIndex(false));
}

TEST_F(Namespace, FolderShortcutsYieldTheirTargets)
{
    Temp.MakeDir(QStringLiteral("Ziel"));
    Temp.MakeDir(QStringLiteral("Verknuepft"));
    // A folder shortcut is an ordinary folder that holds a file named target.lnk; the link's
    // target stands for the folder.
    CreateShortcut(Win("Verknuepft\\target.lnk"), Win("Ziel"), QString(), QString(), QString());
    ASSERT_TRUE(QFile::exists(Temp.Root() + QStringLiteral("/Verknuepft/target.lnk")));
    Temp.MakeDir(QStringLiteral("Ohne"));
    Temp.MakeFile(QStringLiteral("Kaputt/target.lnk"), "keine Verknüpfung");

    // The folder may be given with or without a closing backslash; both must lead to the same
    // target.lnk.
    for (const QString &dir : {Win("Verknuepft"), Win("Verknuepft\\")}) {
        PIDLIST_ABSOLUTE target = nullptr;
        ASSERT_TRUE(FolderShortcutTarget(dir, target)) << dir.toStdString();
        const TIDListPtr owned(target);
        QString path;
        EXPECT_TRUE(SHGetPathFromIDListW(target, path));
        EXPECT_EQ(path, Win("Ziel"));
    }
    // Three ways to have no target: a folder without target.lnk, a target.lnk that is no shortcut,
    // and a folder that does not exist.
    for (const QString &dir : {Win("Ohne"), Win("Kaputt"), Win("Fehlt")}) {
        // The variable's own address is just a handy value that is not null; it is never followed.
        // Starting with null would hide a call that forgets to reset the pointer.
        PIDLIST_ABSOLUTE target = reinterpret_cast<PIDLIST_ABSOLUTE>(&target);  // must be reset
        EXPECT_FALSE(FolderShortcutTarget(dir, target)) << dir.toStdString();
        EXPECT_EQ(target, nullptr);
    }
    PIDLIST_ABSOLUTE none = nullptr;
    EXPECT_FALSE(ReadLinkIDList(Win("Fehlt.lnk"), none));
    EXPECT_FALSE(ReadLinkIDList(Win("Ziel"), none)) << "a folder is no shortcut file";
}

// Lists from shortcuts written on Windows resolve to the paths their MANIFEST lists.
TEST_F(Namespace, WindowsShortcutTargetsResolveToTheirPaths)
{
    const QString dir = TestDataLnkDir();
    const QList<TManifestRow> rows = ReadLnkManifest(dir);
    // With no rows the loop would check nothing, so a missing or unreadable manifest stops the
    // test here.
    ASSERT_FALSE(rows.isEmpty());
    PIDLIST_ABSOLUTE computer = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
    const TIDListPtr drives(computer);
    int resolved = 0;
    for (const TManifestRow &row : rows) {
        const QString local = row["local_path"];
        if (!row["has_idlist"].startsWith(QLatin1String("yes")) || local.size() < 3 || local[1] != ':')
            continue;
        // The samples lie in a Linux directory, but ReadLinkIDList takes Windows paths. The result
        // is empty when no Windows path can be given for the file.
        const std::optional<QString> file = kernel::LinuxToWindows(dir + '/' + row["file"]);
        ASSERT_TRUE(file);
        PIDLIST_ABSOLUTE target = nullptr;
        ASSERT_TRUE(ReadLinkIDList(*file, target)) << row["file"].toStdString();
        const TIDListPtr owned(target);
        // Only lists that run through a drive of the computer name a fixed path; one
        // that starts at a user folder names this user's folder here.
        TList *ancestors = AncestorIDLists(target);
        QString drive;
        const bool driveList = ancestors->Count() >= 3
                               && SameIDList(static_cast<PCIDLIST_ABSOLUTE>(ancestors->Items(1)), drives.get())
                               && SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(ancestors->Items(2)), drive)
                               && drive.size() == 3 && drive.endsWith(QLatin1String(":\\"));
        // Released before the continue below, so skipped rows leave nothing behind; drive is a
        // string of its own and does not need the lists.
        FreeIDListList(ancestors);
        if (!driveList)
            continue;
        QString path;
        EXPECT_TRUE(SHGetPathFromIDListW(target, path));
        EXPECT_EQ(path, local) << row["file"].toStdString();
        ++resolved;
    }
    // A floor for the number of rows compared: without it the test would pass even if the filters
    // above skipped them all.
    EXPECT_GE(resolved, 9);  // of the 22 samples in tests/data
}

// The sample from the format's documentation, with its target present on a mapped
// drive: the folder object of its list names the file there.
TEST_F(Namespace, WindowsShortcutTargetOnAMappedDrive)
{
    const QString dir = TestDataLnkDir();
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/lnkrs-01.lnk"))) << dir.toStdString();
    // From here on C: is the folder laufwerk-c, so the file made next is C:\test\a.txt, the path
    // the sample names. Both are in place before the list is turned into a folder object.
    Temp.MapDrive('C', Temp.Root() + QStringLiteral("/laufwerk-c"));
    Temp.MakeFile(QStringLiteral("laufwerk-c/test/a.txt"), "a");
    PIDLIST_ABSOLUTE target = nullptr;
    ASSERT_TRUE(ReadLinkIDList(*kernel::LinuxToWindows(dir + QStringLiteral("/lnkrs-01.lnk")), target));
    const TIDListPtr owned(target);
    const std::unique_ptr<TShellFolder> item(FolderFromAbsoluteID(target));
    EXPECT_EQ(item->PathName(), QStringLiteral("C:\\test\\a.txt"));
    EXPECT_EQ(item->DisplayName(), QStringLiteral("a.txt"));
    EXPECT_FALSE(item->IsFolder());
}

// A list we make for a path names that path from its bytes alone.
TEST_F(Namespace, OurListsResolveFromTheirBytes)
{
    Temp.MakeFile(QStringLiteral("Projekt/Bericht 2024.docx"), "x");
    const TIDListPtr list = Parse(Win("Projekt\\Bericht 2024.docx"));
    ASSERT_TRUE(list);
    // These bytes already include the terminator, so nothing is added before the list is built
    // again.
    const QByteArray bytes = Bytes(list.get());
    const TIDListPtr copy(
        ILCreateFromBytes({reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())}));
    ASSERT_TRUE(copy);
    QString path;
    EXPECT_TRUE(SHGetPathFromIDListW(copy.get(), path));
    EXPECT_EQ(path, Win("Projekt\\Bericht 2024.docx"));
    // A second way from the same bytes: the folder object must arrive at the path that
    // SHGetPathFromIDListW gave.
    const std::unique_ptr<TShellFolder> item(FolderFromAbsoluteID(copy.get()));
    EXPECT_EQ(item->PathName(), path);
}
