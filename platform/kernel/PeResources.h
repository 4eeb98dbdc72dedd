#pragma once
// The resources of a Windows PE file (.exe, .dll) image: its resource directory by
// type, name and language, and the icon groups rebuilt as .ico files. The readers
// check every offset against the image and never read outside it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kernel {

namespace pe_layout {
constexpr std::uint16_t RT_ICON = 3;
constexpr std::uint16_t RT_GROUP_ICON = 14;
}  // namespace pe_layout

// The resource section of an image, with what is needed to find resource data in it.
class TPeResources {
public:
    // nullopt when image is no PE file, has no resource directory, or a header or
    // section table on the way is malformed. The object points into image.
    static std::optional<TPeResources> Open(std::span<const std::uint8_t> image);

    // The data of each resource of that type, in directory order (named entries
    // first, then ids ascending, as the linker sorts them), each its first language;
    // an entry whose data does not fit is left out.
    std::vector<std::span<const std::uint8_t>> OfType(std::uint16_t type) const;
    // The data of the first resource of that type (its first language); nullopt when
    // there is none or its entry is malformed.
    std::optional<std::span<const std::uint8_t>> First(std::uint16_t type) const;
    // The data of the resource type/id (its first language); nullopt when there is none.
    std::optional<std::span<const std::uint8_t>> Find(std::uint16_t type, std::uint16_t id) const;

private:
    struct TSection {
        std::uint32_t VirtualAddress;
        std::uint32_t VirtualSize;
        std::uint32_t RawSize;
        std::uint32_t RawOffset;
    };
    struct TEntry {
        std::uint32_t Name;  // an id, or an offset with the high bit for a named entry
        std::uint32_t Offset;
    };

    std::optional<std::span<const std::uint8_t>> RvaToFile(std::uint32_t rva) const;
    std::optional<std::vector<TEntry>> Entries(std::uint32_t dirOffset) const;
    std::optional<std::vector<TEntry>> NamesOf(std::uint16_t type) const;
    std::optional<std::span<const std::uint8_t>> FirstLanguageData(std::uint32_t nameEntryOffset) const;

    std::span<const std::uint8_t> FImage;
    std::vector<TSection> FSections;
    std::span<const std::uint8_t> FDirectory;  // the resource section
};

// Each icon group (RT_GROUP_ICON) of a PE image as the bytes of an .ico file holding
// the group's images, in the order an icon index counts them; a group whose images
// are missing is an empty file. nullopt when image is no PE file with resources.
std::optional<std::vector<std::vector<std::uint8_t>>> PeIconFiles(std::span<const std::uint8_t> image);

}  // namespace kernel
