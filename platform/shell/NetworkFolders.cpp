// Network and its servers: what the mounted SMB shares tell.
#include "IShellFolderImpl.h"

#include "FolderShared.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;

namespace shellns {

namespace {

// Parses a UNC path and returns the part of its list below the first `skip` items.
HRESULT ParseUnc(const QString &unc, qsizetype skip, ULONG *eaten, PIDLIST_RELATIVE *pidl, ULONG *attributes,
                 qsizetype textLength)
{
    TIDListPtr full;
    const HRESULT hr = IDListFromPath(unc, true, IDListOut(full));
    if (FAILED(hr))
        return hr;
    // The list starts with the Network item, then the server, so skip 1 leaves a list relative to
    // Network and skip 2 one relative to the server. For \\srv\docs with skip 2 the rest begins at
    // docs.
    PCUIDLIST_RELATIVE rest = full.get();
    for (qsizetype i = 0; i < skip && !ILIsEmpty(rest); ++i)
        rest = ILGetNext(rest);
    // Nothing is left when the path names the folder itself, which is no child of it.
    if (ILIsEmpty(rest))
        return E_INVALIDARG;
    *pidl = ILClone(rest);
    if (attributes && *attributes) {
        // The attributes of the last item, as its parent folder reports them.
        ComPtr<IShellFolder> desktop;
        SHGetDesktopFolder(desktop.Put());
        PCUITEMID_CHILD whole = full.get();
        // The caller's bits say which attributes to ask for, and the answer replaces them. The
        // full list serves here because it counts from the desktop.
        SFGAOF mask = *attributes;
        desktop->GetAttributesOf(1, &whole, &mask);
        *attributes = mask;
    }
    // The whole text counts as eaten, measured in the caller's text and not in the UNC path built
    // from it: srv parsed by Network becomes \\srv, yet 3 is reported, not 5.
    if (eaten)
        *eaten = static_cast<ULONG>(textLength);
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

TNetworkFolder::TNetworkFolder(PCIDLIST_ABSOLUTE self) : TShellFolderBase(self, QString()) {}

HRESULT TNetworkFolder::ParseDisplayName(HWND, IBindCtx *, const QString &text, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                                         ULONG *attributes)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    if (text.isEmpty())
        return E_INVALIDARG;
    const QString unc = text.startsWith(QLatin1String("\\\\")) ? text : QStringLiteral("\\\\") + text;
    return ParseUnc(unc, 1, eaten, pidl, attributes, text.size());
}

HRESULT TNetworkFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<std::vector<std::uint8_t>> servers;
    if (flags & SHCONTF_FOLDERS) {
        // A server with several mounted shares appears once, under the spelling of its first
        // mount; SRV and srv count as the same.
        QStringList seen;
        for (const kernel::TSmbMount &mount : kernel::SmbMounts()) {
            if (seen.contains(mount.Server, Qt::CaseInsensitive))
                continue;
            seen << mount.Server;
            servers.push_back(MakeNetworkItem(TNetType::Server, QStringLiteral("\\\\") + mount.Server));
        }
    }
    // Without SHCONTF_FOLDERS the caller still gets an enumerator and S_OK, just with no items.
    std::vector<std::unique_ptr<TItemSource>> sources;
    sources.push_back(FixedItems(std::move(servers)));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

// The base path stays empty, so the server name is kept separately in FServer.
TServerFolder::TServerFolder(PCIDLIST_ABSOLUTE self, const QString &server)
    : TShellFolderBase(self, QString()), FServer(server)
{}

HRESULT TServerFolder::ParseDisplayName(HWND, IBindCtx *, const QString &text, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                                        ULONG *attributes)
{
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    // The text must be relative, since it is appended to the server name: docs\a under \\srv
    // becomes \\srv\docs\a.
    if (text.isEmpty() || text.startsWith('\\') || text.startsWith('/'))
        return E_INVALIDARG;
    return ParseUnc(FServer + '\\' + text, 2, eaten, pidl, attributes, text.size());
}

HRESULT TServerFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    // Mount records name servers without the leading backslashes, so \\srv is compared as srv.
    const QString server = FServer.mid(2);
    std::vector<std::vector<std::uint8_t>> shares;
    if (flags & SHCONTF_FOLDERS) {
        QStringList seen;
        for (const kernel::TSmbMount &mount : kernel::SmbMounts()) {
            if (mount.Server.compare(server, Qt::CaseInsensitive) != 0
                || seen.contains(mount.Share, Qt::CaseInsensitive))
                continue;
            seen << mount.Share;
            shares.push_back(MakeNetworkItem(TNetType::Share, FServer + '\\' + mount.Share));
        }
    }
    std::vector<std::unique_ptr<TItemSource>> sources;
    sources.push_back(FixedItems(std::move(shares)));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

}  // namespace shellns
