#pragma once
// The shell link object: a shortcut file's fields behind IShellLinkW/IShellLinkA,
// loaded and saved through IPersistFile. Built on the .lnk codec; what it writes
// for a target is what the Windows Explorer writes for the same target.

#include <QByteArray>
#include <QString>

#include "platform/com/Com.h"
#include "platform/kernel/Files.h"
#include "platform/lnk/LnkEdit.h"
#include "ShlObj.h"

constexpr CLSID CLSID_ShellLink = MakeGuid(0x00021401, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

// GetPath flags.
constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;  // the UNC form for a target on a network share
constexpr DWORD SLGP_RAWPATH = 0x4;      // environment strings not expanded

// Storage modes for IPersistFile::Load.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;

// Show commands.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWMINNOACTIVE = 7;

// Text fields come back whole (no buffer limit). A query for a field that is not set
// gives S_OK and an empty text, as the Windows object does.
class IShellLinkW : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214F9, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    // The target's file-system path. S_FALSE and an empty path when the target has
    // none (a virtual item); findData (may be none) gets the target's recorded data.
    virtual HRESULT GetPath(QString &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags) = 0;
    // A new absolute list (the caller frees it); S_FALSE and none when there is none.
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE *pidl) = 0;
    virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
    virtual HRESULT GetDescription(QString &name) = 0;
    virtual HRESULT SetDescription(const QString &name) = 0;
    virtual HRESULT GetWorkingDirectory(QString &dir) = 0;
    virtual HRESULT SetWorkingDirectory(const QString &dir) = 0;
    virtual HRESULT GetArguments(QString &args) = 0;
    virtual HRESULT SetArguments(const QString &args) = 0;
    virtual HRESULT GetHotkey(std::uint16_t *hotkey) = 0;
    virtual HRESULT SetHotkey(std::uint16_t hotkey) = 0;
    virtual HRESULT GetShowCmd(int *showCmd) = 0;
    virtual HRESULT SetShowCmd(int showCmd) = 0;
    virtual HRESULT GetIconLocation(QString &iconPath, int *index) = 0;
    virtual HRESULT SetIconLocation(const QString &iconPath, int index) = 0;
    virtual HRESULT SetRelativePath(const QString &path, DWORD reserved) = 0;
    // Checks that the target still exists: S_OK when it does, S_FALSE when not.
    virtual HRESULT Resolve(HWND owner, DWORD flags) = 0;
    // Points the link at a Windows path (drive or UNC; a relative path is taken from
    // the current directory). E_INVALIDARG for an empty or malformed path.
    virtual HRESULT SetPath(const QString &file) = 0;
};

// The same fields as 8-bit text in the Windows-1252 code page.
class IShellLinkA : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214EE, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual HRESULT GetPath(QByteArray &file, kernel::WIN32_FIND_DATAW *findData, DWORD flags) = 0;
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE *pidl) = 0;
    virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
    virtual HRESULT GetDescription(QByteArray &name) = 0;
    virtual HRESULT SetDescription(const QByteArray &name) = 0;
    virtual HRESULT GetWorkingDirectory(QByteArray &dir) = 0;
    virtual HRESULT SetWorkingDirectory(const QByteArray &dir) = 0;
    virtual HRESULT GetArguments(QByteArray &args) = 0;
    virtual HRESULT SetArguments(const QByteArray &args) = 0;
    virtual HRESULT GetIconLocation(QByteArray &iconPath, int *index) = 0;
    virtual HRESULT SetIconLocation(const QByteArray &iconPath, int index) = 0;
    virtual HRESULT SetPath(const QByteArray &file) = 0;
};

class IPersist : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x0000010C, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual HRESULT GetClassID(CLSID *clsid) = 0;
};

class IPersistFile : public IPersist {
public:
    static constexpr IID Iid = MakeGuid(0x0000010B, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual HRESULT IsDirty() = 0;
    // Reads a .lnk file (a Windows path). A failure leaves the object empty.
    virtual HRESULT Load(const QString &fileName, DWORD mode) = 0;
    // Writes the link to fileName (a Windows path; empty: the current file), replacing
    // an existing file atomically. Writes nothing on failure: STG_E_PATHNOTFOUND for a
    // missing folder, STG_E_ACCESSDENIED without write access, STG_E_INVALIDNAME for a
    // name Windows cannot hold. remember: fileName becomes the current file.
    virtual HRESULT Save(const QString &fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(const QString &fileName) = 0;
    virtual HRESULT GetCurFile(QString &fileName) = 0;
};

constexpr IID IID_IShellLinkW = IShellLinkW::Iid;
constexpr IID IID_IShellLinkA = IShellLinkA::Iid;
constexpr IID IID_IPersistFile = IPersistFile::Iid;

// A new, empty link object with one reference (the caller releases it). Callers go
// through CoCreateInstance(CLSID_ShellLink, ...).
IUnknown *CreateShellLinkObject();

// What a shortcut stores about a target, as the link object makes it for a new one:
// the ID list and, for a file-system path, the header's file data and the LinkInfo
// of the path's volume (local, or the share it lies on).
lnk::TLinkTarget DescribeLinkTarget(const QString &path, PCIDLIST_ABSOLUTE pidl);
