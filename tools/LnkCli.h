#pragma once
// What the commands of veltrane-lnk share: exit codes, messages, argument parsing,
// reading and atomically replacing files, and the Windows environment a shortcut's
// strings are expanded in.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "platform/com/Com.h"
#include "platform/kernel/Environment.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkDump.h"

namespace cli {

// Exit codes of every command.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // the reason is on standard error
constexpr int ExitUsage = 2;
// check: the worst finding was a warning (Windows may resolve the link otherwise than
// expected), or an error (Windows will not resolve it, or the target is missing here).
constexpr int ExitCheckWarning = 3;
constexpr int ExitCheckError = 4;

// The link object refuses files above this size too.
constexpr std::uintmax_t MaxLinkFileSize = 64 * 1024 * 1024;

extern const char UsageText[];

// "veltrane-lnk: message" on standard error.
void PrintError(const QString &message);
// PrintError, then the usage text; returns ExitUsage.
int UsageError(const QString &message);
// An English reason for a result of the link object.
QString Reason(HRESULT hr);

// A command's arguments: options ("--name value", "--name=value", or a flag) and
// the positional arguments ("--" ends the options).
struct TArguments {
    std::map<std::string, std::string> Values;
    std::vector<std::string> Flags;
    std::vector<const char *> Positional;
    bool Has(const std::string &name) const;
    std::optional<std::string> Value(const std::string &name) const;
};
// Parses `args` against the options that take a value and those that are flags; a
// usage message on failure (unknown option, value missing, given twice).
std::optional<QString> ParseArguments(const std::vector<const char *> &args, const std::vector<std::string> &valued,
                                      const std::vector<std::string> &flags, TArguments &out);

// A Linux path argument as text, made absolute against the current directory.
QString AbsoluteLinuxPath(const char *argument);
// A path argument in Windows form: one beginning with "/" is a Linux path, taken
// through the drive map (an error naming `what` when no drive covers it); anything
// else is passed on as written.
std::optional<QString> WindowsPathArgument(const char *argument, const char *what);

// The whole file, or nullopt with the reason on standard error (`quiet`: no message,
// the reason in `error`).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const QString &linuxPath, QString *error = nullptr);
// Replaces the file with `bytes` through a temporary file beside it and a rename, so
// that it is never torn; keeps the old file's permissions. False with the reason.
bool ReplaceFileAtomically(const QString &linuxPath, const std::vector<std::uint8_t> &bytes, QString &error);

using kernel::WindowsVariable;

// A shortcut file read in the code page given (0: the one ChooseCodePage finds).
struct TLoadedLink {
    QString LinuxPath;
    std::vector<std::uint8_t> Bytes;
    lnk::TReadResult Result;
    std::uint32_t CodePage = 1252;
    std::string CodePageReason;
};
// Reads and decodes the file; nullopt with the reason in `error` (the reader's
// message for a damaged file).
std::optional<TLoadedLink> LoadLink(const QString &linuxPath, std::uint32_t codePage, QString &error);
// The number given with --codepage, 0 when not given; a usage message for an unknown one.
std::optional<QString> ParseCodePage(const TArguments &args, std::uint32_t &codePage);

// What the namespace and the link object make of a loaded file: the ID list's path
// and its items' paths, and the target the link object reports.
void ResolveContext(const TLoadedLink &link, lnk::TDumpContext &context);
// The path the file's ID list resolves to (a file-system path, else the desktop's
// parsing name), nullopt when it has none or it does not resolve.
std::optional<std::u16string> IDListPathOf(const lnk::TShellLinkFile &file);
// The Windows reading of a loaded file, with the ID list's path from `context`.
lnk::TWindowsReading WindowsReadingOf(const TLoadedLink &link, const lnk::TDumpContext &context);

// Calls `visit` with the Linux path of every .lnk file (any case) in each folder of
// `dirs`, and below with `recursive`, one at a time. A folder that cannot be listed
// is reported and sets `failed`; false when `visit` returned false (stop).
bool ForEachLinkFile(const std::vector<const char *> &dirs, bool recursive,
                     const std::function<bool(const QString &)> &visit, bool &failed);

std::u16string ToU16(const QString &text);
QString FromU16(std::u16string_view text);

// Writes all of `text` to standard output; false (with a message) when it cannot.
bool WriteOut(const std::string &text);

}  // namespace cli
