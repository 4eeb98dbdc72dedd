// Loading a shortcut and asking the namespace and the link object about it.

#include <cstring>

#include "platform/kernel/Paths.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/ShlObj.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// The text of a STRRET the desktop returned, freeing its string.
std::optional<QString> TakeStrRet(STRRET &name, PCUITEMID_CHILD item)
{
    switch (name.uType) {
    case STRRET_WSTR: {
        if (!name.pOleStr)
            return std::nullopt;
        // The text is copied before the free, because pOleStr belongs to the shell's allocator and
        // is gone once it has been handed back.
        const QString text = QString::fromUtf16(name.pOleStr);
        IMalloc *malloc = nullptr;
        SHGetMalloc(&malloc);
        malloc->Free(name.pOleStr);
        return text;
    }
    case STRRET_CSTR:
        // The text may fill cStr to its last byte, so strnlen stops at the array's size instead of
        // relying on a terminator.
        return QString::fromLatin1(name.cStr, qsizetype(strnlen(name.cStr, sizeof name.cStr)));
    // Here the text lies inside the item itself, uOffset bytes from its start. In a list of 20
    // bytes, offset 4 lets at most 16 bytes be read, while an offset of 20 or more lies past the
    // data and gives nullopt.
    case STRRET_OFFSET: {
        const auto bytes = ILBytes(item);
        if (name.uOffset >= bytes.size())
            return std::nullopt;
        const auto *start = reinterpret_cast<const char *>(bytes.data() + name.uOffset);
        return QString::fromLatin1(start, qsizetype(strnlen(start, bytes.size() - name.uOffset)));
    }
    default:
        return std::nullopt;
    }
}

// Where an absolute list points: its file-system path, else the desktop's parsing
// name for it (a virtual folder's "::{CLSID}"); nullopt when neither is known.
std::optional<std::u16string> ResolveIDList(IShellFolder *desktop, PCIDLIST_ABSOLUTE pidl)
{
    QString path;
    // Success with an empty path counts as no path, so the parsing name is still tried.
    if (SHGetPathFromIDListW(pidl, path) && !path.isEmpty())
        return ToU16(path);
    // Both callers pass on whatever SHGetDesktopFolder left them without looking at its result, so
    // a null desktop has to be accepted here.
    if (!desktop)
        return std::nullopt;
    STRRET name;
    // The desktop is the root of the namespace, so an absolute list is also a list relative to it
    // and no parent folder has to be bound first.
    if (FAILED(desktop->GetDisplayNameOf(pidl, SHGDN_FORPARSING, &name)))
        return std::nullopt;
    const std::optional<QString> text = TakeStrRet(name, pidl);
    return text ? std::optional(ToU16(*text)) : std::nullopt;
}

}  // namespace

// Decodes the file once with the reader's default options, settles the code page, and decodes the
// same bytes again when that page is not 1252. The bytes stay in the result because later steps,
// such as ApplyEdit, work from them as well as from the decoded value.
std::optional<TLoadedLink> LoadLink(const QString &linuxPath, std::uint32_t codePage, QString &error)
{
    TLoadedLink link;
    link.LinuxPath = linuxPath;
    // Passing &error keeps ReadFileBytes from printing; it leaves only the bare reason, which is
    // then wrapped with the path for the caller to report.
    auto bytes = ReadFileBytes(linuxPath, &error);
    if (!bytes) {
        error = QStringLiteral("cannot read %1: %2").arg(linuxPath, error);
        return std::nullopt;
    }
    link.Bytes = std::move(*bytes);
    link.Result = lnk::Read(link.Bytes);
    if (!link.Result.Ok()) {
        error = QStringLiteral("%1: %2").arg(linuxPath, QString::fromStdString(link.Result.Error));
        return std::nullopt;
    }
    if (codePage != 0) {
        link.CodePage = codePage;
        link.CodePageReason = "given with --codepage";
    } else {
        // The choice is made from the decoded file, which is why a first read has to succeed
        // before the code page is known.
        const lnk::TCodePageChoice choice = lnk::ChooseCodePage(*link.Result.Value);
        link.CodePage = choice.Number;
        link.CodePageReason = choice.Reason;
    }
    // For 1252 the first result stands. For 932, say, the strings decoded above would be wrong, so
    // the whole result is replaced by a new read.
    if (link.CodePage != 1252) {
        lnk::TReadOptions options;
        options.CodePage = lnk::CodePageByNumber(link.CodePage);
        link.Result = lnk::Read(link.Bytes, options);
    }
    return link;
}

// nullopt means success here, as in ParseArguments; the number itself comes back through codePage.
std::optional<QString> ParseCodePage(const TArguments &args, std::uint32_t &codePage)
{
    codePage = 0;
    const std::optional<std::string> given = args.Value("--codepage");
    if (!given)
        return std::nullopt;
    bool ok = false;
    const uint number = QString::fromStdString(*given).toUInt(&ok);
    // Text that is not an unsigned number and a number without a table end in the same message.
    // Later code dereferences the result of CodePageByNumber, so an unknown number must not get
    // past this point.
    if (ok && lnk::CodePageByNumber(number)) {
        codePage = number;
        return std::nullopt;
    }
    QStringList known;
    for (std::uint32_t n : lnk::KnownCodePages())
        known << QString::number(n);
    return QStringLiteral("--codepage takes one of %1").arg(known.join(' '));
}

// Fills in what can be found and reports no errors: a step that fails leaves its fields of the
// context as they were.
void ResolveContext(const TLoadedLink &link, lnk::TDumpContext &context)
{
    const lnk::TShellLinkFile &file = *link.Result.Value;
    ComPtr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop.Put());
    if (file.IDList) {
        if (const TIDListPtr pidl{ILCreateFromBytes(*file.IDList)}) {
            context.IDListPath = ResolveIDList(desktop.Get(), pidl.get());
            // Each item's path is that of the list cut after it.
            const TIDListPtr prefix(ILClone(pidl.get()));
            std::vector<std::optional<std::u16string>> paths(ILGetCount(pidl.get()));
            // Works from the full list back to its first item, since ILRemoveLastID shortens the
            // list in place. With three items, paths[2] gets the path of all three, paths[1] that
            // of the first two and paths[0] that of the first alone. The cutting is done on a
            // clone, so pidl stays whole.
            for (std::size_t i = paths.size(); i-- > 0;) {
                paths[i] = ResolveIDList(desktop.Get(), prefix.get());
                ILRemoveLastID(prefix.get());
            }
            context.IDListItemPaths = std::move(paths);
        }
    }

    // The link object reads the file by its Windows path; a file that no drive
    // covers has none, and its target is then left out.
    const std::optional<QString> windowsPath = kernel::LinuxToWindows(link.LinuxPath);
    ComPtr<IShellLinkW> shellLink;
    if (!windowsPath
        || FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.PutVoid())))
        return;
    // This is a second interface of the same object: loading through it is what gives shellLink a
    // target to report below.
    const ComPtr<IPersistFile> persist = shellLink.As<IPersistFile>();
    if (!persist || FAILED(persist->Load(*windowsPath, STGM_READ)))
        return;
    QString path;
    if (SUCCEEDED(shellLink->GetPath(path, nullptr, 0)))
        context.TargetPath = ToU16(path);
    if (SUCCEEDED(shellLink->GetPath(path, nullptr, SLGP_UNCPRIORITY)))
        context.TargetUncPath = ToU16(path);
}

// The list's path alone, without the paths of its items or the link object that ResolveContext
// also asks.
std::optional<std::u16string> IDListPathOf(const lnk::TShellLinkFile &file)
{
    if (!file.IDList)
        return std::nullopt;
    const TIDListPtr pidl(ILCreateFromBytes(*file.IDList));
    if (!pidl)
        return std::nullopt;
    ComPtr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop.Put());
    return ResolveIDList(desktop.Get(), pidl.get());
}

// The link must come from a LoadLink that succeeded, as its value and code page are dereferenced
// unchecked. The context should have been through ResolveContext first, or the reading has no ID
// list path to work with.
lnk::TWindowsReading WindowsReadingOf(const TLoadedLink &link, const lnk::TDumpContext &context)
{
    lnk::TWindowsReadingInput input;
    input.IDListPath = context.IDListPath;
    input.Variable = WindowsVariable;
    input.ToLinux = [](std::u16string_view path) -> std::optional<std::u16string> {
        const std::optional<QString> linuxPath = kernel::WindowsToLinux(FromU16(path));
        return linuxPath ? std::optional(ToU16(*linuxPath)) : std::nullopt;
    };
    return lnk::ReadAsWindows(link.Bytes, *link.Result.Value, *lnk::CodePageByNumber(link.CodePage), input);
}

}  // namespace cli
