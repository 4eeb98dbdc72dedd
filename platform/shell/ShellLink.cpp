/*
 * Implements the COM shortcut object: it holds one parsed .lnk file in memory, lets callers read
 * and change it through the wide, ANSI and IPersistFile interfaces, and moves it to and from disk.
 * Load reads the bytes and has lnk::Read turn them into FFile; getters and setters work on FFile
 * alone, and Save serializes a copy of it with lnk::Write. The ANSI methods convert text and pass
 * on to the wide ones, so rules such as length limits sit in one place. SetPath and SetIDList both
 * go through DescribeLinkTarget, so the identifier list, link info and file data stay in step.
 */
#include "ShellLink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>

#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileWrite.h"
#include "platform/kernel/Paths.h"
#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFormat.h"

namespace {

constexpr std::uint32_t IsUnicodeFlag = 0x00000080;
// While this bit is set, TargetPath may fall back to the environment block. DescribeTarget clears
// the bit and removes the block together.
constexpr std::uint32_t HasExpStringFlag = 0x00000200;
// Handed to ReadRegularFile as its limit; ReadLinkFile reports a larger file with the same code
// that Load gives for one it cannot parse.
constexpr qint64 MaxLinkFileSize = 64 * 1024 * 1024;
// What a shortcut can hold: a 16-bit size counts the target's identifier list, and
// Windows paths end at 32,767 characters.
constexpr UINT MaxIDListBytes = 0xFFFF;
constexpr qsizetype MaxPathChars = 32767;
constexpr HRESULT TooLong = HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE);
// Counted in UTF-16 units, which is also what QString::size counts, so SetText can compare the two
// directly.
constexpr qsizetype MaxStringChars = 0xFFFF;
constexpr HRESULT TextTooLong = HResultFromWin32(kernel::ERROR_INSUFFICIENT_BUFFER);

// As the units are: QString::fromStdU16String would take a leading U+FEFF for a
// byte-order mark and drop it.
QString FromU16(const std::u16string &s)
{
    // The cast relies on QChar and char16_t both being one 16-bit unit. The length is passed
    // explicitly, so embedded NULs survive here; GetText is what cuts at them.
    return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size()));
}
std::u16string ToU16(const QString &s)
{
    return s.toStdU16String();
}

QString FromAnsi(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    return FromU16(byteio::Windows1252().Decode({data, static_cast<std::size_t>(bytes.size())}));
}

// Characters outside code page 1252 do not survive, so text set through the wide interface can
// come back altered through the ANSI one.
QByteArray ToAnsi(const QString &text)
{
    const auto bytes = byteio::EncodeLossy(byteio::Windows1252(), ToU16(text));
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// "X:" for a drive path, "\\server\share" for a UNC path, else empty.
QString VolumeRootOf(const QString &path)
{
    // "c:\docs\a.txt" gives "C:". The upper-casing makes no difference to RelativePathFrom, which
    // ignores case, and the length stays two, so callers can cut the root off by its size.
    if (path.size() >= 2 && path[1] == ':')
        return path.left(2).toUpper();
    if (path.startsWith(QLatin1String("\\\\"))) {
        const QStringList parts = path.mid(2).split('\\');
        // Both server and share must be present: "\\srv\pub\a.txt" gives "\\srv\pub", while
        // "\\srv" alone falls through to the empty result.
        if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
            return QStringLiteral("\\\\") + parts[0] + '\\' + parts[1];
    }
    return {};
}

// The path of `target` as seen from the folder of `linkFile`, when both lie on the
// same volume: ".\name" in the same folder, "..\" per level up otherwise.
QString RelativePathFrom(const QString &linkFile, const QString &target)
{
    const QString linkRoot = VolumeRootOf(linkFile), targetRoot = VolumeRootOf(target);
    // Testing linkRoot is enough: an empty targetRoot cannot equal a root that is not empty, so
    // two paths without a volume never count as sharing one.
    if (linkRoot.isEmpty() || linkRoot.compare(targetRoot, Qt::CaseInsensitive) != 0)
        return {};
    QStringList from = linkFile.mid(linkRoot.size()).split('\\', Qt::SkipEmptyParts);
    if (!from.isEmpty())
        from.removeLast();  // the link's own name
    const QStringList to = target.mid(targetRoot.size()).split('\\', Qt::SkipEmptyParts);
    // The target is the volume root itself, which leaves no name to end a relative path with.
    if (to.isEmpty())
        return {};
    qsizetype common = 0;
    // The bound to.size() - 1 keeps the target's last name out of the shared part, so something is
    // always left to append. For a link C:\a\b\x.lnk and target C:\a\c\t.exe, from is [a, b] and
    // to is [a, c, t.exe]; common stops at 1.
    while (common < from.size() && common < to.size() - 1 && from[common].compare(to[common], Qt::CaseInsensitive) == 0)
        ++common;
    // The prefix ".\" appears only when the link's whole folder path is shared, so a target in a
    // subfolder gives ".\sub\t.exe". In the example above one folder, b, is left over, giving
    // "..\c\t.exe".
    QString rel = from.size() == common ? QStringLiteral(".\\") : QString();
    for (qsizetype i = common; i < from.size(); ++i)
        rel += QStringLiteral("..\\");
    return rel + to.mid(common).join('\\');
}

// A name Windows cannot store: empty, with a reserved character or a control code,
// or ending in a blank or a dot.
bool IsInvalidFileName(const QString &name)
{
    // Takes a bare name, not a path: a backslash or a drive colon counts as reserved, so Save cuts
    // those off first.
    if (name.isEmpty() || name.endsWith(' ') || name.endsWith('.'))
        return true;
    for (QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            return true;
    return false;
}

// The bytes of a shortcut file; an error code when it cannot be read. A FIFO or
// device under the name is refused without waiting on it.
HRESULT ReadLinkFile(const QByteArray &linuxName, QByteArray &bytes)
{
    const kernel::TReadResult read = kernel::ReadRegularFile(linuxName, bytes, {MaxLinkFileSize, true});
    switch (read.Status) {
    case kernel::TReadStatus::Ok:
        return S_OK;
    case kernel::TReadStatus::Missing:
        return STG_E_FILENOTFOUND;
    case kernel::TReadStatus::NotRegular:
        return STG_E_ACCESSDENIED;
    case kernel::TReadStatus::TooLarge:
        return STG_E_INVALIDHEADER;
    case kernel::TReadStatus::Failed:
        break;
    }
    // Only EIO counts as a fault of the medium; other failures to open or read are reported as
    // denied access.
    return read.Error == EIO ? STG_E_READFAULT : STG_E_ACCESSDENIED;
}

// The storage error for a failed write of a shortcut file.
HRESULT SaveFailure(int error)
{
    // Takes an errno value. Codes not listed here end up as the general write fault.
    if (error == EACCES || error == EPERM || error == EROFS || error == EISDIR)
        return STG_E_ACCESSDENIED;
    if (error == ENOSPC || error == EDQUOT)
        return STG_E_MEDIUMFULL;
    if (error == ENAMETOOLONG)
        return TooLong;
    return STG_E_WRITEFAULT;
}

// These blocks restate where the target is. If they stayed after the target changed they would
// still describe the old one, so DescribeTarget removes them; extra blocks of other types are
// kept.
bool IsTargetDescribingBlock(const lnk::TExtraBlock &block)
{
    return std::holds_alternative<lnk::TTrackerBlock>(block) || std::holds_alternative<lnk::TSpecialFolderBlock>(block)
           || std::holds_alternative<lnk::TKnownFolderBlock>(block)
           || std::holds_alternative<lnk::TVistaIDListBlock>(block)
           || std::holds_alternative<lnk::TEnvironmentBlock>(block);
}

// One object stands for one shortcut, and all three interfaces share FFile, so a change made
// through one is seen through the others. Setters only change memory and set FDirty; nothing
// reaches the disk before Save.
class TShellLink final : public TComObject<IShellLinkW, IShellLinkA, IPersistFile> {
public:
    TShellLink() { FFile.LinkFlags = IsUnicodeFlag; }

    // --- IShellLinkW
    HRESULT GetPath(QString &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags) override;
    HRESULT GetIDList(PIDLIST_ABSOLUTE *pidl) override;
    HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) override;
    HRESULT GetDescription(QString &name) override { return GetText(FFile.Strings.Name, name); }
    HRESULT SetDescription(const QString &name) override { return SetText(FFile.Strings.Name, name); }
    HRESULT GetWorkingDirectory(QString &dir) override { return GetText(FFile.Strings.WorkingDir, dir); }
    HRESULT SetWorkingDirectory(const QString &dir) override { return SetText(FFile.Strings.WorkingDir, dir); }
    HRESULT GetArguments(QString &args) override { return GetText(FFile.Strings.Arguments, args); }
    HRESULT SetArguments(const QString &args) override { return SetText(FFile.Strings.Arguments, args); }
    HRESULT GetHotkey(std::uint16_t *hotkey) override;
    HRESULT SetHotkey(std::uint16_t hotkey) override;
    HRESULT GetShowCmd(int *showCmd) override;
    HRESULT SetShowCmd(int showCmd) override;
    HRESULT GetIconLocation(QString &iconPath, int *index) override;
    HRESULT SetIconLocation(const QString &iconPath, int index) override;
    HRESULT SetRelativePath(const QString &path, DWORD reserved) override;
    HRESULT Resolve(HWND owner, DWORD flags) override;
    HRESULT SetPath(const QString &file) override;

    // --- IShellLinkA
    HRESULT GetPath(QByteArray &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags) override;
    HRESULT GetDescription(QByteArray &name) override { return GetAnsi(&TShellLink::GetDescriptionW, name); }
    HRESULT SetDescription(const QByteArray &name) override { return SetDescription(FromAnsi(name)); }
    HRESULT GetWorkingDirectory(QByteArray &dir) override { return GetAnsi(&TShellLink::GetWorkingDirectoryW, dir); }
    HRESULT SetWorkingDirectory(const QByteArray &dir) override { return SetWorkingDirectory(FromAnsi(dir)); }
    HRESULT GetArguments(QByteArray &args) override { return GetAnsi(&TShellLink::GetArgumentsW, args); }
    HRESULT SetArguments(const QByteArray &args) override { return SetArguments(FromAnsi(args)); }
    HRESULT GetIconLocation(QByteArray &iconPath, int *index) override;
    HRESULT SetIconLocation(const QByteArray &iconPath, int index) override
    {
        return SetIconLocation(FromAnsi(iconPath), index);
    }
    HRESULT SetPath(const QByteArray &file) override { return SetPath(FromAnsi(file)); }

    // --- IPersistFile
    HRESULT GetClassID(CLSID *clsid) override;
    // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED would be
    // true for an unchanged link as well.
    HRESULT IsDirty() override { return FDirty ? S_OK : S_FALSE; }
    HRESULT Load(const QString &fileName, DWORD mode) override;
    HRESULT Save(const QString &fileName, BOOL remember) override;
    // Save leaves nothing pending that would have to be picked up here.
    HRESULT SaveCompleted(const QString &) override { return S_OK; }
    HRESULT GetCurFile(QString &fileName) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void **object) override
    {
        // IPersist is the base of IPersistFile and is not in the class's interface list, so a
        // query for it is answered here.
        if (riid != IPersist::Iid)
            return E_NOINTERFACE;
        *object = static_cast<IPersist *>(this);
        // The caller receives its own reference and must release it, as with any QueryInterface
        // result.
        AddRef();
        return S_OK;
    }

private:
    // These give the wide getters names without overloads, so the ANSI getters can pass a plain
    // member pointer to GetAnsi.
    HRESULT GetDescriptionW(QString &s) { return GetDescription(s); }
    HRESULT GetWorkingDirectoryW(QString &s) { return GetWorkingDirectory(s); }
    HRESULT GetArgumentsW(QString &s) { return GetArguments(s); }
    HRESULT GetAnsi(HRESULT (TShellLink::*get)(QString &), QByteArray &out)
    {
        QString text;
        const HRESULT hr = (this->*get)(text);
        // On failure the caller's buffer is left as it was.
        if (SUCCEEDED(hr))
            out = ToAnsi(text);
        return hr;
    }
    // A missing field reads as empty text with S_OK, so a caller cannot tell "not set" from
    // "empty". Without a NUL, find gives npos and substr keeps the whole text.
    static HRESULT GetText(const std::optional<std::u16string> &field, QString &out)
    {
        // A count that includes the terminating NUL (as Wine writes) ends the text there.
        out = field ? FromU16(field->substr(0, field->find(u'\0'))) : QString();
        return S_OK;
    }
    // An empty value removes the field instead of storing an empty string. Text that is too long
    // changes neither the field nor FDirty.
    HRESULT SetText(std::optional<std::u16string> &field, const QString &value)
    {
        if (value.size() > MaxStringChars)
            return TextTooLong;  // its count in the file has 16 bits
        if (value.isEmpty())
            field.reset();
        else
            field = ToU16(value);
        FDirty = true;
        return S_OK;
    }
    // Points the header, IDList and LinkInfo at a normalized Windows path.
    void DescribeTarget(const QString &path, PCIDLIST_ABSOLUTE pidl);
    QString TargetPath(DWORD flags) const;

    // The whole shortcut in parsed form. Parts that no method here touches are carried from Load
    // to Save with it.
    lnk::TShellLinkFile FFile;
    // A Windows path: Load keeps the name as it was given, Save the full path. Save falls back to
    // it when called without a name.
    QString FCurFile;
    std::optional<QString> FRelativeTo;  // SetRelativePath: the path to compute it from
    // Set by the setters; cleared by a successful Load and by a Save that is told to remember its
    // file.
    bool FDirty = false;
};

// Every field that depends on the target is replaced at once, even where the new value is empty,
// so no trace of the previous target stays. Arguments, description, icon, hotkey and show command
// belong to the link itself and are left alone.
void TShellLink::DescribeTarget(const QString &path, PCIDLIST_ABSOLUTE pidl)
{
    lnk::TLinkTarget target = DescribeLinkTarget(path, pidl);
    FFile.IDList = std::move(target.IDList);
    FFile.LinkInfo = std::move(target.LinkInfo);
    FFile.FileAttributes = target.FileAttributes;
    FFile.CreationTime = target.CreationTime;
    FFile.AccessTime = target.AccessTime;
    FFile.WriteTime = target.WriteTime;
    FFile.FileSize = target.FileSize;
    // The flag announces the environment block, which the next line removes, so both have to go
    // together.
    FFile.LinkFlags &= ~HasExpStringFlag;
    std::erase_if(FFile.ExtraBlocks, IsTargetDescribingBlock);
}

// All checks come before DescribeTarget, so a refused path leaves the link as it was. The target
// need not exist: DescribeLinkTarget then simply leaves the file data at its defaults.
HRESULT TShellLink::SetPath(const QString &file)
{
    if (file.size() > MaxPathChars)
        return TooLong;
    const QString path = file.trimmed().isEmpty() ? QString() : kernel::GetFullPathNameW(file.trimmed());
    // Checked a second time because a relative name grows when it is made a full path.
    if (path.size() > MaxPathChars)
        return TooLong;
    if (path.isEmpty())
        return E_INVALIDARG;
    const TIDListPtr pidl(SHSimpleIDListFromPath(path));
    if (!pidl)
        return E_INVALIDARG;
    // The list has its own limit: a path within MaxPathChars can still need more bytes of items
    // than the 16-bit size in the file can count.
    if (ILGetSize(pidl.get()) > MaxIDListBytes)
        return TooLong;
    DescribeTarget(path, pidl.get());
    FDirty = true;
    return S_OK;
}

HRESULT TShellLink::SetIDList(PCIDLIST_ABSOLUTE pidl)
{
    if (!pidl)
        return E_INVALIDARG;
    if (ILGetSize(pidl) > MaxIDListBytes)
        return TooLong;
    QString path;
    // An item without a file-system path, such as a virtual folder, is still a valid target. The
    // empty path tells DescribeLinkTarget to store the list alone.
    if (!SHGetPathFromIDListW(pidl, path))
        path.clear();
    DescribeTarget(path, pidl);
    FDirty = true;
    return S_OK;
}

// Tries the stored descriptions of the target in a fixed order and returns the first that gives
// text: the network path if SLGP_UNCPRIORITY asks for it, the identifier list, the local path, the
// network path, then the environment block. An empty result means that none of them names a path.
QString TShellLink::TargetPath(DWORD flags) const
{
    if (FFile.LinkInfo && (flags & SLGP_UNCPRIORITY)) {
        const QString unc = FromU16(lnk::NetworkPath(*FFile.LinkInfo));
        if (!unc.isEmpty())
            return unc;
    }
    if (FFile.IDList) {
        QString path;
        // The list built from the stored bytes is a temporary owned by the smart pointer; FFile
        // keeps the bytes.
        const TIDListPtr pidl(ILCreateFromBytes(*FFile.IDList));
        const bool ok = pidl && SHGetPathFromIDListW(pidl.get(), path);
        if (ok && !path.isEmpty())
            return path;
    }
    if (FFile.LinkInfo) {
        QString path = FromU16(lnk::LocalPath(*FFile.LinkInfo));
        if (path.isEmpty())
            path = FromU16(lnk::NetworkPath(*FFile.LinkInfo));
        if (!path.isEmpty())
            return path;
    }
    if (FFile.LinkFlags & HasExpStringFlag) {
        for (const auto &block : FFile.ExtraBlocks) {
            if (const auto *env = std::get_if<lnk::TEnvironmentBlock>(&block)) {
                // The ANSI text is used only when the Unicode one is empty. The text is returned
                // as stored, so variables in it are not expanded here.
                const QString text = FromU16(env->Unicode.Text.empty() ? env->Ansi.Text : env->Unicode.Text);
                if (!text.isEmpty())
                    return text;
            }
        }
    }
    return {};
}

// The find data comes from the shortcut's own header, not from the disk, so it shows the target as
// it was when it was recorded. It is filled in even when there is no path and the result is
// S_FALSE.
HRESULT TShellLink::GetPath(QString &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags)
{
    file = TargetPath(flags);
    if (findData) {
        *findData = {};
        findData->dwFileAttributes = FFile.FileAttributes;
        findData->ftCreationTime = FFile.CreationTime;
        findData->ftLastAccessTime = FFile.AccessTime;
        findData->ftLastWriteTime = FFile.WriteTime;
        findData->nFileSize = FFile.FileSize;
        // The last component only: "C:\a\b.txt" gives "b.txt".
        findData->cFileName = file.section('\\', -1);
    }
    return file.isEmpty() ? S_FALSE : S_OK;
}

HRESULT TShellLink::GetPath(QByteArray &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags)
{
    QString wide;
    const HRESULT hr = GetPath(wide, findData, flags);
    // Converted whatever the result, so on S_FALSE the caller gets an empty string instead of old
    // contents.
    file = ToAnsi(wide);
    return hr;
}

// Each call builds a new list from the stored bytes, which the caller must free. Without a list
// the pointer is set to null and the result is S_FALSE, which still passes SUCCEEDED.
HRESULT TShellLink::GetIDList(PIDLIST_ABSOLUTE *pidl)
{
    if (!pidl)
        return E_POINTER;
    *pidl = FFile.IDList ? ILCreateFromBytes(*FFile.IDList) : nullptr;
    return *pidl ? S_OK : S_FALSE;
}

HRESULT TShellLink::GetHotkey(std::uint16_t *hotkey)
{
    if (!hotkey)
        return E_POINTER;
    *hotkey = FFile.HotKey;
    return S_OK;
}

HRESULT TShellLink::SetHotkey(std::uint16_t hotkey)
{
    FFile.HotKey = hotkey;
    FDirty = true;
    return S_OK;
}

HRESULT TShellLink::GetShowCmd(int *showCmd)
{
    if (!showCmd)
        return E_POINTER;
    // Any other stored value means normal, as readers of the format must take it.
    const int stored = static_cast<int>(FFile.ShowCommand);
    *showCmd = stored == SW_SHOWMAXIMIZED || stored == SW_SHOWMINNOACTIVE ? stored : SW_SHOWNORMAL;
    return S_OK;
}

HRESULT TShellLink::SetShowCmd(int showCmd)
{
    // Anything but the three states a shortcut can hold is stored as normal.
    FFile.ShowCommand = (showCmd == SW_SHOWMAXIMIZED || showCmd == SW_SHOWMINNOACTIVE) ? showCmd : SW_SHOWNORMAL;
    FDirty = true;
    return S_OK;
}

HRESULT TShellLink::GetIconLocation(QString &iconPath, int *index)
{
    GetText(FFile.Strings.IconLocation, iconPath);
    if (index)
        *index = FFile.IconIndex;
    return S_OK;
}

HRESULT TShellLink::GetIconLocation(QByteArray &iconPath, int *index)
{
    QString wide;
    const HRESULT hr = GetIconLocation(wide, index);
    iconPath = ToAnsi(wide);
    return hr;
}

HRESULT TShellLink::SetIconLocation(const QString &iconPath, int index)
{
    SetText(FFile.Strings.IconLocation, iconPath);
    FFile.IconIndex = index;
    return S_OK;
}

// Only the base path is kept. The relative path is computed in Save, so a target set after this
// call is still taken into account.
HRESULT TShellLink::SetRelativePath(const QString &path, DWORD)
{
    FRelativeTo = path;
    FDirty = true;
    return S_OK;
}

// Only checks whether the target exists. It does not search for a moved target, show any window or
// change the link; both parameters are ignored.
HRESULT TShellLink::Resolve(HWND, DWORD)
{
    const QString path = TargetPath(0);
    if (path.isEmpty())
        return S_OK;  // a virtual item: nothing to find
    return kernel::FileExists(path) || kernel::DirectoryExists(path) ? S_OK : S_FALSE;
}

HRESULT TShellLink::GetClassID(CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
}

HRESULT TShellLink::GetCurFile(QString &fileName)
{
    fileName = FCurFile;
    return FCurFile.isEmpty() ? S_FALSE : S_OK;
}

HRESULT TShellLink::Load(const QString &fileName, DWORD)
{
    const auto linux = kernel::WindowsToLinux(fileName);
    if (!linux)
        return STG_E_PATHNOTFOUND;
    QByteArray bytes;
    // Nothing in the object has changed up to this point, so a file that cannot be read leaves the
    // previous link in place.
    if (const HRESULT hr = ReadLinkFile(kernel::LinuxPathToBytes(*linux), bytes); FAILED(hr))
        return hr;
    const auto result = lnk::Read(
        {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    if (!result.Ok()) {
        FFile = {};
        FFile.LinkFlags = IsUnicodeFlag;
        return STG_E_INVALIDHEADER;
    }
    FFile = *result.Value;
    // A base path set for the previous contents must not shape the relative path of the newly
    // loaded link.
    FRelativeTo.reset();
    FCurFile = fileName;
    FDirty = false;
    return S_OK;
}

// Names are checked first, then the folder, and the file is written last, so a refused name or
// missing folder leaves the disk untouched. An empty fileName means the current file.
HRESULT TShellLink::Save(const QString &fileName, BOOL remember)
{
    const QString given = fileName.isEmpty() ? FCurFile : fileName;
    // Without a backslash section returns the whole string, which is how the next test recognizes
    // "C:name". Its drive prefix is cut off there, as IsInvalidFileName would otherwise reject the
    // colon.
    QString givenName = given.section('\\', -1);
    if (givenName.size() == given.size() && given.size() > 2 && given[1] == ':')
        givenName = given.mid(2);  // "C:name", relative to the drive's current folder
    // The name is checked as given, before it is made a full path, because Windows path
    // normalization drops trailing dots and blanks and could hide a bad name.
    if (given.isEmpty() || IsInvalidFileName(givenName))
        return STG_E_INVALIDNAME;
    // A relative name is taken from the current directory, as the system does.
    const QString target = kernel::GetFullPathNameW(given);
    if (target.isEmpty())
        return STG_E_INVALIDNAME;
    // "C:\a\x.lnk" splits into "x.lnk" and "C:\a\"; the folder keeps its trailing backslash, so a
    // file in a drive's root gives "C:\" and not "C:".
    const QString name = target.section('\\', -1);
    const QString folder = target.left(target.size() - name.size());
    if (!kernel::DirectoryExists(folder))
        return STG_E_PATHNOTFOUND;
    const auto linuxFile = kernel::WindowsToLinux(target);
    if (!linuxFile)
        return STG_E_INVALIDNAME;
    if (kernel::DirectoryExists(target))
        return STG_E_ACCESSDENIED;

    // The relative path is worked out afresh for where the file goes.
    lnk::TShellLinkFile out = FFile;
    // SetRelativePath's base wins over the place the file is saved to. Like the link's own path,
    // it must end in a file name, since RelativePathFrom drops the last component.
    const QString from = FRelativeTo ? kernel::GetFullPathNameW(*FRelativeTo) : target;
    const QString targetPath = TargetPath(0);
    // With no target path there is nothing to compute, and a relative path that came with the
    // loaded file is kept. When there are both paths but no relation, as between C: and D:, the
    // old relative path is removed because it could be wrong.
    if (!targetPath.isEmpty() && !from.isEmpty()) {
        const QString rel = RelativePathFrom(from, targetPath);
        if (!rel.isEmpty())
            out.Strings.RelativePath = ToU16(rel);
        else
            out.Strings.RelativePath.reset();
    }
    // A loaded shortcut may lack this bit. It is set on the copy, so saving does not alter FFile.
    out.LinkFlags |= IsUnicodeFlag;
    const std::vector<std::uint8_t> bytes = lnk::Write(out);
    // An empty result means the link could not be serialized; stopping here keeps an existing file
    // from being replaced with nothing.
    if (bytes.empty())
        return E_FAIL;

    // Never a torn shortcut, and an existing one keeps its mode, owner, group and links.
    const QByteArray content(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (const int error = kernel::ReplaceFileContents(kernel::LinuxPathToBytes(*linuxFile), content))
        return SaveFailure(error);
    // Without remember this is only an export: the object keeps its current file and stays dirty
    // if it was.
    if (remember) {
        // The full path is stored, so a later change of the current directory does not redirect a
        // Save without a name.
        FCurFile = target;
        FDirty = false;
    }
    return S_OK;
}

}  // namespace

// Gathers what a shortcut records about its target, for the given path and identifier list. The
// path may be empty, and a file that cannot be found is no error: the fields that depend on it
// just keep their defaults.
lnk::TLinkTarget DescribeLinkTarget(const QString &path, PCIDLIST_ABSOLUTE pidl)
{
    lnk::TLinkTarget target;
    const auto bytes = ILBytes(pidl);
    target.IDList = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    if (path.isEmpty())
        return target;
    kernel::WIN32_FIND_DATAW data;
    if (kernel::GetFileData(path, data)) {
        // The reparse bit is masked out, so a target that carries it is recorded with its
        // remaining attributes only.
        target.FileAttributes = data.dwFileAttributes & ~kernel::FILE_ATTRIBUTE_REPARSE_POINT;
        target.CreationTime = data.ftCreationTime;
        target.AccessTime = data.ftLastAccessTime;
        target.WriteTime = data.ftLastWriteTime;
        // A file of 5 GiB, 5,368,709,120 bytes, is therefore recorded as 1,073,741,824.
        target.FileSize = static_cast<std::uint32_t>(data.nFileSize);  // the low 32 bits, as Windows stores it
    }
    if (const auto volume = kernel::VolumeOf(path)) {
        if (!volume->NetName.isEmpty()) {
            // A share, or a drive letter mapped to one: the share and the rest of the path.
            const QString root = VolumeRootOf(path);
            // With Z: mapped to \\srv\pub, "Z:\docs\a.txt" has the root "Z:" and leaves
            // "docs\a.txt" once the leading backslash is gone. "\\srv\pub\docs\a.txt" gives the
            // same suffix, so both spellings describe the same place.
            QString suffix = path.mid(root.size());
            while (suffix.startsWith('\\'))
                suffix.remove(0, 1);
            target.LinkInfo = lnk::MakeNetworkLinkInfo(ToU16(volume->NetName), ToU16(volume->DeviceName),
                                                       ToU16(suffix));
        } else {
            // For a local volume the whole path is passed on, not split into root and rest as for
            // a share.
            target.LinkInfo = lnk::MakeLocalLinkInfo(ToU16(path), volume->DriveType, volume->SerialNumber,
                                                     ToU16(volume->Label));
        }
    }
    return target;
}

IUnknown *CreateShellLinkObject()
{
    // The class reaches IUnknown through several interfaces; the cast picks the one under
    // IShellLinkW.
    return static_cast<IShellLinkW *>(new TShellLink);
}
