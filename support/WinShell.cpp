/*
 * Writes and reads shortcut files through a COM link object: the fields pass through IShellLinkW,
 * the file itself through the same object's IPersistFile. Writing sets every field first and saves
 * last, so a refused field ends the work before the disk is touched. Reading runs the other way,
 * load first and then one query per field. Nothing is kept between calls; each makes its own link
 * object.
 */
#include "WinShell.h"

#include "platform/kernel/Files.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"

void CreateShortcut(const QString &linkFile, const QString &target, const QString &arguments, const QString &workDir,
                    const QString &description)
{
    // The HRESULT is dropped here; a caller that must tell the user calls WriteShortcut itself.
    WriteShortcut(linkFile, target, arguments, workDir, description);
}

HRESULT WriteShortcut(const QString &linkFile, const QString &target, const QString &arguments, const QString &workDir,
                      const QString &description)
{
    ComPtr<IShellLinkW> link;
    if (const HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                            link.PutVoid());
        FAILED(hr))
        return hr;
    if (const HRESULT hr = link->SetPath(target); FAILED(hr))
        return hr;
    // A field the link object refuses would be missing from the file: nothing is written.
    if (const HRESULT hr = link->SetArguments(arguments); FAILED(hr))
        return hr;
    // Icon, working folder and description are set only when given, whereas path and arguments are
    // passed on even when empty.
    if (!target.isEmpty())
        if (const HRESULT hr = link->SetIconLocation(target, 0); FAILED(hr))
            return hr;
    if (!workDir.isEmpty())
        if (const HRESULT hr = link->SetWorkingDirectory(workDir); FAILED(hr))
            return hr;
    if (!description.isEmpty())
        if (const HRESULT hr = link->SetDescription(description); FAILED(hr))
            return hr;
    // A second interface on the same object, so Save writes the fields set above.
    auto file = link.As<IPersistFile>();
    if (!file)
        return E_NOINTERFACE;
    return file->Save(linkFile, TRUE);
}

QString ShortcutFailureText(HRESULT hr)
{
    switch (hr) {
    case E_INVALIDARG:
        return QStringLiteral("Das Ziel ist kein gültiger Pfad.");
    case STG_E_ACCESSDENIED:
        return QStringLiteral("Zugriff verweigert: In diesen Ordner kann nicht geschrieben werden.");
    case STG_E_MEDIUMFULL:
        return QStringLiteral("Der Datenträger ist voll.");
    case STG_E_PATHNOTFOUND:
        return QStringLiteral("Der Ordner wurde nicht gefunden.");
    case STG_E_INVALIDNAME:
        return QStringLiteral("Der Name ist als Dateiname nicht zulässig.");
    case STG_E_WRITEFAULT:
        return QStringLiteral("Die Datei konnte nicht geschrieben werden.");
    case HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE):
        return QStringLiteral("Name zu lang.");
    case HResultFromWin32(kernel::ERROR_INSUFFICIENT_BUFFER):  // a string's count in the file has 16 bits
        return QStringLiteral("Argumente länger als 65.535 Zeichen.");
    default:
        // The cast to unsigned keeps a failure code, negative as an HRESULT, from printing with a
        // minus sign: E_NOINTERFACE gives 0x80004002. Only the digits are upper-cased, not the
        // "0x".
        return QStringLiteral("Fehlercode 0x%1.").arg(QString::number(static_cast<std::uint32_t>(hr), 16).toUpper());
    }
}

bool ReadShortcut(const QString &linkFile, QString &target, QString &arguments, QString &workDir, QString &description)
{
    if (!kernel::FileExists(linkFile))
        return false;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    auto file = link.As<IPersistFile>();
    if (!file)
        return false;
    // A failed load leaves the object empty; the queries below then decide.
    file->Load(linkFile, STGM_READ);
    // Each query fills this scratch string, and an out-value is assigned only after its query
    // succeeded. The target comes first because its failure returns false, when no out-value may
    // have changed yet.
    QString text;
    kernel::WIN32_FIND_DATAW findData;
    if (FAILED(link->GetPath(text, &findData, SLGP_UNCPRIORITY)))
        return false;
    target = text;
    if (SUCCEEDED(link->GetArguments(text)))
        arguments = text;
    if (SUCCEEDED(link->GetWorkingDirectory(text)))
        workDir = text;
    if (SUCCEEDED(link->GetDescription(text)))
        description = text;
    return true;
}
