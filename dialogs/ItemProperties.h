#pragma once
// What the properties dialog shows of an item and changes on it, without widgets: the
// general facts of a file or folder, its two changeable attributes, and a shortcut's
// fields, which are saved through the lossless edit so that every other byte of the
// file stays as it was.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "platform/lnk/LnkFile.h"

// "1,23 KB (1.260 Bytes)": the size in the largest unit that keeps it at 1 or more,
// three digits cut (not rounded) as the shell shows it, then the exact count.
QString PropertySizeText(std::uint64_t bytes);
// "Dienstag, 22. Dezember 2026, 10:41:05" in local time; empty for an invalid time.
QString PropertyDateText(const QDateTime &time);
// A hot key (low byte the virtual key, high byte Shift 1, Ctrl 2, Alt 4) as the shell
// writes it: "Strg + Alt + X"; "Keine" for 0.
QString HotKeyText(std::uint16_t hotKey);
// The path with each %NAME% a Windows system on drive C: knows replaced by its value
// (%SystemRoot% is C:\windows); unknown names stay as written.
QString ExpandedWindowsPath(const QString &path);
// "Ziel" as the shell shows it: the path, in quotes when it holds a space, then the
// arguments after one space.
QString TargetLineText(const QString &path, const QString &arguments);
// Splits a "Ziel" line into the path and the arguments: a quoted path ends at its
// closing quote; an unquoted one at the first space, unless the whole line names an
// existing file or folder (exists(line) true).
void SplitTargetLine(const QString &line, QString &path, QString &arguments,
                     const std::function<bool(const QString &)> &exists);

// The general facts of a file or folder, read once.
struct TItemInfo {
    QString WindowsPath;  // as given
    QString Name;         // the name shown (a shortcut without ".lnk")
    QString TypeName;     // "Verknüpfung", "Dateiordner", ...
    QString Location;     // the Windows path of the folder holding it
    std::uint64_t Size = 0;
    bool IsFolder = false;
    QDateTime Created, Modified, Accessed;
    bool ReadOnly = false;
    // Hidden by a leading dot in its name (nothing to change without renaming), or by
    // being listed in its folder's ".hidden" file, the hiding file managers know.
    bool HiddenByName = false;
    bool HiddenByList = false;
    bool Hidden() const { return HiddenByName || HiddenByList; }
};

// Reads the facts of windowsPath; false with a German reason when it does not exist
// or no drive covers it.
bool ReadItemInfo(const QString &windowsPath, TItemInfo &info, QString &error);

// Sets the owner's write bit (read-only) and the entry in the folder's ".hidden" file
// as asked. A hidden dot name stays hidden. False with a German reason; what was
// already changed stays.
bool WriteItemAttributes(const TItemInfo &info, bool readOnly, bool hidden, QString &error);

// A shortcut's fields as the dialog shows and edits them.
struct TLinkFields {
    QString Description;  // "Kommentar"
    QString WorkingDir;   // "Ausführen in"
    QString Arguments;
    QString IconFile;
    std::int32_t IconIndex = 0;
    std::uint32_t ShowCommand = 1;
    std::uint16_t HotKey = 0;
    bool RunAsUser = false;
    // The target as stored (with its environment variables when the shortcut keeps
    // them), or the one the user typed; empty for a target outside the file system.
    QString TargetPath;
    bool operator==(const TLinkFields &) const = default;
};

// One shortcut file: loaded with its bytes, shown as fields, saved by changing only
// the fields that differ. GUI thread only.
class TLinkProperties {
public:
    // Reads the shortcut windowsPath; false with a German reason (nothing to show).
    bool Load(const QString &windowsPath, QString &error);

    const TLinkFields &Fields() const { return FFields; }
    // The target's path with environment variables expanded; empty when the shortcut
    // has no file-system target (a virtual item).
    QString TargetPath() const { return FTargetPath; }
    bool TargetExists() const;

    // Writes the fields of `fields` that differ from Fields(), and nothing else; then
    // reloads. A change that cannot be written without losing part of the file, a
    // target that does not exist, or a file changed on disk since it was loaded is
    // refused with a German reason and nothing is written.
    bool Save(const TLinkFields &fields, QString &error);

private:
    bool Reload(QString &error);

    QString FWindowsPath;
    QString FLinuxPath;
    std::vector<std::uint8_t> FBytes;
    lnk::TShellLinkFile FFile;
    std::uint32_t FCodePage = 1252;
    TLinkFields FFields;
    QString FTargetPath;
};
