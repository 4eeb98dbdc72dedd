#pragma once
// Opening items with the desktop's default application. Tests replace the launcher
// and check what would have been opened.

#include <functional>

#include <QString>
#include <QStringList>

#include "ShlObj.h"

constexpr DWORD SEE_MASK_IDLIST = 0x4;
constexpr DWORD SEE_MASK_INVOKEIDLIST = 0xC;
constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

struct SHELLEXECUTEINFOW {
    DWORD cbSize = 60;
    DWORD fMask = 0;
    HWND hwnd = nullptr;
    QString lpVerb;  // empty: the default verb ("open")
    QString lpFile;  // a Windows path
    QString lpParameters;
    QString lpDirectory;  // a Windows path
    int nShow = SW_SHOW;
    PCIDLIST_ABSOLUTE lpIDList = nullptr;  // with SEE_MASK_IDLIST/INVOKEIDLIST
    int hInstApp = 0;                      // > 32 on success, as Windows reports it
};

// What is to be started: the Linux file or URL to open (a .lnk is followed to its
// target), its Linux working folder, and the arguments.
struct TLaunchRequest {
    QString Target;
    QString WorkingDirectory;
    QStringList Arguments;
    QString Verb;
};
// Starts a request; true when it could be started. The default opens the target with
// the desktop's default application (QDesktopServices / xdg-open).
using TLauncher = std::function<bool(const TLaunchRequest &)>;
// Replaces the launcher (tests); returns the previous one. An empty function restores
// the default.
TLauncher SetShellLauncher(TLauncher launcher);

// Splits a parameter text into arguments as Windows programs split their command line
// (blanks separate; double quotes group; backslashes count only before a quote).
QStringList CommandLineToArgs(const QString &commandLine);

// Opens lpIDList (with SEE_MASK_IDLIST) or lpFile (a Windows path, a bare program name
// looked up in lpDirectory and then the search path, or a URL) with the verb "open"
// (empty), "explore" or no other. A shortcut (.lnk) opens its target with the
// shortcut's arguments (unless lpParameters gives some) and working folder (unless
// lpDirectory gives one). hInstApp gets the Windows result: 42 when started,
// 2 (no such file), 3 (no such lpDirectory), 31 (no association: another verb, a
// virtual item, a shortcut without a target, or the launcher refused); LastError
// is set to match. False also for none or a cbSize other than 60.
// True when the item's default action was started.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW *info);
// Result > 32 on success, as Windows reports it (2 = file not found, 31 = no association).
int ShellExecuteW(HWND owner, const QString &verb, const QString &file, const QString &parameters,
                  const QString &directory, int showCmd);
