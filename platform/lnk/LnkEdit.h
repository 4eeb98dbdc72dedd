#pragma once
// Lossless editing of a shell link file: the fields asked for are rewritten, every
// other structure (header fields, ID list, LinkInfo, the other strings, every
// ExtraData block known or not, the terminal block and the bytes after it) is copied
// from the input byte for byte. An edit that cannot be written that way is refused
// with the reason, and nothing is written.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/lnk/LnkFile.h"

namespace lnk {

// The parts that describe a target, as the shell makes them for a new one.
struct TLinkTarget {
    std::optional<std::vector<std::uint8_t>> IDList;  // items and terminator
    std::optional<TLinkInfo> LinkInfo;
    std::uint32_t FileAttributes = 0;
    std::uint64_t CreationTime = 0;
    std::uint64_t AccessTime = 0;
    std::uint64_t WriteTime = 0;
    std::uint32_t FileSize = 0;
};

// Each member that is set is a change; an inner nullopt removes the field.
struct TLinkEdit {
    // A new target: the ID list and LinkInfo are replaced, the header's target data
    // too, and the blocks that described the old target (Tracker, SpecialFolder,
    // KnownFolder, VistaAndAboveIDList, and an EnvironmentVariables block unless
    // EnvironmentTarget is given) are removed.
    std::optional<TLinkTarget> Target;
    // StringData, in file order (Name, RelativePath, WorkingDir, Arguments, IconLocation).
    std::array<std::optional<std::optional<std::u16string>>, 5> Strings;
    std::optional<std::int32_t> IconIndex;
    std::optional<std::uint32_t> ShowCommand;
    std::optional<std::uint16_t> HotKey;
    std::optional<bool> RunAsUser;
    // The EnvironmentVariables block's target ("%ProgramFiles%\..."), with HasExpString.
    std::optional<std::optional<std::u16string>> EnvironmentTarget;
    // System.AppUserModel.ID in a PropertyStore block; only for a file without one.
    std::optional<std::u16string> AppUserModelID;
    // The ID list alone, or LinkInfo alone, replaced; the header and the blocks stay.
    std::optional<std::vector<std::uint8_t>> IDList;
    std::optional<TLinkInfo> LinkInfo;
    // ExtraData blocks by index in the file: replaced by the block given, or removed.
    std::vector<std::pair<std::size_t, std::optional<TExtraBlock>>> Blocks;
};

struct TEditResult {
    std::vector<std::uint8_t> Bytes;   // the new file, when Error is empty
    std::string Error;                 // why the edit is refused (English, one line)
    std::vector<std::string> Changes;  // what was changed, one line each
    bool Ok() const { return Error.empty(); }
};

// Applies `edit` to the file `data`, which lnk::Read decoded to `file` with
// `codePage` (nullptr: Windows-1252). A new 8-bit string must be held by that code
// page; a string Windows reads only in part (name, relative path or working folder
// over 260 characters) or over 65535 characters is refused. The output is read back
// and compared with what the edit should give before it is returned.
TEditResult ApplyEdit(std::span<const std::uint8_t> data, const TShellLinkFile &file, const TLinkEdit &edit,
                      const ICodePage *codePage = nullptr);

// AppUserModelID: format id and property id of System.AppUserModel.ID.
extern const TGuid AppUserModelFormat;
constexpr std::uint32_t AppUserModelIDProperty = 5;

}  // namespace lnk
