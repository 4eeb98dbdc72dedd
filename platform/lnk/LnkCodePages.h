#pragma once
// The single-byte Windows and OEM code pages an 8-bit .lnk string may be stored in,
// by number, and the choice of one by comparing a file's 8-bit strings with the
// Unicode copies it stores of them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/lnk/LnkFile.h"

namespace lnk {

// The code page numbered `number` (437, 850, 852, 866, 874, 1250..1258), or nullptr
// when it is not one of them. The object lives for the whole program.
const ICodePage *CodePageByNumber(std::uint32_t number);
// The numbers CodePageByNumber knows, ascending.
std::span<const std::uint32_t> KnownCodePages();

struct TCodePageChoice {
    std::uint32_t Number = 1252;
    // Why: "matches the Unicode copy in the EnvironmentVariables block", or that
    // nothing could be compared and the default was taken.
    std::string Reason;
    // How many 8-bit strings with bytes above 0x7F were compared, and how many of them
    // the chosen code page decodes to their Unicode copy.
    std::size_t Compared = 0;
    std::size_t Matched = 0;
};

// Chooses the code page of `file`'s 8-bit strings from the pairs of an 8-bit and a
// Unicode copy the file holds: the two buffers of the EnvironmentVariables,
// IconEnvironment and Darwin blocks, LinkInfo's LocalBasePath and CommonPathSuffix
// with their Unicode forms, and the LocalBasePath's names with the long names
// (0xBEEF0004) of the ID list's items. Only strings with a byte above 0x7F count.
// The code page that decodes most of them to their copies wins, Windows-1252 on a
// tie; with nothing to compare, Windows-1252. Never fails.
TCodePageChoice ChooseCodePage(const TShellLinkFile &file);

// The long names (UTF-16) that the file-system items of an identifier list carry in
// their 0xBEEF0004 extension, in item order; items without one are skipped.
std::vector<std::u16string> IDListLongNames(std::span<const std::uint8_t> idList);

}  // namespace lnk
