#pragma once
// Helpers of the shell tests: the fixture that checks nothing of the allocator or of
// COM is left over, and owners for lists and names.

#include <utility>

#include <gtest/gtest.h>

#include <QString>

#include "platform/shell/ShlObj.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"

// Every test starts and ends with the same number of allocator blocks and COM objects.
using ShellTest = LeakCheckedTest;

// Owns one identifier list.
class TOwnedList {
public:
    TOwnedList() = default;
    explicit TOwnedList(ITEMIDLIST *pidl) : FPidl(pidl) {}
    ~TOwnedList() { ILFree(FPidl); }
    TOwnedList(const TOwnedList &) = delete;
    TOwnedList &operator=(const TOwnedList &) = delete;
    TOwnedList(TOwnedList &&other) noexcept : FPidl(std::exchange(other.FPidl, nullptr)) {}
    ITEMIDLIST *Get() const { return FPidl; }
    ITEMIDLIST **Put()
    {
        ILFree(FPidl);
        FPidl = nullptr;
        return &FPidl;
    }
    explicit operator bool() const { return FPidl != nullptr; }

private:
    ITEMIDLIST *FPidl = nullptr;
};

// The text of a STRRET, freeing what the shell allocated.
inline QString TakeStrRet(STRRET &strret)
{
    if (strret.uType != STRRET_WSTR || !strret.pOleStr)
        return QString();
    const QString text = QString::fromUtf16(strret.pOleStr);
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    malloc->Free(strret.pOleStr);
    strret.pOleStr = nullptr;
    return text;
}

inline QString DisplayName(IShellFolder *folder, PCUITEMID_CHILD pidl, SHGDNF flags)
{
    STRRET strret;
    if (FAILED(folder->GetDisplayNameOf(pidl, flags, &strret)))
        return QStringLiteral("<failed>");
    return TakeStrRet(strret);
}

inline QString PathOf(PCIDLIST_ABSOLUTE pidl)
{
    QString path;
    return SHGetPathFromIDListW(pidl, path) ? path : QStringLiteral("<no path>");
}
