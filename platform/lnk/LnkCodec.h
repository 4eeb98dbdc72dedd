#pragma once
// Reading and writing shell link (.lnk) files in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/lnk/LnkFile.h"

namespace lnk {

struct TReadOptions {
    // Code page of the 8-bit strings; nullptr means Windows-1252. Not owned.
    const ICodePage *CodePage = nullptr;
    // Damage in the ExtraData list (a block too small or running past the end, a
    // missing terminal block) is an error when set; otherwise the blocks before it are
    // kept, the rest goes to TrailingBytes and a warning names the fault.
    bool Strict = false;
};

struct TReadResult {
    std::optional<TShellLinkFile> Value;  // set on success
    std::string Error;                    // on failure: what is wrong and at which offset
    std::vector<std::string> Warnings;    // tolerated damage, each with its offset
    bool Ok() const { return Value.has_value(); }
};

// Reads a whole .lnk file. Never reads outside `data`. On failure Value is empty and
// Error names the structure, the field, the value and the byte offset.
TReadResult Read(std::span<const std::uint8_t> data, const TReadOptions &options = {});

// Writes `file`, computing every size and offset from the values and the presence
// flags from which parts are set (NormalizedLinkFlags). Returns an empty vector when
// a part is too big for its size field (a string over 65535 units, an IDList over
// 65535 bytes) or the IDList does not hold together. The caller owns the bytes.
std::vector<std::uint8_t> Write(const TShellLinkFile &file, const ICodePage *codePage = nullptr);

}  // namespace lnk
