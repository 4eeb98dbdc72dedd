#include "ShellFolder.h"

#include <QDateTime>
#include <QLocale>

#include "IDListHelpers.h"
#include "ShellModule.h"
#include "NamespaceHelpers.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/shell/LookScope.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellItems.h"
#include "support/WinApiUtils.h"

namespace {

// FILETIME of 1970-01-01 (100 ns since 1601).
constexpr std::int64_t UnixEpochFileTime = 116444736000000000LL;

// UTC to local time, as the kernel's file-time conversion does it.
std::uint64_t LocalFileTime(std::uint64_t utc)
{
    const std::int64_t ms = (std::int64_t(utc) - UnixEpochFileTime) / 10000;
    const int offset = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().offsetFromUtc();
    return std::uint64_t(std::int64_t(utc) + std::int64_t(offset) * 10000000LL);
}

// The date-time value -1.0: 29 December 1899, midnight.
QDateTime DateTimeMinusOne()
{
    return QDateTime(QDate(1899, 12, 29), QTime(0, 0));
}

// The packed DOS date and time as a date-time value; -1.0 when not set or invalid.
QDateTime FromDosDateTime(shellitem::TDosDateTime dos)
{
    if (!dos.IsSet())
        return DateTimeMinusOne();
    const QDate date(1980 + (dos.Date >> 9), (dos.Date >> 5) & 0xF, dos.Date & 0x1F);
    const QTime time(dos.Time >> 11, (dos.Time >> 5) & 0x3F, (dos.Time & 0x1F) * 2);
    if (!date.isValid() || !time.isValid())
        return DateTimeMinusOne();
    return QDateTime(date, time);
}

// Drops the unquoted time-zone letters of a Qt time format.
QString WithoutTimeZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == 't')
            continue;
        out += c;
    }
    return out.trimmed();
}

// The framework's date-and-time text with the user's settings: the short date with a
// four-digit year and the long time, the time left out at midnight exactly.
QString DateTimeText(const QDateTime &value)
{
    const QLocale locale;
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QString text = locale.toString(value.date(), dateFormat);
    if (value.time() != QTime(0, 0))
        text += ' ' + locale.toString(value.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

QString ModifiedText(const kernel::WIN32_FIND_DATAW &data)
{
    if (data.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY)
        return DateTimeText(DateTimeMinusOne());
    // Before 1980 or after 2107 the packed form fails and gives the unset value.
    const shellitem::TDosDateTime dos = shellitem::DosDateTimeFromFileTime(LocalFileTime(data.ftLastWriteTime));
    return DateTimeText(FromDosDateTime(dos));
}

}  // namespace

namespace {

// The part of `full` (a join of `prefix` and a relative list) after the prefix's items:
// the relative list, terminator included.
PCUITEMID_CHILD TailOf(PCIDLIST_ABSOLUTE full, PCIDLIST_ABSOLUTE prefix)
{
    if (!full)
        return nullptr;
    const int prefixSize = IDListSize(prefix);
    return reinterpret_cast<PCUITEMID_CHILD>(reinterpret_cast<const std::uint8_t *>(full)
                                             + (prefixSize > 2 ? prefixSize - 2 : 0));
}

}  // namespace

TShellFolder::TShellFolder(TShellFolder *AParent, PCUIDLIST_RELATIVE ID, IShellFolder *SF)
    : FParent(AParent), FIShellFolder(ComPtr<IShellFolder>::Share(SF))
{
    if (AParent) {
        FFullPIDL = JoinIDLists(AParent->AbsoluteID(), ID);
        FPIDL = TailOf(FFullPIDL, AParent->AbsoluteID());
    } else {
        const TIDListPtr desktop(GetDesktopIDList());
        FFullPIDL = JoinIDLists(desktop.get(), ID);
        FPIDL = TailOf(FFullPIDL, desktop.get());
    }
    if (!AParent)
        FParent = DesktopFolderObject();
    for (const TShellFolder *p = AParent; p && p->FParent; p = p->FParent)
        ++FLevel;
}

TShellFolder::~TShellFolder()
{
    FreeIDList(FFullPIDL);
}

IShellFolder2 *TShellFolder::ShellFolder2()
{
    if (!FDetailInterface)
        AcquireDetailInterface();
    return FIShellFolder2.Get();
}

IShellDetails *TShellFolder::ShellDetails()
{
    if (!FDetailInterface)
        AcquireDetailInterface();
    return FIShellDetails.Get();
}

IUnknown *TShellFolder::AcquireDetailInterface()
{
    if (FDetailInterface || !FIShellFolder)
        return FDetailInterface.Get();
    FIShellDetails = BindChildDetails(FIShellFolder.Get(), FFullPIDL, FViewHandle);
    if (!FIShellDetails) {
        TOsVersion os;
        GetOsVersion(os);
        if (os.Major >= 5) {
            FIShellFolder2 = BindChildFolder2(FIShellFolder.Get(), FFullPIDL, FViewHandle);
            if (!FIShellFolder2)
                FIShellFolder2 = FIShellFolder.As<IShellFolder2>();
        }
    }
    if (FIShellFolder2)
        FDetailInterface = ComPtr<IUnknown>::Share(FIShellFolder2.Get());
    else if (FIShellDetails)
        FDetailInterface = ComPtr<IUnknown>::Share(FIShellDetails.Get());
    return FDetailInterface.Get();
}

ComPtr<IShellFolder> TShellFolder::ParentShellFolder() const
{
    if (FParent)
        return ComPtr<IShellFolder>::Share(FParent->ShellFolder());
    return DesktopIShellFolder();
}

TShellFolderCapabilities TShellFolder::Capabilities() const
{
    return QueryCapabilities(ParentShellFolder().Get(), FPIDL);
}

TShellFolderProperties TShellFolder::Properties() const
{
    return QueryProperties(ParentShellFolder().Get(), FPIDL);
}

bool TShellFolder::IsLink() const
{
    return QueryIsLink(ParentShellFolder().Get(), FPIDL);
}

bool TShellFolder::IsFolder() const
{
    return QueryIsFolder(ParentShellFolder().Get(), FPIDL);
}

bool TShellFolder::SubFolders() const
{
    return QueryHasSubFolders(ParentShellFolder().Get(), FPIDL);
}

QString TShellFolder::DisplayName() const
{
    // ParentShellFolder is the desktop's when there is no parent.
    return ItemDisplayName(ParentShellFolder().Get(), FPIDL, SHGDN_INFOLDER);
}

QString TShellFolder::PathName() const
{
    return ItemDisplayName(DesktopIShellFolder().Get(), FFullPIDL, SHGDN_FORPARSING);
}

int TShellFolder::ImageIndex(bool LargeIcon) const
{
    return SystemImageIndex(FFullPIDL, LargeIcon, false);
}

int TShellFolder::OverlayIndex() const
{
    int overlay = 0;
    SystemImageIndex(FFullPIDL, false, false, &overlay);
    return overlay;
}

int TShellFolder::ExecuteDefault() const
{
    SHELLEXECUTEINFOW info;
    info.cbSize = 60;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    // The application object has no window of its own here; the shell takes none.
    info.hwnd = nullptr;
    info.lpIDList = FFullPIDL;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) ? 1 : 0;
}

bool TShellFolder::Rename(const QString &NewName)
{
    if (!Capabilities().Contains(TShellFolderCapability::fcCanRename))
        return false;
    ComPtr<IShellFolder> parent = ParentShellFolder();
    PCUITEMID_CHILD item = FPIDL;
    // A root object hangs below the desktop with its whole list, which the desktop
    // answers attributes for but cannot rename: the item's own folder renames it.
    TIDListPtr head;
    if (ILGetCount(FPIDL) > 1) {
        head.reset(ILClone(FPIDL));
        ILRemoveLastID(head.get());
        parent = BindChildFolder(parent.Get(), head.get(), nullptr);
        item = reinterpret_cast<PCUITEMID_CHILD>(ILFindLastID(FPIDL));
    }
    PITEMID_CHILD newID = nullptr;
    const HRESULT hr = parent ? parent->SetNameOf(nullptr, item, NewName, SHGDN_NORMAL, &newID) : E_FAIL;
    TIDListPtr owned(newID);
    if (hr != S_OK)
        throw Exception(FormatMessage(QStringLiteral("Fehler beim Umbenennen in %s"), {NewName}));
    // The shell renamed the item but gave no new list: the old lists are all we have.
    if (!owned)
        return true;
    if (head)
        owned.reset(JoinIDLists(head.get(), owned.get()));
    PIDLIST_ABSOLUTE full = FParent ? JoinIDLists(FParent->AbsoluteID(), owned.get()) : CloneIDList(owned.get());
    FreeIDList(FFullPIDL);
    FFullPIDL = full;
    FPIDL = TailOf(full, FParent ? FParent->AbsoluteID() : nullptr);
    // A folder's own interface still lists the old path: it is bound anew.
    if (FIShellFolder) {
        FIShellFolder = BindChildFolder(DesktopIShellFolder().Get(), FFullPIDL, nullptr);
        FIShellFolder2 = nullptr;
        FIShellDetails = nullptr;
        FDetailInterface = nullptr;
    }
    return true;
}

void TShellFolder::LoadColumnDetails(TShellFolder *RootFolder, HWND Handle, int ColumnCount)
{
    if ((FDetails ? FDetails->Count() : 0) >= ColumnCount)
        return;
    DetailTexts().Clear();
    FViewHandle = Handle;
    if (!RootFolder)
        return;
    auto readColumns = [&](auto *details) {
        const shellns::TLookScope oneLook;  // the row's columns from one look at the item
        for (int col = 1; col <= ColumnCount; ++col) {
            SHELLDETAILS record;
            const HRESULT hr = details->GetDetailsOf(FPIDL, UINT(col), &record);
            // A refused column still frees whatever string the shell may have left.
            const QString text = StrRetText(FPIDL, record.str);
            DetailTexts().Add(hr == S_OK ? text : QString());
        }
    };
    if (IShellFolder2 *folder2 = RootFolder->ShellFolder2())
        readColumns(folder2);
    else if (IShellDetails *details = RootFolder->ShellDetails())
        readColumns(details);
    else if (RootFolder->Properties().Contains(TShellFolderProperty::fpFileSystem))
        LoadFindDataDetails(ColumnCount);
}

void TShellFolder::LoadFindDataDetails(int ColumnCount)
{
    kernel::WIN32_FIND_DATAW data;
    kernel::HANDLE_FIND handle = kernel::FindFirstFileW(PathName(), data);
    if (handle == kernel::INVALID_HANDLE_VALUE) {
        const std::uint32_t code = kernel::LastError();
        throw EInvalidPath(
            FormatMessage(QStringLiteral("Ordnerdetails für \"%s\" können nicht ermittelt werden. Fehlercode $%s"),
                          {DisplayName(), QString::number(code, 16).toUpper()}));
    }
    kernel::FindClose(handle);
    const bool directory = data.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY;
    for (int col = 1; col <= ColumnCount; ++col) {
        switch (col) {
        case 1:
            DetailTexts().Add(directory ? QStringLiteral("-1") : QString::number(data.nFileSize));
            break;
        case 2:
            DetailTexts().Add(ExtractFileExt(data.cFileName.left(MAX_PATH)));
            break;
        case 3:
            DetailTexts().Add(ModifiedText(data));
            break;
        case 4:
            DetailTexts().Add(QString::number(data.dwFileAttributes));
            break;
        default:
            // The list view asks for no more than four columns here.
            DetailTexts().Add(QString());
            break;
        }
    }
}

TStringList &TShellFolder::DetailTexts()
{
    // Made on first use: most items of a large folder never show their details.
    if (!FDetails)
        FDetails = std::make_unique<TStringList>();
    return *FDetails;
}

QString TShellFolder::Details(int Index) const
{
    if (!FDetails || FDetails->Count() == 0)
        throw Exception(FormatMessage(QStringLiteral("%s: Fehlender Aufruf von LoadColumnDetails"), {DisplayName()}));
    return FDetails->Strings(Index - 1);
}

void TShellFolder::SetDetails(int Index, const QString &Value)
{
    TStringList &details = DetailTexts();
    if (Index <= details.Count())
        details.SetStrings(Index - 1, Value);
    else
        details.Insert(Index - 1, Value);
}
