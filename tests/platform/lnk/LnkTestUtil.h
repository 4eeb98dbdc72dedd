#pragma once
// Helpers shared by the .lnk codec tests: text conversion, exact-size buffers, files.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// UTF-16 to UTF-8 for messages; lone surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

std::vector<std::uint8_t> ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, std::span<const std::uint8_t> bytes);

// A heap copy of exactly the input's size, so that ASan reports any read past it.
class TExactBuffer {
public:
    explicit TExactBuffer(std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> Span() const { return {FData.get(), FSize}; }

private:
    std::unique_ptr<std::uint8_t[]> FData;
    std::size_t FSize;
};

// A FILETIME the way lnkinfo prints it: "Sep 12, 2008 20:27:17.101000000 UTC", or
// "Not set (0)".
std::string FileTimeText(std::uint64_t fileTime);

// Little-endian patching of test inputs.
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at);
void Put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v);
void Put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v);
