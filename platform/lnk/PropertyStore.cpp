/*
 * Decodes serialized property storages into identifiers, types, raw bytes and display text.
 * ParsePropertyStore walks two nested lists, storages and the values inside them, in which each
 * element starts with its size and a zero size ends the list. The typed part of each value goes to
 * ParseValue, which keeps the bytes and asks ValueText for the text. A bad size or version
 * discards the whole result, while a type without a text form just leaves the text empty.
 */
#include "platform/lnk/PropertyStore.h"

#include <algorithm>
#include <string>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/lnk/LnkFormat.h"

namespace lnk {

using byteio::DecodeUtf16UntilNul;
using byteio::LoadU16;
using byteio::LoadU32;
using byteio::Windows1252;

namespace {

// Widens each char on its own, which is correct only for ASCII such as digits and GUID text.
std::u16string Ascii(const std::string &s)
{
    return {s.begin(), s.end()};
}

// The display text of a typed value; empty for types shown only as bytes.
std::u16string ValueText(std::uint16_t type, std::span<const std::uint8_t> v)
{
    // The loads below do not check the length, so each case tests need first; a value that is too
    // short gives empty text instead of an error.
    auto need = [&](std::size_t n) { return v.size() >= n; };
    auto u32 = [&](std::size_t at) { return LoadU32(v.data() + at); };
    auto u64 = [&](std::size_t at) { return u32(at) | (std::uint64_t(u32(at + 4)) << 32); };
    switch (type) {
    case VarType::I1:
        return need(1) ? Ascii(std::to_string(std::int8_t(v[0]))) : u"";
    case VarType::UI1:
        return need(1) ? Ascii(std::to_string(v[0])) : u"";
    case VarType::I2:
        return need(2) ? Ascii(std::to_string(std::int16_t(LoadU16(v.data())))) : u"";
    case VarType::UI2:
        return need(2) ? Ascii(std::to_string(LoadU16(v.data()))) : u"";
    case VarType::Bool:
        return need(2) ? (LoadU16(v.data()) ? u"true" : u"false") : u"";
    case VarType::I4:
    case VarType::Int:
        return need(4) ? Ascii(std::to_string(std::int32_t(u32(0)))) : u"";
    case VarType::UI4:
    case VarType::UInt:
        return need(4) ? Ascii(std::to_string(u32(0))) : u"";
    case VarType::I8:
        return need(8) ? Ascii(std::to_string(std::int64_t(u64(0)))) : u"";
    case VarType::UI8:
    case VarType::FileTime:
        return need(8) ? Ascii(std::to_string(u64(0))) : u"";
    case VarType::Clsid:
        if (need(16)) {
            TGuid g;
            std::copy_n(v.begin(), 16, g.begin());
            return Ascii(GuidToString(g));
        }
        return u"";
    case VarType::LpWStr:
    case VarType::Bstr: {
        if (!need(4))
            return u"";
        // LPWSTR counts characters, BSTR bytes; both include the terminator.
        const std::size_t bytes = type == VarType::LpWStr ? std::size_t(u32(0)) * 2 : u32(0);
        // The stored count is capped by the data present: an LPWSTR count of 5 asks for 10 bytes,
        // but if 6 follow the count, those 6 are decoded.
        return DecodeUtf16UntilNul(v.subspan(4, std::min(bytes, v.size() - 4)));
    }
    case VarType::LpStr: {
        if (!need(4))
            return u"";
        auto s = v.subspan(4, std::min<std::size_t>(u32(0), v.size() - 4));
        auto end = std::find(s.begin(), s.end(), std::uint8_t(0));
        return Windows1252().Decode(s.first(std::size_t(end - s.begin())));
    }
    default:
        return u"";
    }
}

// A typed value starts with a 16-bit type and two bytes of padding; fewer than 4 bytes is an error
// that fails the whole parse.
bool ParseValue(std::span<const std::uint8_t> typed, TPropertyValue &value)
{
    if (typed.size() < 4)
        return false;
    value.Type = LoadU16(typed.data());
    auto data = typed.subspan(4);
    value.Raw.assign(data.begin(), data.end());
    value.Text = ValueText(value.Type, data);
    return true;
}

}  // namespace

std::optional<std::vector<TPropertyStorage>> ParsePropertyStore(std::span<const std::uint8_t> data)
{
    std::vector<TPropertyStorage> storages;
    std::size_t pos = 0;
    // The list must end with a zero size. Running out of data first leads to nullopt, so empty
    // input fails while four zero bytes give an empty list.
    while (pos + 4 <= data.size()) {
        const std::uint32_t storageSize = LoadU32(data.data() + pos);
        if (storageSize == 0)
            return storages;
        // 24 bytes cover size, version and format ID. Comparing with the bytes left, not adding to
        // pos, avoids an overflow.
        if (storageSize < 24 || storageSize > data.size() - pos)
            return std::nullopt;
        auto storage = data.subspan(pos, storageSize);
        if (LoadU32(storage.data() + 4) != PropertyStore::Version)
            return std::nullopt;
        TPropertyStorage s;
        std::copy_n(storage.begin() + 8, 16, s.FormatID.begin());
        const bool named = s.FormatID == PropertyStore::StringNamedFormat;
        std::size_t at = 24;
        for (;;) {
            // The end marker has to lie inside the storage, so a storage of exactly 24 bytes fails
            // here.
            if (at + 4 > storage.size())
                return std::nullopt;
            const std::uint32_t valueSize = LoadU32(storage.data() + at);
            if (valueSize == 0)
                break;
            // 9 bytes are the entry's size, its id or name length, and one more byte. This minimum
            // also keeps the subtraction for the name length from wrapping.
            if (valueSize < 9 || valueSize > storage.size() - at)
                return std::nullopt;
            auto entry = storage.subspan(at, valueSize);
            TPropertyValue value;
            std::size_t valueAt = 9;
            if (named) {
                const std::uint32_t nameSize = LoadU32(entry.data() + 4);
                if (nameSize > entry.size() - 9)
                    return std::nullopt;
                value.Name = DecodeUtf16UntilNul(entry.subspan(9, nameSize));
                valueAt += nameSize;
            } else {
                value.Id = LoadU32(entry.data() + 4);
            }
            if (!ParseValue(entry.subspan(valueAt), value))
                return std::nullopt;
            s.Values.push_back(std::move(value));
            // Advances by the declared size, whatever part of the entry was decoded.
            at += valueSize;
        }
        storages.push_back(std::move(s));
        pos += storageSize;
    }
    return std::nullopt;
}

}  // namespace lnk
