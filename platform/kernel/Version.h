#pragma once
// Version resources: the VS_VERSIONINFO block of a Windows PE file (.exe, .dll), or of
// one of our own ELF executables, which carry the same block in the section
// ".veltrane_version" (see cmake/VersionResource.cmake). The readers check every
// offset against their input and never read outside it.

#include <cstdint>
#include <optional>
#include <span>

#include <QString>

namespace kernel {

// Set when a readable file carries no version resource.
constexpr std::uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

namespace version_layout {
constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint16_t RT_VERSION = 16;
constexpr char ElfSectionName[] = ".veltrane_version";
}  // namespace version_layout

struct VS_FIXEDFILEINFO {
    std::uint32_t dwSignature = 0;
    std::uint32_t dwStrucVersion = 0;
    std::uint32_t dwFileVersionMS = 0;
    std::uint32_t dwFileVersionLS = 0;
    std::uint32_t dwProductVersionMS = 0;
    std::uint32_t dwProductVersionLS = 0;
    std::uint32_t dwFileFlagsMask = 0;
    std::uint32_t dwFileFlags = 0;
    std::uint32_t dwFileOS = 0;
    std::uint32_t dwFileType = 0;
    std::uint32_t dwFileSubtype = 0;
    std::uint32_t dwFileDateMS = 0;
    std::uint32_t dwFileDateLS = 0;
};

// The VS_VERSIONINFO bytes inside a PE file image (resource type 16, its first name,
// the first language of that name); nullopt when the file is no PE file, has no such
// resource, or any header, directory or offset on the way is malformed. The span
// points into image.
std::optional<std::span<const std::uint8_t>> FindPeVersionResource(std::span<const std::uint8_t> image);
// The same from an ELF64 little-endian file: the contents of section ".veltrane_version".
std::optional<std::span<const std::uint8_t>> FindElfVersionResource(std::span<const std::uint8_t> image);
// Either of the above; also checks that the block's root node is sound (its length
// fits). nullopt when neither applies.
std::optional<std::span<const std::uint8_t>> FindVersionResource(std::span<const std::uint8_t> image);

// Size in bytes of the file's version resource; 0 (LastError set) when the file cannot
// be read or has none.
std::uint32_t GetFileVersionInfoSizeW(const QString &fileName);
// Copies the version resource into buffer (owned by the caller, at least `size` bytes,
// size from GetFileVersionInfoSizeW). False when the file has none or size is too small.
bool GetFileVersionInfoW(const QString &fileName, std::uint32_t size, void *buffer);

// Looks up subBlock in a version block: "\" gives the VS_FIXEDFILEINFO (len in bytes),
// "\VarFileInfo\Translation" the array of language/code-page pairs (len in bytes),
// "\StringFileInfo\040704E4\Name" the UTF-16 text (len in characters, with its
// terminating zero when stored). Names compare ignoring case. *value points into the
// block (not to be freed). False when the path is missing or the block is malformed.
// The block is bounded by its root node's length.
bool VerQueryValueW(const void *block, const QString &subBlock, const void **value, std::uint32_t *len);
// The same over a block of known size.
bool VerQueryValue(std::span<const std::uint8_t> block, const QString &subBlock, const void **value,
                   std::uint32_t *len);

// Convenience readers over VerQueryValue: the fixed info (nullopt when missing or its
// signature is wrong), and a text value up to its terminating zero (nullopt when missing).
std::optional<VS_FIXEDFILEINFO> QueryFixedFileInfo(std::span<const std::uint8_t> block);
std::optional<QString> QueryVersionString(std::span<const std::uint8_t> block, const QString &subBlock);

}  // namespace kernel
