/*
 * Answers questions about shell items by calling the folder that holds them, and turns the raw
 * replies (attribute words, name records, packed icon numbers) into strings, sets and interface
 * references. Without a folder, the queries return a fixed value, while binding goes through the
 * desktop instead. The one piece of shared state is the module's desktop object, borrowed on the
 * GUI thread; the root table is constant. A refused shell call shows up as an empty or default
 * result, whereas an unobtainable desktop or a root index outside the table raises. Shortcut files
 * take a path of their own: COM is started, the file loaded, and its target list handed to the
 * caller.
 */
#include "NamespaceHelpers.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include <QCoreApplication>
#include <QThread>

#include "IDListHelpers.h"
#include "ShellFolder.h"
#include "ShellModule.h"
#include "ShellErrors.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/CodePage.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShellLink.h"
#include "support/WinApiUtils.h"

namespace {

// The position in the table is the index that the root functions exchange, so inserting an entry
// shifts all later ones. Name must stay plain ASCII, as it is compared character by character and
// returned as Latin-1. The array's size is fixed by RootFolderCount: an entry left out would
// compile as a null Name, which RootNameIndex would pass to strlen.
struct TRootEntry {
    const char *Name;
    int Csidl;
};

// In TRootFolder order.
constexpr std::array<TRootEntry, RootFolderCount> GRootTable = {{
    {"rfDesktop", CSIDL_DESKTOP},
    {"rfMyComputer", CSIDL_DRIVES},
    {"rfNetwork", CSIDL_NETWORK},
    {"rfRecycleBin", CSIDL_BITBUCKET},
    {"rfAppData", CSIDL_APPDATA},
    {"rfCommonDesktopDirectory", CSIDL_COMMON_DESKTOPDIRECTORY},
    {"rfCommonPrograms", CSIDL_COMMON_PROGRAMS},
    {"rfCommonStartMenu", CSIDL_COMMON_STARTMENU},
    {"rfCommonStartup", CSIDL_COMMON_STARTUP},
    {"rfControlPanel", CSIDL_CONTROLS},
    {"rfDesktopDirectory", CSIDL_DESKTOPDIRECTORY},
    {"rfFavorites", CSIDL_FAVORITES},
    {"rfFonts", CSIDL_FONTS},
    {"rfInternet", CSIDL_INTERNET},
    {"rfPersonal", CSIDL_PERSONAL},
    {"rfPrinters", CSIDL_PRINTERS},
    {"rfPrintHood", CSIDL_PRINTHOOD},
    {"rfPrograms", CSIDL_PROGRAMS},
    {"rfRecent", CSIDL_RECENT},
    {"rfSendTo", CSIDL_SENDTO},
    {"rfStartMenu", CSIDL_STARTMENU},
    {"rfStartup", CSIDL_STARTUP},
    {"rfTemplates", CSIDL_TEMPLATES},
}};

// Folds A to Z only, whatever the locale: 'Q' becomes 'q', while 'Ä' and digits come back
// unchanged.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameNameAscii(const QString &text, const char *name)
{
    const qsizetype length = qsizetype(std::strlen(name));
    // The equal length keeps name[i] inside the string in the loop below and rules out prefix
    // matches: "rfStart" does not match "rfStartup".
    if (text.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (FoldAscii(text[i].unicode()) != FoldAscii(char16_t(name[i])))
            return false;
    return true;
}

int OsMajorVersion()
{
    TOsVersion os;
    GetOsVersion(os);
    return os.Major;
}

// The word after asking Folder for the attributes in mask; the result code is
// deliberately not examined.
SFGAOF AttributesOf(IShellFolder *Folder, PCUITEMID_CHILD ID, SFGAOF mask)
{
    // The word is both request and answer: it goes in holding the wanted bits and the folder
    // overwrites it with what applies. The folder may also set bits nobody asked for, so callers
    // test their own bit in the result instead of comparing with zero.
    SFGAOF word = mask;
    PCUITEMID_CHILD items[] = {ID};
    Folder->GetAttributesOf(1, items, &word);
    return word;
}

// The Windows (ANSI) code page's text of bytes, up to a zero byte.
QString AnsiText(std::span<const std::uint8_t> bytes)
{
    // The bound is tested before the byte is read, so text that fills the whole span without a
    // zero byte is taken entire.
    std::size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    const std::u16string text = byteio::Windows1252().Decode(bytes.first(length));
    return QString::fromStdU16String(text);
}

QString RemoveDirectionMarks(QString text)
{
    constexpr QChar LeftToRight(0x200E), RightToLeft(0x200F);
    // The first character decides for the whole text: U+200E "a" U+200F "b" becomes "ab", but "a"
    // U+200E "b" keeps its mark. A text that is nothing but one mark stays as it is.
    if (text.size() > 1 && (text[0] == LeftToRight || text[0] == RightToLeft)) {
        text.remove(LeftToRight);
        text.remove(RightToLeft);
    }
    return text;
}

}  // namespace

ComPtr<IShellFolder> DesktopIShellFolder()
{
    // The module's desktop object serves the GUI thread while the module lives: a new
    // one would read the user's folder settings again.
    const QCoreApplication *app = QCoreApplication::instance();
    if (TShellFolder *module = DesktopFolderObject();
        module && module->ShellFolder() && app && QThread::currentThread() == app->thread())
        return ComPtr<IShellFolder>::Share(module->ShellFolder());
    ComPtr<IShellFolder> desktop;
    OleCheck(SHGetDesktopFolder(desktop.Put()));
    // Success with no pointer is raised as an error too, because BindChild and BindChildFolder2
    // call through the result without testing it.
    if (!desktop)
        OleCheck(E_UNEXPECTED);
    return desktop;
}

int RootNameIndex(const QString &Text)
{
    for (int i = 0; i < RootFolderCount; ++i)
        if (SameNameAscii(Text, GRootTable[std::size_t(i)].Name))
            return i;
    return -1;
}

QString RootFolderName(int Index)
{
    // The checked at() throws std::out_of_range for a bad index. A negative one becomes a huge
    // unsigned value and throws as well, so the -1 from RootNameIndex must be filtered out before
    // it gets here.
    return QString::fromLatin1(GRootTable.at(std::size_t(Index)).Name);
}

int RootFolderCsidl(int Index)
{
    return GRootTable.at(std::size_t(Index)).Csidl;
}

bool SameRootText(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (FoldAscii(A[i].unicode()) != FoldAscii(B[i].unicode()))
            return false;
    return true;
}

int ShellNameOrder(IShellFolder *Folder, PCUIDLIST_RELATIVE ID1, PCUIDLIST_RELATIVE ID2)
{
    if (!Folder)
        return 0;
    // CompareIDs packs its order into the low 16 bits of the result code. An answer of 0x0000FFFF
    // becomes -1 (first item sorts before the second), 0x00000001 becomes 1; without the cast to
    // 16 signed bits, the former would read as 65535.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(Folder->CompareIDs(0, ID1, ID2)) & 0xFFFF);
}

namespace {

// Folder's BindToObject, then GetUIObjectOf and CreateViewObject when the first did
// not answer S_OK, each later attempt taking the place of the one before; then the
// desktop when nothing was found.
template<typename I>
ComPtr<I> BindChild(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner)
{
    ComPtr<I> result;
    if (Folder) {
        const HRESULT hr = Folder->BindToObject(ID, nullptr, I::Iid, result.PutVoid());
        // Any code but S_OK, S_FALSE included, leads to the other two attempts. GetUIObjectOf
        // takes items directly inside the folder, so that attempt suits an ID of one item, while
        // BindToObject also accepts a longer list.
        if (hr != S_OK) {
            PCUITEMID_CHILD items[] = {ID};
            Folder->GetUIObjectOf(Owner, 1, items, I::Iid, nullptr, result.PutVoid());
            Folder->CreateViewObject(Owner, I::Iid, result.PutVoid());
        }
    }
    // The desktop reads ID as a list that starts at the desktop itself, so this attempt suits an
    // absolute list. A refused bind leaves the result empty, but failing to get the desktop raises
    // EOleError from here.
    if (!result)
        DesktopIShellFolder()->BindToObject(ID, nullptr, I::Iid, result.PutVoid());
    return result;
}

}  // namespace

ComPtr<IShellFolder> BindChildFolder(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner)
{
    return BindChild<IShellFolder>(Folder, ID, Owner);
}

ComPtr<IShellDetails> BindChildDetails(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner)
{
    return BindChild<IShellDetails>(Folder, ID, Owner);
}

ComPtr<IShellFolder2> BindChildFolder2(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner)
{
    ComPtr<IShellFolder2> result;
    // Leaves before the desktop is requested, so an old platform gets the empty result and no
    // exception.
    if (OsMajorVersion() < 5)
        return result;
    // The order is the reverse of BindChild: the desktop comes first and Folder serves as the
    // fallback.
    const HRESULT hr = DesktopIShellFolder()->BindToObject(ID, nullptr, IID_IShellFolder2, result.PutVoid());
    if (hr != S_OK && Folder) {
        PCUITEMID_CHILD items[] = {ID};
        Folder->GetUIObjectOf(Owner, 1, items, IID_IShellFolder2, nullptr, result.PutVoid());
        Folder->BindToObject(ID, nullptr, IID_IShellFolder2, result.PutVoid());
    }
    return result;
}

SHCONTF ObjectTypesToEnumFlags(TShellObjectTypes Types)
{
    // The hidden flag only widens a listing: {otFolders, otHidden} gives SHCONTF_FOLDERS |
    // SHCONTF_INCLUDEHIDDEN, whereas otHidden alone selects neither folders nor non-folders.
    SHCONTF flags = 0;
    if (Types.Contains(TShellObjectType::otFolders))
        flags |= SHCONTF_FOLDERS;
    if (Types.Contains(TShellObjectType::otNonFolders))
        flags |= SHCONTF_NONFOLDERS;
    if (Types.Contains(TShellObjectType::otHidden))
        flags |= SHCONTF_INCLUDEHIDDEN;
    return flags;
}

TShellFolderCapabilities QueryCapabilities(IShellFolder *Folder, PCUITEMID_CHILD ID)
{
    using C = TShellFolderCapability;
    TShellFolderCapabilities result;
    if (!Folder)
        return result;
    // One request covers all the capabilities, and the table below picks the bits apart. A new
    // capability needs a row there and a bit that lies within this mask.
    const SFGAOF word = AttributesOf(Folder, ID, SFGAO_CAPABILITYMASK);
    const std::pair<SFGAOF, C> map[] = {
        {SFGAO_CANCOPY, C::fcCanCopy},           {SFGAO_CANDELETE, C::fcCanDelete}, {SFGAO_CANLINK, C::fcCanLink},
        {SFGAO_CANMOVE, C::fcCanMove},           {SFGAO_CANRENAME, C::fcCanRename}, {SFGAO_DROPTARGET, C::fcDropTarget},
        {SFGAO_HASPROPSHEET, C::fcHasPropSheet},
    };
    for (const auto &[bit, member] : map)
        if (word & bit)
            result.Include(member);
    return result;
}

TShellFolderProperties QueryProperties(IShellFolder *Folder, PCUITEMID_CHILD ID)
{
    using P = TShellFolderProperty;
    TShellFolderProperties result;
    if (!Folder)
        return result;
    // Cut, link, share and read-only: the read-only bit belongs in this request too,
    // or a folder that answers only what is asked never reports it.
    const SFGAOF first = AttributesOf(Folder, ID, SFGAO_GHOSTED | SFGAO_LINK | SFGAO_SHARE | SFGAO_READONLY);
    const SFGAOF second = AttributesOf(Folder, ID, 0x53000000);
    const std::pair<SFGAOF, P> firstMap[] = {
        {SFGAO_GHOSTED, P::fpCut},
        {SFGAO_LINK, P::fpIsLink},
        {SFGAO_READONLY, P::fpReadOnly},
        {SFGAO_SHARE, P::fpShared},
    };
    const std::pair<SFGAOF, P> secondMap[] = {
        {SFGAO_FILESYSTEM, P::fpFileSystem},
        {SFGAO_FILESYSANCESTOR, P::fpFileSystemAncestor},
        {SFGAO_REMOVABLE, P::fpRemovable},
        {SFGAO_VALIDATE, P::fpValidate},
    };
    for (const auto &[bit, member] : firstMap)
        if (first & bit)
            result.Include(member);
    for (const auto &[bit, member] : secondMap)
        if (second & bit)
            result.Include(member);
    return result;
}

bool QueryIsLink(IShellFolder *Folder, PCUITEMID_CHILD ID)
{
    return Folder && (AttributesOf(Folder, ID, SFGAO_LINK) & SFGAO_LINK);
}

bool QueryIsFolder(IShellFolder *Folder, PCUITEMID_CHILD ID)
{
    if (!Folder)
        return false;
    const SFGAOF word = AttributesOf(Folder, ID, SFGAO_FOLDER);
    TOsVersion os;
    GetOsVersion(os);
    if (os.Major >= 5 && os.Minor > 0)
        return (word & SFGAO_FOLDER) && !(word & SFGAO_STREAM);
    return word & SFGAO_FOLDER;
}

bool QueryHasSubFolders(IShellFolder *Folder, PCUITEMID_CHILD ID)
{
    return Folder && (AttributesOf(Folder, ID, SFGAO_HASSUBFOLDER) & SFGAO_HASSUBFOLDER);
}

QString StrRetText(PCUIDLIST_RELATIVE ID, STRRET &StrRet, const QString &Text)
{
    // Text survives only for an unknown record type; each known type replaces it, if need be with
    // the empty text.
    QString result = Text;
    switch (StrRet.uType) {
    case STRRET_WSTR:
        result.clear();
        if (StrRet.pOleStr) {
            // fromUtf16 makes its own copy, so the shell's string can be freed right after.
            // Clearing the pointer keeps a second reading of the same record from freeing it
            // again.
            result = QString::fromUtf16(StrRet.pOleStr);
            IMalloc *malloc = nullptr;
            SHGetMalloc(&malloc);
            malloc->Free(StrRet.pOleStr);
            StrRet.pOleStr = nullptr;
        }
        break;
    case STRRET_OFFSET:
        result.clear();
        if (ID) {
            // The text lies in the first item; an offset outside it gives no text.
            const auto *item = reinterpret_cast<const std::uint8_t *>(ID);
            const UINT cb = byteio::LoadU16(item);
            // The offset counts from the start of the item, size field included. With cb 20 and
            // offset 4, the text is sought in bytes 4 to 19; the terminator's cb of 0 admits no
            // offset at all.
            if (StrRet.uOffset < cb)
                result = AnsiText(std::span(item + StrRet.uOffset, cb - StrRet.uOffset));
        }
        break;
    case STRRET_CSTR:
        result = AnsiText(std::span(reinterpret_cast<const std::uint8_t *>(StrRet.cStr), sizeof StrRet.cStr));
        break;
    default:
        break;
    }
    return RemoveDirectionMarks(result);
}

QString ItemDisplayName(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, SHGDNF Flags)
{
    if (!Folder)
        return QStringLiteral("parentfolder = nil");
    STRRET record;  // all zeros: a failed call reads as the empty text
    Folder->GetDisplayNameOf(ID, Flags, &record);
    const QString result = StrRetText(ID, record);
    // The test on Flags ends the recursion: the second call asks for SHGDN_NORMAL, so its answer
    // is returned even if it again begins with "::{".
    if (result.startsWith(QLatin1String("::{")) && Flags != SHGDN_NORMAL)
        return ItemDisplayName(Folder, ID, SHGDN_NORMAL);
    return result;
}

bool IsFileItem(PCUIDLIST_RELATIVE ID)
{
    if (!ID)
        return false;
    const auto *item = reinterpret_cast<const std::uint8_t *>(ID);
    const std::uint16_t cb = byteio::LoadU16(item);
    // cb counts its own two bytes, so the class byte at offset 2 exists only from cb 3 on. For the
    // empty list (cb 0), reading it would go past the terminator.
    if (cb < 3)
        return false;
    const std::uint8_t type = item[2];
    return (type & shellitem::ClassGroupMask) == shellitem::GroupFileSystem && !(type & shellitem::FileIsFolder);
}

int SystemImageIndex(PCIDLIST_ABSOLUTE ID, bool Large, bool Open, int *Overlay)
{
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_PIDL;
    if (Open)
        flags |= SHGFI_OPENICON;
    if (!Large)
        flags |= SHGFI_SMALLICON;
    if (Overlay)
        flags |= SHGFI_ADDOVERLAYS | SHGFI_OVERLAYINDEX;
    // SHGFI_PIDL makes the shell take the first argument as an item list instead of a path.
    SHFILEINFOW info;
    SHGetFileInfoW(ID, 0, &info, flags);
    // When the overlay was requested, the shell packs it into the top 8 bits of iIcon, and both
    // parts must be separated: 0x02000005 means overlay 2 and image index 5.
    if (!Overlay)
        return info.iIcon;
    *Overlay = (info.iIcon >> 24) & 0xFF;
    return info.iIcon & 0xFFFFFF;
}

bool ReadLinkIDList(const QString &FileName, PIDLIST_ABSOLUTE &ID)
{
    // Whatever ID held is overwritten, not freed, so a caller must not pass in a list it still
    // owns.
    ID = nullptr;
    if (!kernel::FileExists(FileName))
        return false;
    if (FAILED(CoInitialize()))
        return false;
    bool result = false;
    {
        // This inner block releases both interfaces before CoUninitialize runs; released later,
        // they would be called after COM had shut down on this thread.
        ComPtr<IShellLinkA> link;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid()))) {
            if (auto file = link.As<IPersistFile>()) {
                // A failed load leaves the object empty, which then has no target list.
                file->Load(FileName, STGM_READ);
                // S_FALSE means "no list": that is no target either.
                result = link->GetIDList(&ID) == S_OK && ID;
                if (!result) {
                    // A call that did not count as success may still have stored a list; it is
                    // freed here because the caller gets False and would not free it.
                    FreeIDList(ID);
                    ID = nullptr;
                }
            }
        }
    }
    CoUninitialize();
    return result;
}

bool FolderShortcutTarget(const QString &Directory, PIDLIST_ABSOLUTE &ID)
{
    // Cleared here as well, since ReadLinkIDList is not reached when the file is absent.
    ID = nullptr;
    const QString linkFile = IncludeTrailingPathDelimiter(Directory) + QStringLiteral("target.lnk");
    return kernel::FileExists(linkFile) && ReadLinkIDList(linkFile, ID);
}
