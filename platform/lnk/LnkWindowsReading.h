#pragma once
// A shell link as Windows itself reads it: the StringData strings with Windows' limit
// of 260 characters for the name, the relative path and the working folder (the next
// string starts right after the characters read, whatever the count says; a string
// ends at a NUL inside it), the target and command line Windows would start, and a
// warning for every way in which that differs from the format's reading or hides text
// from the user.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/lnk/LnkFile.h"

namespace lnk {

// Windows reads at most this many characters of the first three strings.
constexpr std::size_t WindowsStringLimit = 260;
// The Properties dialog shows at most this many characters of target and arguments.
constexpr std::size_t WindowsShownCommandLimit = 260;

struct TWindowsFinding {
    std::string Code;     // stable key: "string-cut", "reading-differs", ... (see the schema)
    std::string Message;  // English, one line, UTF-8
};

struct TWindowsString {
    std::u16string Text;      // what Windows uses: up to the limit and the first NUL
    std::uint16_t Count = 0;  // CountCharacters as stored
    std::size_t Offset = 0;   // file offset of the count field
    std::size_t CharactersRead = 0;
};

struct TWindowsReading {
    // Per string in file order (Name, RelativePath, WorkingDir, Arguments, IconLocation).
    std::array<std::optional<TWindowsString>, 5> Strings;
    // Where Windows reads the ExtraData from; nullopt when its reading of the strings
    // runs past the end (Windows then refuses to load the link).
    std::optional<std::size_t> ExtraDataOffset;
    std::u16string Target;          // the target as stored, environment strings unexpanded
    std::string TargetSource;       // "EnvironmentVariables block", "LinkTargetIDList", "LinkInfo", or empty
    std::u16string ExpandedTarget;  // with %VAR% expanded where the variable is known
    std::optional<std::u16string> TargetLinuxPath;  // where the expanded target lies here
    std::u16string CommandLine;                     // the target, quoted when needed, and the arguments
    std::vector<TWindowsFinding> Warnings;
};

struct TWindowsReadingInput {
    std::optional<std::u16string> IDListPath;  // the path the ID list resolves to
    // The value of an environment variable (name without '%'), nullopt when unknown.
    std::function<std::optional<std::u16string>(std::u16string_view)> Variable;
    // The Linux path of a Windows path, nullopt when no drive covers it.
    std::function<std::optional<std::u16string>(std::u16string_view)> ToLinux;
};

// Reads `file` (decoded from `data` by lnk::Read with `codePage`) the way Windows
// does. Never fails; what cannot be read is a warning.
TWindowsReading ReadAsWindows(std::span<const std::uint8_t> data, const TShellLinkFile &file, const ICodePage &codePage,
                              const TWindowsReadingInput &input = {});

// `text` with each %NAME% whose value `variable` knows replaced; unknown ones, and a
// lone '%', stay as written (as Windows leaves them).
std::u16string
ExpandEnvironmentStrings(std::u16string_view text,
                         const std::function<std::optional<std::u16string>(std::u16string_view)> &variable);

// The names the format gives the five strings: "NAME_STRING", ..., "ICON_LOCATION".
extern const std::array<const char *, 5> StringDataNames;

}  // namespace lnk
