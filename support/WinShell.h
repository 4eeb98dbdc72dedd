#pragma once
// Shortcut files through the shell's link object. COM must be initialised on the
// calling thread (the program does it once at start-up).

#include <QString>

#include "platform/com/Com.h"

// Writes the shortcut LinkFile (a Windows path, extension included) to Target, with
// the given arguments, working folder and comment; its icon is icon 0 of Target. An
// existing file of that name is replaced. Reports nothing: a link object that cannot
// be made, a refused target or a failed save all end without a file written.
void CreateShortcut(const QString &linkFile, const QString &target, const QString &arguments, const QString &workDir,
                    const QString &description);

// CreateShortcut for a caller that tells the user: the same steps, and the first
// failure that stopped them (the link object, the target the shell refused, or the
// save); S_OK once the file is written. Nothing is written on failure.
HRESULT WriteShortcut(const QString &linkFile, const QString &target, const QString &arguments, const QString &workDir,
                      const QString &description);

// Why WriteShortcut failed, as a German sentence for a message box.
QString ShortcutFailureText(HRESULT hr);

// Reads a shortcut: True with Target (the UNC form for a target on a network share)
// and each of Arguments, WorkDir and Description whose query succeeds. False, with
// every out-value untouched, when the file does not exist, the link object cannot be
// had or the target cannot be read. Fields are read whole, however long.
bool ReadShortcut(const QString &linkFile, QString &target, QString &arguments, QString &workDir, QString &description);
