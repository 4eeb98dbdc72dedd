/*
 * Implements the folder objects of the shell namespace on top of item ID lists. BindFolder turns
 * an absolute list into a location and creates the matching folder class; a shared base then
 * parses, binds, compares, names and renames, and the desktop, computer and file-system folders
 * override what differs. Lists deeper than one item are handled by binding to the parent or child
 * folder and asking it. Enumeration chains item sources behind one enumerator, which pulls items
 * one at a time. Detail columns take their format from a table and their text from the file on
 * disk, or from the item's stored data when the file cannot be read.
 */
#include "IShellFolderImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "ContextMenuImpl.h"
#include "FolderShared.h"
#include "platform/bytes/ByteReader.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;

namespace shellns {

namespace {

// A drive root already ends in a backslash, so "C:\" and "a" give "C:\a", while "C:\dir" and "a"
// give "C:\dir\a". An empty folder would give "\a", so code whose folder may have no path has to
// test for that first.
QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith('\\') ? folder + name : folder + '\\' + name;
}

// Number of items the list of a Windows path has before its components.
qsizetype PrefixItems(const TSplitPath &split)
{
    if (!split.Drive.isNull())
        return 2;                          // Computer, drive
    return split.Share.isEmpty() ? 2 : 3;  // Network, server[, share]
}

// The result points into the list passed in, so it must be cloned before that list is freed. A
// count beyond the end stops at the terminator and yields an empty list.
PCUIDLIST_RELATIVE SkipItems(PCUIDLIST_RELATIVE pidl, qsizetype count)
{
    for (qsizetype i = 0; i < count && !ILIsEmpty(pidl); ++i)
        pidl = ILGetNext(pidl);
    return pidl;
}

// Attributes of the last item of an absolute list, asked of its parent's place.
SFGAOF AttributesOfAbsolute(PCIDLIST_ABSOLUTE pidl, SFGAOF mask)
{
    // The empty list is the desktop itself, which has no parent and no last item to read, so its
    // attributes are fixed here.
    if (ILIsEmpty(pidl))
        return mask & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR);
    // ILRemoveLastID shortens a list in place, so it works on a clone and the caller's list stays
    // whole.
    const TIDListPtr parent(ILClone(pidl));
    ILRemoveLastID(parent.get());
    const TLocation where = Locate(parent.get());
    const std::optional<TShellItem> item = ReadFirstItem(ILFindLastID(pidl));
    if (!item)
        return 0;
    // Only drives and folders hand their path on. Other locations, servers included, pass an empty
    // path even where the location has one.
    const bool hasPath = where.Kind == TLocation::Drive || where.Kind == TLocation::Folder;
    return ItemAttributes(hasPath ? where.Path : QString(), *item, mask);
}

// Hands out items that were built beforehand. Next copies each one, so the stored items are still
// there after a Rewind.
class TFixedSource final : public TItemSource {
public:
    explicit TFixedSource(std::vector<std::vector<std::uint8_t>> items) : FItems(std::move(items)) {}
    bool Next(std::vector<std::uint8_t> &item) override
    {
        if (FPos >= FItems.size())
            return false;
        item = FItems[FPos++];
        return true;
    }
    void Rewind() override { FPos = 0; }

private:
    std::vector<std::vector<std::uint8_t>> FItems;
    std::size_t FPos = 0;
};

// Reads the folder lazily: one find record per item asked for, its name never made
// into a string of its own.
class TFolderSource final : public TItemSource {
public:
    TFolderSource(QString path, SHCONTF flags) : FMask(JoinPath(path, QStringLiteral("*"))), FFlags(flags) {}
    ~TFolderSource() override { Close(); }
    // Also serves as the restart: an earlier search is closed first. A successful find already
    // delivers an entry, so FPending means that FEntry holds an entry Next has not looked at yet.
    bool Open()
    {
        Close();
        FHandle = kernel::FindFirstEntry(FMask, FEntry);
        FPending = FHandle != kernel::INVALID_HANDLE_VALUE;
        return FPending;
    }
    bool Next(std::vector<std::uint8_t> &item) override
    {
        // Runs one entry ahead. The current entry is turned into an item, the search moves on, and
        // only then is the item returned; unwanted entries are passed over in the same loop.
        while (FPending) {
            // The item is made before the next entry reuses the handle's name.
            const bool wanted = Wanted(FEntry);
            if (wanted)
                MakeFileItem(FEntry.Name, FileItemDataOf(FEntry.Data), item);
            FPending = kernel::FindNextEntry(FHandle, FEntry);
            if (wanted)
                return true;
        }
        return false;
    }
    // Searches the folder anew, so entries added or removed since the first pass show up. If the
    // folder can no longer be opened, FPending stays false and Next just reports the end.
    void Rewind() override { Open(); }

private:
    // Applies the SHCONTF flags to one entry. A hidden file needs both SHCONTF_INCLUDEHIDDEN and
    // SHCONTF_NONFOLDERS; with neither the folder nor the non-folder flag set, nothing passes.
    bool Wanted(const kernel::TFindEntry &entry) const
    {
        if (entry.Name == u"." || entry.Name == u"..")
            return false;
        const std::uint32_t attributes = entry.Data.dwFileAttributes;
        if ((attributes & kernel::FILE_ATTRIBUTE_HIDDEN) && !(FFlags & SHCONTF_INCLUDEHIDDEN))
            return false;
        const bool folder = (attributes & kernel::FILE_ATTRIBUTE_DIRECTORY) != 0;
        return folder ? (FFlags & SHCONTF_FOLDERS) != 0 : (FFlags & SHCONTF_NONFOLDERS) != 0;
    }
    void Close()
    {
        // Resetting the handle afterwards makes a repeated call harmless, as happens when a failed
        // Open is followed by the destructor.
        if (FHandle != kernel::INVALID_HANDLE_VALUE)
            kernel::FindClose(FHandle);
        FHandle = kernel::INVALID_HANDLE_VALUE;
        FPending = false;
    }

    QString FMask;
    SHCONTF FFlags;
    kernel::HANDLE_FIND FHandle = kernel::INVALID_HANDLE_VALUE;
    kernel::TFindEntry FEntry;
    bool FPending = false;
};

// Presents several sources as one sequence, in the order of the vector. FCurrent is the source
// being read and moves on only once that source has run out.
class TEnumIDList final : public TComObject<IEnumIDList> {
public:
    explicit TEnumIDList(std::vector<std::unique_ptr<TItemSource>> sources) : FSources(std::move(sources)) {}

    HRESULT Next(ULONG celt, PITEMID_CHILD *rgelt, ULONG *fetched) override
    {
        // The count may be left out only when at most one item is asked for, since the return code
        // then tells whether it came.
        if (!rgelt || (celt > 1 && !fetched))
            return E_POINTER;
        ULONG count = 0;
        // The count is tested before an item is drawn, so none is lost beyond the request. With
        // celt 10 and seven items left, the caller gets seven lists, fetched is 7 and the result
        // is S_FALSE. A list that cannot be allocated ends the batch the same way. The caller owns
        // the lists it receives.
        while (count < celt && NextItem(FItem)) {
            rgelt[count] = MakeChildList(FItem);
            if (!rgelt[count])
                break;
            ++count;
        }
        if (fetched)
            *fetched = count;
        return count == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        // Sources cannot jump, so skipped items are read and dropped. S_FALSE means the sequence
        // ended before celt items had passed.
        std::vector<std::uint8_t> item;
        for (ULONG i = 0; i < celt; ++i)
            if (!NextItem(item))
                return S_FALSE;
        return S_OK;
    }
    HRESULT Reset() override
    {
        // Every source is rewound, including those not reached yet, before reading starts again at
        // the first.
        for (auto &source : FSources)
            source->Rewind();
        FCurrent = 0;
        return S_OK;
    }

private:
    bool NextItem(std::vector<std::uint8_t> &item)
    {
        // A source that has ended is not asked again until Reset, because FCurrent keeps its place
        // between calls.
        for (; FCurrent < FSources.size(); ++FCurrent)
            if (FSources[FCurrent]->Next(item))
                return true;
        return false;
    }

    std::vector<std::unique_ptr<TItemSource>> FSources;
    std::size_t FCurrent = 0;
    std::vector<std::uint8_t> FItem;  // the room of one item, used again for the next
};

QDateTime LocalTimeOf(std::uint64_t fileTime)
{
    // A file time counts steps of 100 ns from 1601, and the constant is the distance to 1970. For
    // 116444736010000000 the difference is 10000000, divided by 10000 that is 1000 ms: one second
    // past midnight UTC on 1 January 1970.
    const qint64 ms = (static_cast<qint64>(fileTime) - 116444736000000000LL) / 10000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool IsSameEntry(const QByteArray &a, const QByteArray &b)
{
    // lstat looks at a symbolic link itself and not at its target, so a link and the file it
    // points to count as different. Device and inode are compared together because inode numbers
    // repeat across file systems. A path that cannot be read gives false.
    struct stat x, y;
    return lstat(a.constData(), &x) == 0 && lstat(b.constData(), &y) == 0 && x.st_dev == y.st_dev
           && x.st_ino == y.st_ino;
}

// Orders by unsigned byte value, and a sequence that is the beginning of the other comes first:
// {1, 2} before {1, 2, 0}. The test for n keeps memcmp away from the data pointer of an empty
// span, which may be null.
int CompareBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    const std::size_t n = std::min(a.size(), b.size());
    if (n > 0)
        if (const int c = std::memcmp(a.data(), b.data(), n))
            return Sign(c);
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Accepts one path component under the Windows rules. Both separators are refused, so SetNameOf
// can append the name to the folder path without the result ending up in another folder.
bool IsValidName(const QString &name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return false;
    return true;
}

// IShellDetails of a folder that describes its columns through GetDetailsOf.
class TFolderDetails final : public TComObject<IShellDetails> {
public:
    // Keeps the folder in a ComPtr because each call is passed on to it, possibly after the caller
    // has let go of its own folder pointer.
    explicit TFolderDetails(IShellFolder2 *folder) : FFolder(ComPtr<IShellFolder2>::Share(folder)) {}
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override
    {
        return FFolder->GetDetailsOf(pidl, column, details);
    }
    // The caller sorts by the column itself.
    HRESULT ColumnClick(UINT) override { return S_FALSE; }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void **object) override
    {
        // Other interfaces are asked of the folder and come back as the folder's own.
        // IShellFolder2 is refused, so it cannot be reached by way of the details object.
        if (riid == IID_IShellFolder2)
            return E_NOINTERFACE;
        return FFolder->QueryInterface(riid, object);
    }

private:
    ComPtr<IShellFolder2> FFolder;
};

}  // namespace

std::unique_ptr<TItemSource> FixedItems(std::vector<std::vector<std::uint8_t>> items)
{
    return std::make_unique<TFixedSource>(std::move(items));
}

// Opens the search at once instead of at the first Next, so that an unreadable or empty search
// shows as nullptr. The failed source has no handle to close, so its destructor makes no kernel
// call and the caller can still read kernel::LastError.
std::unique_ptr<TItemSource> FolderEntries(const QString &path, SHCONTF flags)
{
    auto source = std::make_unique<TFolderSource>(path, flags);
    if (!source->Open())
        return nullptr;
    return source;
}

IEnumIDList *MakeEnumerator(std::vector<std::unique_ptr<TItemSource>> sources)
{
    return new TEnumIDList(std::move(sources));
}

// ---------------------------------------------------------------------------
// TShellFolderBase

TShellFolderBase::TShellFolderBase(PCIDLIST_ABSOLUTE self, const QString &path) : FSelf(ILClone(self)), FPath(path) {}

TShellFolderBase::~TShellFolderBase()
{
    // FSelf is the clone made in the constructor, so the list the caller passed in is not touched.
    ILFree(FSelf);
}

// IShellFolder2 is the interface this class is built on, and the base class would hand it out
// unasked. A folder that offers no details has to refuse it here, before the base sees the
// request; such a folder is used through IShellFolder.
HRESULT TShellFolderBase::QueryInterface(REFIID riid, void **object)
{
    if (riid == IID_IShellFolder2 && !OffersDetails()) {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    return TComObject<IShellFolder2>::QueryInterface(riid, object);
}

HRESULT TShellFolderBase::QueryExtraInterface(REFIID riid, void **object)
{
    // The details object is new and is returned with the reference it was created with. The folder
    // pointer below refers to this existing object and therefore needs its own AddRef.
    if (riid == IID_IShellDetails && OffersShellDetails()) {
        *object = static_cast<IShellDetails *>(new TFolderDetails(this));
        return S_OK;
    }
    if (riid != IID_IShellFolder)
        return E_NOINTERFACE;
    *object = static_cast<IShellFolder *>(this);
    AddRef();
    return S_OK;
}

// Default for folders that cannot parse text: every name is refused, with the output list cleared.
HRESULT TShellFolderBase::ParseDisplayName(HWND, IBindCtx *, const QString &, ULONG *, PIDLIST_RELATIVE *pidl, ULONG *)
{
    if (pidl)
        *pidl = nullptr;
    return E_INVALIDARG;
}

// Parses the full path from the desktop down and then cuts off the items that lead to this folder.
// For the folder C:\Users and the path C:\Users\x\y the full list is computer, C:, Users, x, y;
// two prefix items and one component are skipped, which leaves x, y. textLength is the length of
// what the caller typed, because fullPath also contains the folder's own path.
HRESULT TShellFolderBase::ParseBelowPath(const QString &fullPath, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                                         ULONG *attributes, qsizetype textLength)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    // The folder's own path tells how many items to skip, so a folder without a path that can be
    // split cannot parse this way.
    const std::optional<TSplitPath> self = SplitWindowsPath(Path());
    if (!self)
        return E_INVALIDARG;
    PIDLIST_ABSOLUTE full = nullptr;
    const HRESULT hr = IDListFromPath(fullPath, true, &full);
    if (FAILED(hr))
        return hr;
    *pidl = ILClone(SkipItems(full, PrefixItems(*self) + self->Parts.size()));
    // Asked of the full list, since the attributes depend on where the parent lies. This has to
    // come before ILFree, and only the bits set on entry are asked for.
    if (attributes && *attributes)
        *attributes = AttributesOfAbsolute(full, *attributes);
    ILFree(full);
    if (eaten)
        *eaten = static_cast<ULONG>(textLength);
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

// A folder with nothing to list still returns a working enumerator, so callers need no special
// case for null.
HRESULT TShellFolderBase::EnumObjects(HWND, SHCONTF, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = MakeEnumerator({});
    return S_OK;
}

HRESULT TShellFolderBase::BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx *, REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (ILIsEmpty(pidl))
        return E_INVALIDARG;
    // The relative list is appended to the folder's own and resolved from the desktop in one step,
    // so a list of any depth binds without creating the folders between.
    const TIDListPtr full(ILCombine(FSelf, pidl));
    const HRESULT hr = BindFolder(full.get(), riid, out);
    return hr;
}

// The default order ignores the column. Folders with detail columns override this.
int TShellFolderBase::CompareChildren(LPARAM, const TShellItem &a, const TShellItem &b)
{
    return CompareItems(a, b);
}

// Compares level by level: the first items here, and if they are equal, the rest by the child
// folder. The order of "docs\a.txt" and "docs\b.txt" is thus decided by the folder docs.
HRESULT TShellFolderBase::CompareIDs(LPARAM column, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2)
{
    if (!pidl1 || !pidl2)
        return E_INVALIDARG;
    // An empty list sorts before one that has items, and two empty lists are equal.
    if (ILIsEmpty(pidl1) || ILIsEmpty(pidl2))
        return OrderResult(ILIsEmpty(pidl1) == ILIsEmpty(pidl2) ? 0 : (ILIsEmpty(pidl1) ? -1 : 1));
    const std::optional<TShellItem> a = ReadFirstItem(pidl1), b = ReadFirstItem(pidl2);
    if (!a || !b)
        return E_INVALIDARG;
    // The parameter holds the column number and the SHCIDS flags in one value; the masks below
    // take them apart.
    const std::uint32_t bits = static_cast<std::uint32_t>(column);
    int order = 0;
    if (bits & std::uint32_t(SHCIDS_CANONICALONLY)) {
        // Identity only: the stored names, exactly.
        order = a->Kind == b->Kind && a->Kind == TItemKind::FileSystem ? Sign(a->Name.compare(b->Name))
                                                                       : CompareItems(*a, *b);
    } else {
        order = CompareChildren(LPARAM(bits & std::uint32_t(SHCIDS_COLUMNMASK)), *a, *b);
    }
    // The bytes are looked at only when the chosen order finds no difference, so this flag
    // separates otherwise equal items without changing how the others sort.
    if (order == 0 && (bits & std::uint32_t(SHCIDS_ALLFIELDS)))
        order = CompareBytes(FirstItemBytes(pidl1), FirstItemBytes(pidl2));
    if (order != 0)
        return OrderResult(order);
    // The first items are equal here. If one list ends, it is the shorter path and comes first:
    // "docs" before "docs\a.txt".
    PCUIDLIST_RELATIVE rest1 = ILGetNext(pidl1), rest2 = ILGetNext(pidl2);
    if (ILIsEmpty(rest1) || ILIsEmpty(rest2))
        return OrderResult(ILIsEmpty(rest1) == ILIsEmpty(rest2) ? 0 : (ILIsEmpty(rest1) ? -1 : 1));
    // Either first item would do, as they compare equal. The column value is passed on whole, so
    // the flags apply at the deeper levels too.
    const TIDListPtr first(ILCloneFirst(pidl1));
    ComPtr<IShellFolder> child;
    HRESULT hr = BindToObject(first.get(), nullptr, IID_IShellFolder, child.PutVoid());
    if (FAILED(hr))
        return hr;
    return child->CompareIDs(column, rest1, rest2);
}

HRESULT TShellFolderBase::CreateViewObject(HWND, REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Leads through QueryInterface to QueryExtraInterface, which creates the details object. No
    // other view object is provided.
    if (riid == IID_IShellDetails && OffersShellDetails())
        return QueryInterface(riid, out);
    return E_NOINTERFACE;
}

// Splits a deep list into its parent folder and its last item. The last item points into the
// caller's list and not into the temporary clone, so it is valid as long as the caller's list is.
// The parent comes with a reference the caller must release.
HRESULT TShellFolderBase::BindParentOf(PCUIDLIST_RELATIVE pidl, IShellFolder **parent, PCUITEMID_CHILD *last)
{
    const TIDListPtr head(ILClone(pidl));
    ILRemoveLastID(head.get());
    *last = ILFindLastID(pidl);
    const HRESULT hr = BindToObject(head.get(), nullptr, IID_IShellFolder, reinterpret_cast<void **>(parent));
    return hr;
}

// Answers with the attributes that all the given items share. The result starts as the requested
// mask and each item can only clear bits: for a file and a folder together, SFGAO_FOLDER does not
// survive.
HRESULT TShellFolderBase::GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF *inOut)
{
    if (!inOut || (cidl > 0 && !apidl))
        return E_POINTER;
    const SFGAOF mask = *inOut;
    // No items means the question is about this folder itself.
    if (cidl == 0) {
        *inOut = AttributesOfAbsolute(FSelf, mask);
        return S_OK;
    }
    const QString folderPath = Path();
    SFGAOF common = mask;
    for (UINT i = 0; i < cidl; ++i) {
        if (ILIsEmpty(apidl[i]))
            return E_INVALIDARG;
        SFGAOF one = mask;
        // An item further down is answered by the folder that holds it, because its path and the
        // rules for its kind are known there.
        if (ILGetCount(apidl[i]) > 1) {
            ComPtr<IShellFolder> parent;
            PCUITEMID_CHILD last = nullptr;
            const HRESULT hr = BindParentOf(apidl[i], parent.Put(), &last);
            if (FAILED(hr))
                return hr;
            parent->GetAttributesOf(1, &last, &one);
        } else {
            const std::optional<TShellItem> item = ReadFirstItem(apidl[i]);
            if (!item)
                return E_INVALIDARG;
            one = ChildAttributes(*item, mask);
            // Validation asks the disk only for file-system items in a folder that has a path. The
            // first missing file ends the call with an error and no attributes, whatever the other
            // items would have said.
            if ((mask & SFGAO_VALIDATE) && item->Kind == TItemKind::FileSystem && !folderPath.isEmpty()
                && kernel::GetFileAttributesW(JoinPath(folderPath, item->Name)) == kernel::INVALID_FILE_ATTRIBUTES) {
                *inOut = 0;
                return HResultFromWin32(ERROR_FILE_NOT_FOUND);
            }
        }
        common &= one;
    }
    *inOut = common;
    return S_OK;
}

// Context menus are the only objects offered for items. For those, the output pointer is left to
// CreateItemContextMenu; in all other cases it is cleared here.
HRESULT TShellFolderBase::GetUIObjectOf(HWND, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT *, void **out)
{
    if (riid == IID_IContextMenu || riid == IID_IContextMenu2)
        return CreateItemContextMenu(FSelf, cidl, apidl, riid, out);
    if (out)
        *out = nullptr;
    return E_NOINTERFACE;
}

// Names the folder the way its parent would: the last item of its list, read together with the
// parent's path. This needs at least one item, so the desktop with its empty list overrides it.
QString TShellFolderBase::OwnName(SHGDNF flags)
{
    const TIDListPtr parent(ILClone(FSelf));
    ILRemoveLastID(parent.get());
    const TLocation where = Locate(parent.get());
    const std::optional<TShellItem> item = ReadFirstItem(ILFindLastID(FSelf));
    if (!item)
        return QString();
    const bool hasPath = where.Kind == TLocation::Drive || where.Kind == TLocation::Folder;
    return ItemName(hasPath ? where.Path : QString(), *item, flags);
}

HRESULT TShellFolderBase::GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name)
{
    if (!name)
        return E_POINTER;
    if (!pidl)
        return E_INVALIDARG;
    // An empty list asks for the folder's own name. A deeper list goes to the parent of its last
    // item, so ChildName only sees direct children.
    if (ILIsEmpty(pidl))
        return SetStrRet(name, OwnName(flags));
    if (ILGetCount(pidl) > 1) {
        ComPtr<IShellFolder> parent;
        PCUITEMID_CHILD last = nullptr;
        const HRESULT hr = BindParentOf(pidl, parent.Put(), &last);
        if (FAILED(hr))
            return hr;
        return parent->GetDisplayNameOf(last, flags, name);
    }
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    if (!item || item->Kind == TItemKind::Unknown)
        return E_INVALIDARG;
    return SetStrRet(name, ChildName(*item, flags));
}

// ChildName and ChildAttributes are the points where a folder can supply its own answers for a
// direct child. Path() is asked at each call because an override may return a path that changes.
QString TShellFolderBase::ChildName(const TShellItem &item, SHGDNF flags)
{
    return ItemName(Path(), item, flags);
}

SFGAOF TShellFolderBase::ChildAttributes(const TShellItem &item, SFGAOF mask)
{
    return ItemAttributes(Path(), item, mask);
}

HRESULT TShellFolderBase::SetNameOf(HWND, PCUITEMID_CHILD pidl, const QString &name, SHGDNF, PITEMID_CHILD *pidlOut)
{
    if (pidlOut)
        *pidlOut = nullptr;
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    const QString folderPath = Path();
    // Only a direct child that is a file-system entry can be renamed, and only in a folder with a
    // path. Drives, root items and deeper lists are refused.
    if (!item || item->Kind != TItemKind::FileSystem || folderPath.isEmpty() || ILGetCount(pidl) != 1)
        return E_INVALIDARG;
    if (!IsValidName(name))
        return HResultFromWin32(ERROR_INVALID_NAME);
    const QString oldPath = JoinPath(folderPath, item->Name), newPath = JoinPath(folderPath, name);
    const std::optional<QString> from = kernel::WindowsToLinux(oldPath), folder = kernel::WindowsToLinux(folderPath);
    if (!from || !folder)
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    // The new name as written: translating the whole path would find the old entry
    // again by its case-insensitive match when only the case changes.
    const QString to = (folder->endsWith('/') ? *folder : *folder + '/') + name;
    // An unchanged name needs no rename, but the caller still gets a fresh list below.
    if (*from != to) {
        const QByteArray source = kernel::LinuxPathToBytes(*from), target = kernel::LinuxPathToBytes(to);
        // Never replaces an existing entry; on a file system that ignores case the
        // "existing" entry of a case-only change is the entry itself.
        int rc = renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        // Renaming "Readme.txt" to "README.txt" where case is ignored first fails with EEXIST;
        // both names lead to the same inode, so the second call goes through without the flag. If
        // a different file has the new name, this step is skipped and the error stands.
        if (rc != 0 && errno == EEXIST && IsSameEntry(source, target))
            rc = renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0);
        if (rc != 0)
            return HResultFromWin32(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                                    : errno == ENOENT ? ERROR_FILE_NOT_FOUND
                                                      : ERROR_ACCESS_DENIED);
    }
    if (!pidlOut)
        return S_OK;
    kernel::WIN32_FIND_DATAW data;
    TFileItemData itemData;
    // The returned item describes the file as it is after the rename. If its data cannot be read,
    // the item carries just the new name and whether the old one was a folder.
    if (kernel::GetFileData(newPath, data)) {
        itemData = FileItemDataOf(data);
    } else {
        itemData.Name = name;
        itemData.IsFolder = item->IsFolder;
    }
    *pidlOut = MakeChildList(MakeFileItem(itemData));
    return *pidlOut ? S_OK : E_OUTOFMEMORY;
}

// A folder without columns of its own answers E_NOTIMPL both here and in GetDetailsOf.
HRESULT TShellFolderBase::GetDefaultColumnState(UINT, SHCOLSTATEF *state)
{
    if (state)
        *state = 0;
    return E_NOTIMPL;
}

HRESULT TShellFolderBase::GetDetailsOf(PCUITEMID_CHILD, UINT, SHELLDETAILS *)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// TDesktopFolder

namespace {
// Two zero bytes are the terminator alone, which makes a list without items: the desktop. The cast
// does no harm because the base constructor only clones from it.
PIDLIST_ABSOLUTE EmptyList()
{
    static const std::uint8_t terminator[2] = {0, 0};
    return reinterpret_cast<PIDLIST_ABSOLUTE>(const_cast<std::uint8_t *>(terminator));
}
}  // namespace

TDesktopFolder::TDesktopFolder() : TShellFolderBase(EmptyList(), DesktopDirectory()) {}

QString TDesktopFolder::Path() const
{
    // One desktop object may serve a long time; its folder follows the user's settings.
    return DesktopDirectory();
}

// For parsing, the desktop's name is its directory. If there is none, the plain name is returned
// even then.
QString TDesktopFolder::OwnName(SHGDNF flags)
{
    if ((flags & SHGDN_FORPARSING) && !Path().isEmpty())
        return Path();
    return QStringLiteral("Desktop");
}

// Accepts a class ID in the form "::{...}", the same with a path after it, or an ordinary path.
// All lists built here start at the desktop, so they are absolute and can be given to
// AttributesOfAbsolute as they are.
HRESULT TDesktopFolder::ParseDisplayName(HWND owner, IBindCtx *bc, const QString &text, ULONG *eaten,
                                         PIDLIST_RELATIVE *pidl, ULONG *attributes)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    if (text.isEmpty())
        return E_INVALIDARG;
    if (text.startsWith(QLatin1String("::{"))) {
        // The ID is taken with its braces, from index 2 up to and including the closing one. With
        // the usual 36 characters inside, the brace is at index 39, and 39 - 1 gives the 38
        // characters needed.
        const qsizetype close = text.indexOf('}');
        const std::optional<GUID> clsid = close > 0 ? GUID::FromString(text.mid(2, close - 1).toStdString())
                                                    : std::nullopt;
        if (!clsid || !FindRootFolder(*clsid))
            return E_INVALIDARG;
        const std::vector<std::uint8_t> rootItem = RootItemFor(*clsid);
        // One backslash between the ID and the path is dropped, so "::{...}" and "::{...}\" both
        // mean the root folder itself.
        QString rest = text.mid(close + 1);
        if (rest.startsWith('\\'))
            rest.remove(0, 1);
        if (rest.isEmpty()) {
            *pidl = MakeChildList(rootItem);
            if (attributes && *attributes)
                *attributes = AttributesOfAbsolute(*pidl, *attributes);
            if (eaten)
                *eaten = static_cast<ULONG>(text.size());
            return *pidl ? S_OK : E_OUTOFMEMORY;
        }
        if (*clsid == CLSID_MyComputer) {
            // "::{Computer}\C:\..." is the path below the computer folder.
            const HRESULT hr = ParseDisplayName(owner, bc, rest, eaten, pidl, attributes);
            // The inner call counted only the text behind the ID, so the count is set again to
            // cover the whole input.
            if (SUCCEEDED(hr) && eaten)
                *eaten = static_cast<ULONG>(text.size());
            return hr;
        }
        // Any other virtual folder parses the rest itself ("::{user's files}\Dokumente").
        const TIDListPtr root(MakeChildList(rootItem));
        ComPtr<IShellFolder> folder;
        if (!root || FAILED(BindToObject(root.get(), bc, IID_IShellFolder, folder.PutVoid())))
            return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        // The folder returns a list relative to itself, which is joined to the root item below.
        // Attributes are not requested from it, since they are taken from the joined list.
        TIDListPtr below;
        ULONG belowEaten = 0;
        const HRESULT hr = folder->ParseDisplayName(owner, bc, rest, &belowEaten, IDListOut(below), nullptr);
        // The ID itself was valid, so a rest that the folder does not understand is reported as
        // something not found and not as a bad argument.
        if (FAILED(hr))
            return hr == E_INVALIDARG ? HResultFromWin32(ERROR_FILE_NOT_FOUND) : hr;
        *pidl = ILCombine(root.get(), below.get());
        if (!*pidl)
            return E_OUTOFMEMORY;
        if (attributes && *attributes)
            *attributes = AttributesOfAbsolute(*pidl, *attributes);
        if (eaten)
            *eaten = static_cast<ULONG>(text.size());
        return S_OK;
    }
    // The list from IDListFromPath already starts at the desktop, so it goes to the caller as it
    // is, without a clone, and the caller frees it.
    PIDLIST_ABSOLUTE full = nullptr;
    const HRESULT hr = IDListFromPath(text, true, &full);
    if (FAILED(hr))
        return hr;
    if (attributes && *attributes)
        *attributes = AttributesOfAbsolute(full, *attributes);
    if (eaten)
        *eaten = static_cast<ULONG>(text.size());
    *pidl = full;
    return S_OK;
}

// Lists the root folders first and then the entries of the desktop directory. The roots count as
// folders, so they are left out when only non-folders are wanted.
HRESULT TDesktopFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<std::unique_ptr<TItemSource>> sources;
    if (flags & SHCONTF_FOLDERS) {
        std::vector<std::vector<std::uint8_t>> roots;
        for (const TRootFolderInfo &info : RootFolders()) {
            if (!info.OnDesktop)
                continue;
            // The user's folder is there only while a drive covers the home folder.
            if (info.Clsid == CLSID_UsersFiles && !kernel::LinuxToWindows(*SpecialFolderLinuxPath(CSIDL_PROFILE)))
                continue;
            roots.push_back(MakeRootItem(info.Clsid, info.SortIndex));
        }
        sources.push_back(FixedItems(std::move(roots)));
    }
    // If the directory is missing or cannot be opened, the desktop still lists its root folders
    // and the call succeeds.
    if (!Path().isEmpty())
        if (auto entries = FolderEntries(Path(), flags))
            sources.push_back(std::move(entries));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

// ---------------------------------------------------------------------------
// TComputerFolder

TComputerFolder::TComputerFolder(PCIDLIST_ABSOLUTE self) : TShellFolderBase(self, QString()) {}

HRESULT TComputerFolder::ParseDisplayName(HWND, IBindCtx *, const QString &text, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                                          ULONG *attributes)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    const std::optional<TSplitPath> split = SplitWindowsPath(text);
    // Only paths with a drive letter lie below the computer; a network path is refused.
    if (!split || split->Drive.isNull())
        return E_INVALIDARG;
    // The full list begins with the computer item, which is this folder, so the result starts one
    // item later: computer, C:, Users becomes C:, Users. The result is a clone because the full
    // list is freed afterwards.
    PIDLIST_ABSOLUTE full = nullptr;
    const HRESULT hr = IDListFromPath(text, true, &full);
    if (FAILED(hr))
        return hr;
    *pidl = ILClone(ILGetNext(full));
    if (attributes && *attributes)
        *attributes = AttributesOfAbsolute(full, *attributes);
    ILFree(full);
    if (eaten)
        *eaten = static_cast<ULONG>(text.size());
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

// Drives count as folders, so without SHCONTF_FOLDERS the list is empty. The drive map is read
// once here, and a Reset of the enumerator returns the same drives.
HRESULT TComputerFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<std::vector<std::uint8_t>> drives;
    if (flags & SHCONTF_FOLDERS)
        for (const kernel::TDrive &drive : kernel::DriveMap())
            drives.push_back(MakeDriveItem(drive.Letter));
    std::vector<std::unique_ptr<TItemSource>> sources;
    sources.push_back(FixedItems(std::move(drives)));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

// ---------------------------------------------------------------------------
// TFileSystemFolder

TFileSystemFolder::TFileSystemFolder(PCIDLIST_ABSOLUTE self, const QString &path) : TShellFolderBase(self, path) {}

HRESULT TFileSystemFolder::ParseDisplayName(HWND, IBindCtx *, const QString &text, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                                            ULONG *attributes)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    QString relative = text;
    // Forward slashes are accepted: "sub/a.txt" in C:\work becomes C:\work\sub\a.txt. The
    // replacement keeps the length, so text.size() is still the right count of characters
    // consumed.
    relative.replace('/', '\\');
    // The text has to be relative to this folder. A leading separator or a colon would make it a
    // rooted or drive path and is refused.
    if (relative.isEmpty() || relative.startsWith('\\') || relative.contains(':'))
        return E_INVALIDARG;
    return ParseBelowPath(JoinPath(Path(), relative), eaten, pidl, attributes, text.size());
}

HRESULT TFileSystemFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    auto entries = FolderEntries(Path(), flags);
    if (!entries) {
        // Must be read before any other kernel call, which could replace the error left by the
        // failed search.
        const std::uint32_t error = kernel::LastError();
        // A folder the kernel lists without any entry is empty, not unreadable.
        if (error == ERROR_FILE_NOT_FOUND && kernel::DirectoryExists(Path())) {
            *enumerator = MakeEnumerator({});
            return S_OK;
        }
        // The fallback keeps a zero error code from turning into a success code while no
        // enumerator is returned.
        return HResultFromWin32(error ? error : ERROR_PATH_NOT_FOUND);
    }
    std::vector<std::unique_ptr<TItemSource>> sources;
    sources.push_back(std::move(entries));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

namespace {

// A STRRET holding UTF-16LE text copied straight from an item's bytes.
HRESULT SetStrRetFromUtf16(STRRET *strret, std::span<const std::uint8_t> text)
{
    // The receiver of a STRRET_WSTR frees the string with the shell's allocator, so it has to be
    // allocated from there.
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    const std::size_t units = text.size() / 2;
    auto *buffer = static_cast<char16_t *>(malloc->Alloc((units + 1) * sizeof(char16_t)));
    // Type and pointer are set before the allocation is checked, so on failure the caller finds a
    // null string and not leftover values.
    strret->uType = STRRET_WSTR;
    strret->pOleStr = buffer;
    if (!buffer)
        return E_OUTOFMEMORY;
    // Each character is put together from two bytes, low byte first, so the item's text need not
    // be aligned: E4 00 gives U+00E4. An odd last byte is ignored.
    for (std::size_t i = 0; i < units; ++i)
        buffer[i] = char16_t(text[2 * i] | (text[2 * i + 1] << 8));
    buffer[units] = 0;
    return S_OK;
}

}  // namespace

HRESULT TFileSystemFolder::GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name)
{
    // The name within the folder is asked of every item listed: copied from the item's
    // name alone.
    const bool fullPath = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) && !(flags & SHGDN_INFOLDER);
    // Takes the short way only for a direct child whose name is wanted without its path.
    // SHGDN_INFOLDER wins over the parsing and address bar flags. Everything else, including items
    // in which no file name is found, goes to the base class.
    if (name && pidl && !fullPath && ILGetCount(pidl) == 1) {
        const std::span<const std::uint8_t> bytes = FirstItemBytes(pidl);
        if (const std::optional<TFileItemNameBytes> found = FindFileItemName(bytes)) {
            if (found->Wide)
                return SetStrRetFromUtf16(name, found->Bytes);
            return SetStrRet(name, FileItemName(bytes).value_or(QString()));
        }
    }
    return TShellFolderBase::GetDisplayNameOf(pidl, flags, name);
}

namespace {

// One detail column. The caption is UTF-8, and the width counts characters, not pixels.
struct TColumn {
    const char *Caption;
    int Format;
    int Width;
    SHCOLSTATEF State;
};
// The position in this table is the column number that FileColumnText, CompareFileColumn and the
// desktop's GetDetailsOf switch on, so a change of order has to be made in all of them.
const TColumn GColumns[] = {
    {"Name", LVCFMT_LEFT, 25, SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT},
    {"Größe", LVCFMT_RIGHT, 10, SHCOLSTATE_TYPE_INT | SHCOLSTATE_ONBYDEFAULT},
    {"Typ", LVCFMT_LEFT, 10, SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT},
    {"Änderungsdatum", LVCFMT_LEFT, 18, SHCOLSTATE_TYPE_DATE | SHCOLSTATE_ONBYDEFAULT},
    {"Attribute", LVCFMT_LEFT, 6, SHCOLSTATE_TYPE_STR},
};
// Here too the position is the column number: GetDetailsOf and CompareChildren of the computer
// folder take 1 as type, 2 as total and 3 as free space.
const TColumn GDriveColumns[] = {
    {"Name", LVCFMT_LEFT, 25, SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT},
    {"Typ", LVCFMT_LEFT, 20, SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT},
    {"Gesamtgröße", LVCFMT_RIGHT, 12, SHCOLSTATE_TYPE_INT | SHCOLSTATE_ONBYDEFAULT},
    {"Freier Speicher", LVCFMT_RIGHT, 12, SHCOLSTATE_TYPE_INT | SHCOLSTATE_ONBYDEFAULT},
};

// N comes from the array itself, so the range check follows the table when a column is added.
template<std::size_t N>
HRESULT ColumnState(const TColumn (&columns)[N], UINT column, SHCOLSTATEF *state)
{
    if (!state)
        return E_POINTER;
    if (column >= N)
        return E_INVALIDARG;
    *state = columns[column].State;
    return S_OK;
}

// Fills format and width; for no item the caption too. S_FALSE: the item's text is to come.
template<std::size_t N>
HRESULT ColumnHeader(const TColumn (&columns)[N], PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details)
{
    if (!details)
        return E_POINTER;
    // The error past the last column is also how callers that count columns upwards find the end.
    if (column >= N)
        return E_INVALIDARG;
    details->fmt = columns[column].Format;
    details->cxChar = columns[column].Width;
    if (!pidl)
        return SetStrRet(&details->str, QString::fromUtf8(columns[column].Caption));
    return S_FALSE;
}

// The item's data, from the file when it is there, else from the item's bytes.
TFileItemData CurrentData(const QString &folder, const TShellItem &item)
{
    kernel::WIN32_FIND_DATAW data;
    if (!folder.isEmpty() && kernel::GetFileData(JoinPath(folder, item.Name), data))
        return FileItemDataOf(data);
    // These values date from when the item was made. The DOS time has steps of two seconds, so it
    // can differ slightly from the time read from the file.
    TFileItemData stored;
    stored.Name = item.Name;
    stored.IsFolder = item.IsFolder;
    stored.Size = item.Size;
    stored.Attributes = item.Attributes;
    stored.Modified = FileTimeFromDosDateTime(item.Modified);
    return stored;
}

// A fixed locale keeps numbers and dates in the language of the column captions, whatever the
// user's settings are.
QLocale German()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// The text of a file-system column for an item of the folder `folder`.
QString FileColumnText(const QString &folder, const TShellItem &item, UINT column)
{
    const TFileItemData data = CurrentData(folder, item);
    QString text;
    switch (column) {
    case 0:
        text = item.Name;
        break;
    case 1:
        // Rounds up to whole kilobytes: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and only an
        // empty file as 0 KB. Folders stay blank.
        if (!data.IsFolder)
            text = German().toString(static_cast<qulonglong>((data.Size + 1023) / 1024)) + QStringLiteral(" KB");
        break;
    case 2:
        text = FileTypeName(item.Name, data.IsFolder);
        break;
    case 3:
        // A zero time means that none is known. Without this test it would show as a date in 1601.
        if (data.Modified)
            text = German().toString(LocalTimeOf(data.Modified), QStringLiteral("dd.MM.yyyy HH:mm"));
        break;
    case 4:
        // The letters come in a fixed order, so a read-only file with the archive bit reads "RA".
        if (data.Attributes & kernel::FILE_ATTRIBUTE_READONLY)
            text += 'R';
        if (data.Attributes & kernel::FILE_ATTRIBUTE_HIDDEN)
            text += 'H';
        if (data.Attributes & kernel::FILE_ATTRIBUTE_SYSTEM)
            text += 'S';
        if (data.Attributes & kernel::FILE_ATTRIBUTE_ARCHIVE)
            text += 'A';
        break;
    }
    return text;
}

// Uses two comparisons and no subtraction, because the difference of two unsigned 64-bit values
// does not fit an int.
template<typename T>
int Order(const T &x, const T &y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Order of two file-system items of `folder` by a column; 0 when the column does not tell.
int CompareFileColumn(const QString &folder, LPARAM column, const TShellItem &a, const TShellItem &b)
{
    // Both files are looked up again for each comparison, so sorting uses the same current values
    // that the columns show.
    const TFileItemData x = CurrentData(folder, a), y = CurrentData(folder, b);
    switch (column) {
    case 1:
        // Folders count as size 0, in line with their blank size column, and so sort with the
        // empty files.
        return Order(x.IsFolder ? 0 : x.Size, y.IsFolder ? 0 : y.Size);
    case 2:
        return CompareNames(FileTypeName(a.Name, x.IsFolder), FileTypeName(b.Name, y.IsFolder));
    case 3:
        return Order(x.Modified, y.Modified);
    case 4:
        return Order(x.Attributes, y.Attributes);
    default:
        return 0;
    }
}

// Total and free bytes of a drive; nullopt when its folder cannot be asked.
std::optional<std::pair<std::uint64_t, std::uint64_t>> DriveSpace(QChar letter)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(QString(letter) + QStringLiteral(":\\"));
    struct statvfs fs;
    if (!linux || statvfs(kernel::LinuxPathToBytes(*linux).constData(), &fs) != 0)
        return std::nullopt;
    // Both counts are in units of f_frsize and are widened before multiplying, so large drives do
    // not overflow: 1000 blocks of 4096 bytes give 4096000. f_bavail leaves out the blocks
    // reserved for privileged users.
    return std::pair{std::uint64_t(fs.f_blocks) * fs.f_frsize, std::uint64_t(fs.f_bavail) * fs.f_frsize};
}

// Uses steps of 1024 and one decimal place, so 1536 bytes come out as 1,5 in the kilobyte unit.
QString DataSize(std::uint64_t bytes)
{
    return German().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

HRESULT TFileSystemFolder::GetDefaultColumnState(UINT column, SHCOLSTATEF *state)
{
    return ColumnState(GColumns, column, state);
}

HRESULT TFileSystemFolder::GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details)
{
    const HRESULT hr = ColumnHeader(GColumns, pidl, column, details);
    // Anything but S_FALSE is final: an error, or a caption that is already filled in. Past this
    // point pidl is not null and the column is in range.
    if (hr != S_FALSE)
        return hr;
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    if (!item || item->Kind != TItemKind::FileSystem)
        return E_INVALIDARG;
    return SetStrRet(&details->str, FileColumnText(Path(), *item, column));
}

// File items of a folder at `path` by a detail column, names breaking ties; other
// items by name.
static int CompareFolderChildren(const QString &path, LPARAM column, const TShellItem &a, const TShellItem &b)
{
    if (column == 0 || a.Kind != TItemKind::FileSystem || b.Kind != TItemKind::FileSystem)
        return CompareItems(a, b);
    // The name decides ties because CompareIDs takes 0 to mean the same item; two different files
    // of equal size would otherwise count as one.
    const int order = CompareFileColumn(path, column, a, b);
    return order != 0 ? order : CompareItems(a, b);
}

int TFileSystemFolder::CompareChildren(LPARAM column, const TShellItem &a, const TShellItem &b)
{
    return CompareFolderChildren(Path(), column, a, b);
}

HRESULT TDesktopFolder::GetDefaultColumnState(UINT column, SHCOLSTATEF *state)
{
    return ColumnState(GColumns, column, state);
}

HRESULT TDesktopFolder::GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details)
{
    const HRESULT hr = ColumnHeader(GColumns, pidl, column, details);
    if (hr != S_FALSE)
        return hr;
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    if (!item || ILGetCount(pidl) != 1)
        return E_INVALIDARG;
    // Files on the desktop show the same columns as in any other folder. Root folders have text
    // only for name and type, and their other columns are empty strings, not errors.
    if (item->Kind == TItemKind::FileSystem)
        return SetStrRet(&details->str, FileColumnText(Path(), *item, column));
    if (item->Kind != TItemKind::Root)
        return E_INVALIDARG;
    QString text;
    if (column == 0)
        text = ItemName(QString(), *item, SHGDN_INFOLDER);
    else if (column == 2)
        text = QStringLiteral("Systemordner");
    return SetStrRet(&details->str, text);
}

int TDesktopFolder::CompareChildren(LPARAM column, const TShellItem &a, const TShellItem &b)
{
    return CompareFolderChildren(Path(), column, a, b);
}

HRESULT TComputerFolder::GetDefaultColumnState(UINT column, SHCOLSTATEF *state)
{
    return ColumnState(GDriveColumns, column, state);
}

HRESULT TComputerFolder::GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details)
{
    const HRESULT hr = ColumnHeader(GDriveColumns, pidl, column, details);
    if (hr != S_FALSE)
        return hr;
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    if (!item || item->Kind != TItemKind::Drive || ILGetCount(pidl) != 1)
        return E_INVALIDARG;
    QString text;
    switch (column) {
    case 0:
        text = DriveDisplayName(item->DriveLetter);
        break;
    case 1:
        text = DriveTypeName(kernel::GetDriveTypeW(QString(item->DriveLetter) + QStringLiteral(":\\")));
        break;
    // Only columns 2 and 3 get here, since ColumnHeader has refused anything higher. A drive that
    // cannot be asked for its space shows an empty text.
    default:
        if (const auto space = DriveSpace(item->DriveLetter))
            text = DataSize(column == 2 ? space->first : space->second);
        break;
    }
    return SetStrRet(&details->str, text);
}

int TComputerFolder::CompareChildren(LPARAM column, const TShellItem &a, const TShellItem &b)
{
    // Column 0 and items that are not drives go straight to the general order at the end, which
    // also settles ties.
    if (a.Kind == TItemKind::Drive && b.Kind == TItemKind::Drive && column >= 1 && column <= 3) {
        int order = 0;
        if (column == 1) {
            order = CompareNames(DriveTypeName(kernel::GetDriveTypeW(QString(a.DriveLetter) + QStringLiteral(":\\"))),
                                 DriveTypeName(kernel::GetDriveTypeW(QString(b.DriveLetter) + QStringLiteral(":\\"))));
        } else {
            const auto x = DriveSpace(a.DriveLetter), y = DriveSpace(b.DriveLetter);
            // A drive whose space cannot be read counts as 0 and sorts with the smallest.
            const std::uint64_t u = x ? (column == 2 ? x->first : x->second) : 0;
            const std::uint64_t v = y ? (column == 2 ? y->first : y->second) : 0;
            order = Order(u, v);
        }
        if (order != 0)
            return order;
    }
    return CompareItems(a, b);
}

// ---------------------------------------------------------------------------

TVirtualFolder::TVirtualFolder(PCIDLIST_ABSOLUTE self) : TShellFolderBase(self, QString()) {}

// The one place that decides which class stands for a location. BindToObject of every folder ends
// up here, so a new kind of folder has to be added to this switch.
HRESULT BindFolder(PCIDLIST_ABSOLUTE pidl, REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const TLocation where = Locate(pidl);
    TShellFolderBase *folder = nullptr;
    switch (where.Kind) {
    case TLocation::Desktop:
        folder = new TDesktopFolder();
        break;
    case TLocation::Virtual:
        // The roots with a class of their own are tested first; any other registered root gets the
        // general virtual folder. An unregistered one leaves folder null.
        if (where.Root == CLSID_MyComputer)
            folder = new TComputerFolder(pidl);
        else if (where.Root == CLSID_NetworkPlaces)
            folder = new TNetworkFolder(pidl);
        else if (where.Root == CLSID_RecycleBin)
            folder = new TRecycleBinFolder(pidl);
        else if (FindRootFolder(where.Root))
            folder = new TVirtualFolder(pidl);
        break;
    case TLocation::Server:
        folder = new TServerFolder(pidl, where.Path);
        break;
    case TLocation::Drive:
    case TLocation::Folder:
        folder = new TFileSystemFolder(pidl, where.Path);
        break;
    default:
        break;
    }
    // A list that makes no sense is the caller's mistake, while a valid location without a folder
    // class is reported as a plain failure.
    if (!folder)
        return where.Kind == TLocation::Invalid ? E_INVALIDARG : E_FAIL;
    // The new object holds one reference from its creation. QueryInterface adds the caller's, and
    // Release gives up the first, which also destroys the object if the interface was refused.
    const HRESULT hr = folder->QueryInterface(riid, out);
    folder->Release();
    return hr;
}

}  // namespace shellns

// Each call creates a separate desktop object, whose first reference belongs to the caller.
HRESULT SHGetDesktopFolder(IShellFolder **folder)
{
    if (!folder)
        return E_POINTER;
    *folder = new shellns::TDesktopFolder();
    return S_OK;
}
