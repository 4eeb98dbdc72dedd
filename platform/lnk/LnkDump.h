#pragma once
// Labelled text and JSON renderings of a decoded shell link file, with the field
// names the format uses. The codec knows nothing of the shell namespace, so what the
// link resolves to is passed in by the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lnk/LnkFile.h"
#include "platform/lnk/LnkWindowsReading.h"

namespace lnk {

// Values from outside the file that a dump shows next to the decoded fields. Each is
// left out of the output when not set.
struct TDumpContext {
    std::optional<std::u16string> TargetPath;     // the link's target as the link object reports it
    std::optional<std::u16string> TargetUncPath;  // the same with UNC names preferred
    std::optional<std::u16string> IDListPath;     // the path LinkTargetIDList resolves to
    // Per item of LinkTargetIDList: the path of the list up to and including that item.
    std::vector<std::optional<std::u16string>> IDListItemPaths;
    std::vector<std::string> Warnings;  // what the reader tolerated (UTF-8)
    // The code page the 8-bit strings were read in and why (UTF-8), shown when set.
    std::optional<std::uint32_t> CodePage;
    std::string CodePageReason;
    // How Windows reads the file, shown when set. Not owned.
    const TWindowsReading *Windows = nullptr;
};

// The file as indented "Name: value" lines in UTF-8, one field per line. Control
// characters inside strings are shown escaped, so a field can neither break a line nor
// reach the terminal. Never fails.
std::string DumpText(const TShellLinkFile &file, const TDumpContext &context = {});

// The same content as one JSON object (UTF-8, ending in a newline). Never fails.
std::string DumpJson(const TShellLinkFile &file, const TDumpContext &context = {});

// A JSON string literal (quotes included) for UTF-16 text: '"', '\' and control
// characters escaped, everything else as UTF-8 (pairs of surrogates as one 4-byte
// sequence); a lone surrogate, which UTF-8 cannot hold, as a \uXXXX escape.
std::string JsonQuote(std::u16string_view text);

// UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-16 of UTF-8 text; each byte that is not part of a valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// A FILETIME (100 ns units since 1601-01-01 UTC) as ISO-8601 UTC with all seven
// fractional digits, e.g. "2008-09-12T20:27:17.1010000Z".
std::string FileTimeToIso8601(std::uint64_t fileTime);

// The names of the bits set in LinkFlags / FileAttributes, in bit order; bits without
// a name appear as hex ("0x10000000").
std::vector<std::string> LinkFlagNames(std::uint32_t flags);
std::vector<std::string> FileAttributeNames(std::uint32_t attributes);

// "Ctrl+Alt+F5" for a HotKey value; empty for 0.
std::string HotKeyText(std::uint16_t hotKey);

}  // namespace lnk
