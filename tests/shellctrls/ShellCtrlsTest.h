#pragma once
// Helpers of the shell-controls tests: a fixture that starts the module on a
// temporary home and checks that no identifier list, string or COM object is left
// over, and small owners and builders of lists and folder objects.

#include <memory>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "shellctrls/ShellCtrls.h"
#include "support/WinApiUtils.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"

class ShellCtrlsTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        FModule = std::make_unique<TShellCtrlsModule>();
    }
    void TearDown() override
    {
        FModule.reset();
        SetOsVersionQuery(nullptr);
        LeakCheckedTest::TearDown();
    }

    // "C:\" + relative with backslashes (C: is the temporary root).
    static QString Win(const QString &relative)
    {
        QString path = relative;
        return QStringLiteral("C:\\") + path.replace('/', '\\');
    }
    // The absolute list of an existing Windows path; fails the test when it cannot be parsed.
    static TIDListPtr Parse(const QString &windowsPath)
    {
        PIDLIST_RELATIVE list = nullptr;
        ULONG eaten = 0;
        const HRESULT hr = DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, windowsPath, &eaten, &list,
                                                                   nullptr);
        EXPECT_EQ(hr, S_OK) << windowsPath.toStdString();
        return TIDListPtr(list);
    }
    // The root object of an existing Windows path.
    static std::unique_ptr<TShellFolder> Root(const QString &windowsPath)
    {
        const TIDListPtr list = Parse(windowsPath);
        return std::unique_ptr<TShellFolder>(list ? FolderFromAbsoluteID(list.get()) : nullptr);
    }
    // The child object named `name` of a folder object, made as the controls make
    // them (enumerated list, the item's own folder interface); none when absent.
    static std::unique_ptr<TShellFolder> Child(TShellFolder *parent, const QString &name);

    static QByteArray Bytes(PCUIDLIST_RELATIVE list)
    {
        const auto bytes = ILBytes(list);
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }

private:
    std::unique_ptr<TShellCtrlsModule> FModule;
};

// Reports a fixed operating-system version (NT platform).
template<int Major, int Minor>
bool FixedOsVersion(kernel::OSVERSIONINFOEXW *info)
{
    info->dwMajorVersion = Major;
    info->dwMinorVersion = Minor;
    info->dwPlatformId = kernel::VER_PLATFORM_WIN32_NT;
    return true;
}
