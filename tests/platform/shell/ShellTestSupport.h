#pragma once
// Helpers of the shell tests: a fixture that checks nothing of the allocator or of
// COM is left over, and helpers for names.

#include <ostream>

#include <gtest/gtest.h>

#include <QString>

#include "platform/shell/ShlObj.h"
#include "tests/common/TempHome.h"

// Readable failure messages for strings.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Every test starts and ends with the same number of allocator blocks and COM objects.
class ShellTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        FBlocks = LiveMallocBlocks();
        FObjects = LiveComObjects();
    }
    void TearDown() override
    {
        EXPECT_EQ(LiveMallocBlocks(), FBlocks) << "identifier lists or strings not freed";
        EXPECT_EQ(LiveComObjects(), FObjects) << "COM objects not released";
    }

private:
    long FBlocks = 0;
    long FObjects = 0;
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
