#pragma once
// Display-level decoding of the serialized property storages of a PropertyStore block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/lnk/LnkFile.h"

namespace lnk {

struct TPropertyValue {
    std::uint32_t Id = 0;           // for integer-named storages
    std::u16string Name;            // for the string-named storage
    std::uint16_t Type = 0;         // variant type (VarType)
    std::u16string Text;            // the value as text for display; empty for types not decoded
    std::vector<std::uint8_t> Raw;  // the typed value's bytes after Type and padding
    bool operator==(const TPropertyValue &) const = default;
};

struct TPropertyStorage {
    TGuid FormatID = {};
    std::vector<TPropertyValue> Values;
    bool operator==(const TPropertyStorage &) const = default;
};

// Parses the data of a PropertyStore block. nullopt when a size runs past its
// container or a version is wrong; the block's bytes stay valid either way.
std::optional<std::vector<TPropertyStorage>> ParsePropertyStore(std::span<const std::uint8_t> data);

}  // namespace lnk
