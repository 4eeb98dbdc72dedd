#pragma once
// Little-endian reads over a byte span that never leave it. Every read comes in two
// forms: a checked one that returns the value or the error (what and at which offset),
// and a throwing one for parsers that stop at the first fault.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace byteio {

// "0x1F" style hex for messages.
std::string Hex(std::uint64_t value);

// Why a read failed. Message starts with the structure's name and ends with
// " at offset 0x..."; Offset is that position in the whole input.
struct TReadError {
    std::string Message;
    std::uint64_t Offset = 0;
};

// Thrown by the throwing reads (and by TByteReader::Fail).
class EReadError : public std::exception {
public:
    explicit EReadError(TReadError error) : FError(std::move(error)) {}
    const TReadError &Error() const { return FError; }
    const char *what() const noexcept override { return FError.Message.c_str(); }

private:
    TReadError FError;
};

// A value read, or the error that kept it from being read.
template<typename T>
class TRead {
public:
    TRead(T value) : FValue(std::move(value)) {}
    TRead(TReadError error) : FError(std::move(error)) {}

    explicit operator bool() const { return FValue.has_value(); }
    const T &operator*() const { return *FValue; }
    const T *operator->() const { return &*FValue; }
    T ValueOr(T fallback) const { return FValue ? *FValue : fallback; }
    // The value; throws EReadError when there is none.
    const T &Value() const { return FValue ? *FValue : throw EReadError(*FError); }
    // An empty message when the read succeeded.
    TReadError Error() const { return FError ? *FError : TReadError{}; }

private:
    std::optional<T> FValue;
    std::optional<TReadError> FError;  // only a failed read pays for a message
};

// Loads without checks, for callers that know the bytes are there (an item
// identifier list in memory is walked by its own sizes).
inline std::uint16_t LoadU16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t LoadU64(const std::uint8_t *p)
{
    return LoadU32(p) | (std::uint64_t(LoadU32(p + 4)) << 32);
}

// A view of one structure. Offsets are relative to the structure and may be any
// value (reads past the end fail, they never wrap); errors name the structure and
// give absolute offsets (Base + offset). The structure's name is not copied: it must
// outlive the reader (a string literal does).
class TByteReader {
public:
    explicit TByteReader(std::span<const std::uint8_t> data, std::uint64_t base = 0, std::string_view what = "input")
        : FData(data), FBase(base), FWhat(what)
    {}

    std::size_t Size() const { return FData.size(); }
    std::uint64_t Base() const { return FBase; }
    std::span<const std::uint8_t> Data() const { return FData; }
    // Whether `count` bytes at `offset` lie inside.
    bool Has(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= FData.size() && count <= FData.size() - offset;
    }

    // Checked reads; the error names `field`. Inline, as the throwing ones below.
    TRead<std::uint8_t> TryU8(std::uint64_t offset, std::string_view field = "value") const
    {
        return Has(offset, 1) ? TRead<std::uint8_t>(FData[offset]) : TRead<std::uint8_t>(Missing(offset, 1, field));
    }
    TRead<std::uint16_t> TryU16(std::uint64_t offset, std::string_view field = "value") const
    {
        return Has(offset, 2) ? TRead<std::uint16_t>(LoadU16(FData.data() + offset))
                              : TRead<std::uint16_t>(Missing(offset, 2, field));
    }
    TRead<std::uint32_t> TryU32(std::uint64_t offset, std::string_view field = "value") const
    {
        return Has(offset, 4) ? TRead<std::uint32_t>(LoadU32(FData.data() + offset))
                              : TRead<std::uint32_t>(Missing(offset, 4, field));
    }
    TRead<std::uint64_t> TryU64(std::uint64_t offset, std::string_view field = "value") const
    {
        return Has(offset, 8) ? TRead<std::uint64_t>(LoadU64(FData.data() + offset))
                              : TRead<std::uint64_t>(Missing(offset, 8, field));
    }
    TRead<std::span<const std::uint8_t>> TryBytes(std::uint64_t offset, std::uint64_t count,
                                                  std::string_view field = "value") const;

    // The same reads, throwing EReadError. Inline: a parser makes many of them.
    std::uint8_t U8(std::uint64_t offset, std::string_view field) const
    {
        return Has(offset, 1) ? FData[offset] : ThrowMissing<std::uint8_t>(offset, 1, field);
    }
    std::uint16_t U16(std::uint64_t offset, std::string_view field) const
    {
        return Has(offset, 2) ? LoadU16(FData.data() + offset) : ThrowMissing<std::uint16_t>(offset, 2, field);
    }
    std::uint32_t U32(std::uint64_t offset, std::string_view field) const
    {
        return Has(offset, 4) ? LoadU32(FData.data() + offset) : ThrowMissing<std::uint32_t>(offset, 4, field);
    }
    std::uint64_t U64(std::uint64_t offset, std::string_view field) const
    {
        return Has(offset, 8) ? LoadU64(FData.data() + offset) : ThrowMissing<std::uint64_t>(offset, 8, field);
    }
    std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t count, std::string_view field) const;
    // A sub-structure of `count` bytes at `offset`, named `what`; throws when it does not fit.
    TByteReader Sub(std::uint64_t offset, std::uint64_t count, std::string_view field, std::string_view what) const;
    // The bytes from `offset` up to (not including) the first NUL byte, or the first
    // NUL UTF-16 unit for Wide; throws when there is none inside the structure.
    std::span<const std::uint8_t> ZeroTerminated(std::uint64_t offset, std::string_view field) const;
    std::u16string ZeroTerminatedWide(std::uint64_t offset, std::string_view field) const;

    // An error of this structure at `offset`, and the same thrown.
    TReadError Error(const std::string &message, std::uint64_t offset) const;
    [[noreturn]] void Fail(const std::string &message, std::uint64_t offset) const;

private:
    TReadError Missing(std::uint64_t offset, std::uint64_t count, std::string_view field) const;
    // Typed for the conditional reads above; always throws.
    template<typename T>
    [[noreturn]] T ThrowMissing(std::uint64_t offset, std::uint64_t count, std::string_view field) const
    {
        ThrowMissingBytes(offset, count, field);
    }
    [[noreturn]] void ThrowMissingBytes(std::uint64_t offset, std::uint64_t count, std::string_view field) const;

    std::span<const std::uint8_t> FData;
    std::uint64_t FBase;
    std::string_view FWhat;
};

}  // namespace byteio
