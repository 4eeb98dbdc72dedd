/*
 * Renders a parsed shell link as indented text or as JSON. Build turns the TShellLinkFile and the
 * caller's TDumpContext into a tree of TNode, with helpers for the larger parts, and RenderText or
 * RenderJson then walks that tree recursively. String values are held as UTF-16 and become UTF-8
 * on output, through TextString for display and through JsonQuote for JSON. An object may carry a
 * one-line summary, which the text form prints in place of the members that the JSON form lists.
 * The name and time helpers at the end also feed the tree, so a change in their wording changes
 * both outputs.
 */
#include "platform/lnk/LnkDump.h"

#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/PropertyStore.h"
#include "platform/bytes/CivilDate.h"
#include "platform/bytes/Unicode.h"

#include <array>
#include <cstdio>
#include <utility>
#include <variant>

namespace lnk {

namespace {

// Both renderings are made from one tree, so the text and the JSON can never
// disagree about what the file holds.
struct TMember;

// Kind decides which of the other fields count: Literal for a literal, Text for a string or token,
// Bytes for bytes, Items for an array, and Members with Summary for an object. A node made by
// default is null.
struct TNode {
    // Token: a string in JSON, shown bare in text (hex values, GUIDs, times, names).
    enum class TKind { Null, Literal, String, Token, Bytes, Array, Object };
    TKind Kind = TKind::Null;
    std::string Literal;  // a JSON number or true/false, as written
    std::u16string Text;
    std::vector<std::uint8_t> Bytes;
    std::vector<TMember> Members;  // a vector of a type completed below, as C++17 allows
    std::vector<TNode> Items;
    std::string Summary;  // the one-line text form of an object, when it has one

    TNode &Add(std::string key, TNode value);
};

// Members are kept in a vector and not in a map, so both outputs show the keys in the order they
// were added. Nothing checks for a key added twice.
struct TMember {
    std::string first;
    TNode second;
};

// The returned reference points into Members, so the next Add on the same node may move the
// elements and leave it dangling. A caller must finish filling one child before it adds the next,
// as Build does with the header before it adds the target.
TNode &TNode::Add(std::string key, TNode value)
{
    Members.push_back({std::move(key), std::move(value)});
    return Members.back().second;
}

TNode Null()
{
    return {};
}

TNode Number(std::int64_t value)
{
    TNode n;
    n.Kind = TNode::TKind::Literal;
    n.Literal = std::to_string(value);
    return n;
}

TNode String(std::u16string text)
{
    TNode n;
    n.Kind = TNode::TKind::String;
    n.Text = std::move(text);
    return n;
}

// Takes any UTF-8 text, not just ASCII, and converts it because nodes hold their text as UTF-16.
TNode Ascii(std::string_view text)
{
    return String(FromUtf8(text));
}

// Builds a string node and then changes its kind, which is what makes RenderText leave out the
// quotes.
TNode Token(std::string_view text)
{
    TNode n = Ascii(text);
    n.Kind = TNode::TKind::Token;
    return n;
}

// A missing text becomes null and an empty one stays an empty string, so the output keeps the two
// apart.
TNode Optional(const std::optional<std::u16string> &text)
{
    return text ? String(*text) : Null();
}

TNode BytesNode(std::span<const std::uint8_t> bytes)
{
    TNode n;
    n.Kind = TNode::TKind::Bytes;
    n.Bytes.assign(bytes.begin(), bytes.end());
    return n;
}

TNode Array()
{
    TNode n;
    n.Kind = TNode::TKind::Array;
    return n;
}

TNode Object(std::string summary = {})
{
    TNode n;
    n.Kind = TNode::TKind::Object;
    n.Summary = std::move(summary);
    return n;
}

std::string HexText(std::uint64_t value, int digits)
{
    // `digits` is a minimum width: 5 with four digits gives 0x0005, and a longer value is not cut
    // short.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

TNode Hex(std::uint64_t value, int digits = 8)
{
    return Token(HexText(value, digits));
}

TNode Guid(const TGuid &guid)
{
    return Token(GuidToString(guid));
}

std::string Join(const std::vector<std::string> &parts, std::string_view separator)
{
    // The separator goes in before a part once there is some output, so none trails at the end:
    // "A" and "B" with " | " give "A | B".
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// A bit set: its value in hex and the names of the bits, shown as one line in text.
TNode Flags(std::uint32_t value, const std::vector<std::string> &names)
{
    // The file attributes 0x21 give the summary "0x00000021 (FILE_ATTRIBUTE_READONLY |
    // FILE_ATTRIBUTE_ARCHIVE)". A value of zero has no names and shows just its hex form.
    std::string summary = HexText(value, 8);
    if (!names.empty())
        summary += " (" + Join(names, " | ") + ")";
    TNode n = Object(summary);
    n.Add("Value", Hex(value));
    TNode list = Array();
    for (const std::string &name : names)
        list.Items.push_back(Token(name));
    n.Add("Names", std::move(list));
    return n;
}

// A code with its name (nullptr: a value the format does not name).
TNode Named(std::uint64_t value, const char *name, int digits = 0)
{
    // With `digits` at 0 the value is shown in decimal and stored as a JSON number; otherwise it
    // is padded hex, stored as a string. A drive type of 3 shows as "3 (DRIVE_FIXED)" and one of 9
    // as "9 (unknown)", with a null Name in JSON.
    const std::string shown = digits ? HexText(value, digits) : std::to_string(value);
    TNode n = Object(name ? shown + " (" + name + ")" : shown + " (unknown)");
    n.Add("Value", digits ? Hex(value, digits) : Number(std::int64_t(value)));
    n.Add("Name", name ? Token(name) : Null());
    return n;
}

struct TBitName {
    std::uint32_t Bit;
    const char *Name;
};

// Goes from the lowest bit to the highest, so the names come in bit order whatever the order of
// the table. A set bit that the table lacks appears as its mask, such as 0x00008000, so it is not
// lost from the output.
std::vector<std::string> BitNames(std::uint32_t value, std::span<const TBitName> table)
{
    std::vector<std::string> names;
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t mask = 1u << bit;
        if (!(value & mask))
            continue;
        const char *name = nullptr;
        for (const TBitName &b : table) {
            if (b.Bit == mask)
                name = b.Name;
        }
        names.push_back(name ? name : HexText(mask, 8));
    }
    return names;
}

// BitNames compares each row with a mask of one bit, so a row that combined several bits would
// match nothing.
constexpr TBitName LinkFlagTable[] = {
    {LinkFlags::HasLinkTargetIDList, "HasLinkTargetIDList"},
    {LinkFlags::HasLinkInfo, "HasLinkInfo"},
    {LinkFlags::HasName, "HasName"},
    {LinkFlags::HasRelativePath, "HasRelativePath"},
    {LinkFlags::HasWorkingDir, "HasWorkingDir"},
    {LinkFlags::HasArguments, "HasArguments"},
    {LinkFlags::HasIconLocation, "HasIconLocation"},
    {LinkFlags::IsUnicode, "IsUnicode"},
    {LinkFlags::ForceNoLinkInfo, "ForceNoLinkInfo"},
    {LinkFlags::HasExpString, "HasExpString"},
    {LinkFlags::RunInSeparateProcess, "RunInSeparateProcess"},
    {LinkFlags::Unused1, "Unused1"},
    {LinkFlags::HasDarwinID, "HasDarwinID"},
    {LinkFlags::RunAsUser, "RunAsUser"},
    {LinkFlags::HasExpIcon, "HasExpIcon"},
    {LinkFlags::NoPidlAlias, "NoPidlAlias"},
    {LinkFlags::Unused2, "Unused2"},
    {LinkFlags::RunWithShimLayer, "RunWithShimLayer"},
    {LinkFlags::ForceNoLinkTrack, "ForceNoLinkTrack"},
    {LinkFlags::EnableTargetMetadata, "EnableTargetMetadata"},
    {LinkFlags::DisableLinkPathTracking, "DisableLinkPathTracking"},
    {LinkFlags::DisableKnownFolderTracking, "DisableKnownFolderTracking"},
    {LinkFlags::DisableKnownFolderAlias, "DisableKnownFolderAlias"},
    {LinkFlags::AllowLinkToLink, "AllowLinkToLink"},
    {LinkFlags::UnaliasOnSave, "UnaliasOnSave"},
    {LinkFlags::PreferEnvironmentPath, "PreferEnvironmentPath"},
    {LinkFlags::KeepLocalIDListForUNCTarget, "KeepLocalIDListForUNCTarget"},
};

// Two rows give their bits as plain numbers, so that a file with a reserved bit set shows a name
// for it instead of a bare mask.
constexpr TBitName FileAttributeTable[] = {
    {FileAttributes::ReadOnly, "FILE_ATTRIBUTE_READONLY"},
    {FileAttributes::Hidden, "FILE_ATTRIBUTE_HIDDEN"},
    {FileAttributes::System, "FILE_ATTRIBUTE_SYSTEM"},
    {0x00000008, "Reserved1"},
    {FileAttributes::Directory, "FILE_ATTRIBUTE_DIRECTORY"},
    {FileAttributes::Archive, "FILE_ATTRIBUTE_ARCHIVE"},
    {0x00000040, "Reserved2"},
    {FileAttributes::Normal, "FILE_ATTRIBUTE_NORMAL"},
    {FileAttributes::Temporary, "FILE_ATTRIBUTE_TEMPORARY"},
    {FileAttributes::SparseFile, "FILE_ATTRIBUTE_SPARSE_FILE"},
    {FileAttributes::ReparsePoint, "FILE_ATTRIBUTE_REPARSE_POINT"},
    {FileAttributes::Compressed, "FILE_ATTRIBUTE_COMPRESSED"},
    {FileAttributes::Offline, "FILE_ATTRIBUTE_OFFLINE"},
    {FileAttributes::NotContentIndexed, "FILE_ATTRIBUTE_NOT_CONTENT_INDEXED"},
    {FileAttributes::Encrypted, "FILE_ATTRIBUTE_ENCRYPTED"},
};

// This table and the next name flags that LinkInfoNode and NetworkNode derive from the parts that
// are set.
constexpr TBitName LinkInfoFlagTable[] = {
    {LinkInfo::VolumeIDAndLocalBasePath, "VolumeIDAndLocalBasePath"},
    {LinkInfo::CommonNetworkRelativeLinkAndPathSuffix, "CommonNetworkRelativeLinkAndPathSuffix"},
};

constexpr TBitName NetworkLinkFlagTable[] = {
    {NetworkLink::ValidDevice, "ValidDevice"},
    {NetworkLink::ValidNetType, "ValidNetType"},
};

// A null result is not an error: Named shows such a value as unknown and keeps its number.
const char *ShowCommandName(std::uint32_t value)
{
    switch (value) {
    case ShowCommand::ShowNormal:
        return "SW_SHOWNORMAL";
    case ShowCommand::ShowMaximized:
        return "SW_SHOWMAXIMIZED";
    case ShowCommand::ShowMinNoActive:
        return "SW_SHOWMINNOACTIVE";
    default:
        return nullptr;
    }
}

const char *DriveTypeName(std::uint32_t value)
{
    // The value itself is the index, so the order must stay that of the Windows drive types from 0
    // to 6. A 4 gives DRIVE_REMOTE; a 7 lies past the end and gives null.
    constexpr const char *names[] = {"DRIVE_UNKNOWN", "DRIVE_NO_ROOT_DIR", "DRIVE_REMOVABLE", "DRIVE_FIXED",
                                     "DRIVE_REMOTE",  "DRIVE_CDROM",       "DRIVE_RAMDISK"};
    return value < std::size(names) ? names[value] : nullptr;
}

const char *NetworkProviderName(std::uint32_t value)
{
    using namespace NetworkProvider;
    struct TName {
        std::uint32_t Value;
        const char *Name;
    };
    // Provider codes are not small consecutive numbers like the drive types, so they cannot serve
    // as indexes and the table is searched row by row.
    static constexpr TName names[] = {
        {Lanman, "WNNC_NET_LANMAN"},
        {Avid, "WNNC_NET_AVID"},
        {Docuspace, "WNNC_NET_DOCUSPACE"},
        {Mangosoft, "WNNC_NET_MANGOSOFT"},
        {Sernet, "WNNC_NET_SERNET"},
        {Riverfront1, "WNNC_NET_RIVERFRONT1"},
        {Riverfront2, "WNNC_NET_RIVERFRONT2"},
        {Decorb, "WNNC_NET_DECORB"},
        {Protstor, "WNNC_NET_PROTSTOR"},
        {FjRedir, "WNNC_NET_FJ_REDIR"},
        {Distinct, "WNNC_NET_DISTINCT"},
        {Twins, "WNNC_NET_TWINS"},
        {Rdr2Sample, "WNNC_NET_RDR2SAMPLE"},
        {Csc, "WNNC_NET_CSC"},
        {ThreeIn1, "WNNC_NET_3IN1"},
        {ExtendNet, "WNNC_NET_EXTENDNET"},
        {Stac, "WNNC_NET_STAC"},
        {Foxbat, "WNNC_NET_FOXBAT"},
        {Yahoo, "WNNC_NET_YAHOO"},
        {Exifs, "WNNC_NET_EXIFS"},
        {Dav, "WNNC_NET_DAV"},
        {Knoware, "WNNC_NET_KNOWARE"},
        {ObjectDire, "WNNC_NET_OBJECT_DIRE"},
        {Masfax, "WNNC_NET_MASFAX"},
        {HobNfs, "WNNC_NET_HOB_NFS"},
        {Shiva, "WNNC_NET_SHIVA"},
        {Ibmal, "WNNC_NET_IBMAL"},
        {Lock, "WNNC_NET_LOCK"},
        {Termsrv, "WNNC_NET_TERMSRV"},
        {Srt, "WNNC_NET_SRT"},
        {Quincy, "WNNC_NET_QUINCY"},
        {OpenAfs, "WNNC_NET_OPENAFS"},
        {Avid1, "WNNC_NET_AVID1"},
        {Dfs, "WNNC_NET_DFS"},
        {Kwnp, "WNNC_NET_KWNP"},
        {Zenworks, "WNNC_NET_ZENWORKS"},
        {DriveOnWeb, "WNNC_NET_DRIVEONWEB"},
        {Vmware, "WNNC_NET_VMWARE"},
        {Rsfx, "WNNC_NET_RSFX"},
        {MFiles, "WNNC_NET_MFILES"},
        {MsNfs, "WNNC_NET_MS_NFS"},
        {Google, "WNNC_NET_GOOGLE"},
    };
    for (const TName &n : names) {
        if (n.Value == value)
            return n.Name;
    }
    return nullptr;
}

const char *VarTypeName(std::uint16_t type)
{
    // The vector bit is masked off before the lookup, so a list of strings gets the name of its
    // element type. PropertiesNode shows the full code beside it, as in "0x101F (VT_LPWSTR)", and
    // the bit can still be seen there.
    switch (type & ~VarType::Vector) {
    case VarType::Empty:
        return "VT_EMPTY";
    case VarType::Null:
        return "VT_NULL";
    case VarType::I2:
        return "VT_I2";
    case VarType::I4:
        return "VT_I4";
    case VarType::R4:
        return "VT_R4";
    case VarType::R8:
        return "VT_R8";
    case VarType::Bstr:
        return "VT_BSTR";
    case VarType::Bool:
        return "VT_BOOL";
    case VarType::I1:
        return "VT_I1";
    case VarType::UI1:
        return "VT_UI1";
    case VarType::UI2:
        return "VT_UI2";
    case VarType::UI4:
        return "VT_UI4";
    case VarType::I8:
        return "VT_I8";
    case VarType::UI8:
        return "VT_UI8";
    case VarType::Int:
        return "VT_INT";
    case VarType::UInt:
        return "VT_UINT";
    case VarType::LpStr:
        return "VT_LPSTR";
    case VarType::LpWStr:
        return "VT_LPWSTR";
    case VarType::FileTime:
        return "VT_FILETIME";
    case VarType::Blob:
        return "VT_BLOB";
    case VarType::Clsid:
        return "VT_CLSID";
    default:
        return nullptr;
    }
}

// Items of an identifier list: size and class byte of each, with the caller's paths.
TNode IDListItems(std::span<const std::uint8_t> idList, const std::vector<std::optional<std::u16string>> *paths)
{
    // A list that SplitIDList cannot divide becomes null as a whole; no partial array is shown.
    const auto items = SplitIDList(idList);
    if (!items)
        return Null();
    TNode list = Array();
    for (std::size_t i = 0; i < items->size(); ++i) {
        // The item's bytes begin with its own size field, so the class byte sits at index
        // SizeFieldSize. An item with nothing after that field gets a null class.
        const auto item = (*items)[i];
        TNode n = Object();
        n.Add("ItemIDSize", Number(std::int64_t(item.size())));
        // The byte after the size says what kind of item this is.
        n.Add("Class", item.size() > IDList::SizeFieldSize ? Hex(item[IDList::SizeFieldSize], 2) : Null());
        // The paths are matched to the items by index. An item past the end of the paths gets no
        // Path key at all, while a path that is there but not set shows as null.
        if (paths && i < paths->size())
            n.Add("Path", Optional((*paths)[i]));
        list.Items.push_back(std::move(n));
    }
    return list;
}

TNode VolumeNode(const TVolumeID &volume)
{
    TNode n = Object();
    n.Add("DriveType", Named(volume.DriveType, DriveTypeName(volume.DriveType)));
    n.Add("DriveSerialNumber", Hex(volume.DriveSerialNumber));
    n.Add("VolumeLabel", String(volume.VolumeLabel.Text));
    // The Unicode label has a key only when it is set, while the 8-bit label is shown even when it
    // is empty.
    if (volume.VolumeLabelUnicode)
        n.Add("VolumeLabelUnicode", String(*volume.VolumeLabelUnicode));
    return n;
}

TNode NetworkNode(const TNetworkLink &net)
{
    // The flags are worked out from which optional parts are set, so they agree with the
    // DeviceName and NetworkProviderType shown below them.
    std::uint32_t flags = 0;
    if (net.DeviceName)
        flags |= NetworkLink::ValidDevice;
    if (net.NetworkProviderType)
        flags |= NetworkLink::ValidNetType;
    TNode n = Object();
    n.Add("CommonNetworkRelativeLinkFlags", Flags(flags, BitNames(flags, NetworkLinkFlagTable)));
    n.Add("NetName", String(net.NetName.Text));
    n.Add("DeviceName", net.DeviceName ? String(net.DeviceName->Text) : Null());
    n.Add("NetworkProviderType", net.NetworkProviderType
                                     ? Named(*net.NetworkProviderType, NetworkProviderName(*net.NetworkProviderType), 8)
                                     : Null());
    if (net.NetNameUnicode)
        n.Add("NetNameUnicode", String(*net.NetNameUnicode));
    if (net.DeviceNameUnicode)
        n.Add("DeviceNameUnicode", String(*net.DeviceNameUnicode));
    return n;
}

TNode LinkInfoNode(const TLinkInfo &info)
{
    // As in NetworkNode, the flags follow from the parts that are set. One flag covers both the
    // volume and the local base path, so LocalBasePath is shown as null when there is no volume,
    // whatever its field holds.
    std::uint32_t flags = 0;
    if (info.Volume)
        flags |= LinkInfo::VolumeIDAndLocalBasePath;
    if (info.Network)
        flags |= LinkInfo::CommonNetworkRelativeLinkAndPathSuffix;
    TNode n = Object();
    n.Add("LinkInfoFlags", Flags(flags, BitNames(flags, LinkInfoFlagTable)));
    n.Add("VolumeID", info.Volume ? VolumeNode(*info.Volume) : Null());
    n.Add("LocalBasePath", info.Volume ? String(info.LocalBasePath.Text) : Null());
    if (info.LocalBasePathUnicode)
        n.Add("LocalBasePathUnicode", String(*info.LocalBasePathUnicode));
    n.Add("CommonNetworkRelativeLink", info.Network ? NetworkNode(*info.Network) : Null());
    n.Add("CommonPathSuffix", String(info.CommonPathSuffix.Text));
    if (info.CommonPathSuffixUnicode)
        n.Add("CommonPathSuffixUnicode", String(*info.CommonPathSuffixUnicode));
    return n;
}

TNode PropertiesNode(std::span<const std::uint8_t> data)
{
    // ExtraBlockNode takes a null from here as the sign that it must show the block's raw bytes.
    const auto storages = ParsePropertyStore(data);
    if (!storages)
        return Null();
    TNode list = Array();
    for (const TPropertyStorage &storage : *storages) {
        TNode s = Object();
        s.Add("FormatID", Guid(storage.FormatID));
        // The format id decides for the whole storage whether its values are keyed by name or by
        // number, so one storage does not mix Name and Id.
        const bool named = storage.FormatID == PropertyStore::StringNamedFormat;
        TNode values = Array();
        for (const TPropertyValue &value : storage.Values) {
            TNode v = Object();
            if (named)
                v.Add("Name", String(value.Name));
            else
                v.Add("Id", Number(value.Id));
            v.Add("Type", Named(value.Type, VarTypeName(value.Type), 4));
            // Times read better as dates; types the parser does not turn into text are
            // shown as their bytes.
            if (value.Type == VarType::FileTime && value.Raw.size() >= 8) {
                // The time is stored low byte first, so the loop starts at byte 7 and shifts each
                // lower byte in from the right: 01 02 followed by six zero bytes gives 0x0201. The
                // size test above keeps the loop inside Raw. A vector of times does not come this
                // way, since its type also has the vector bit set.
                std::uint64_t time = 0;
                for (int i = 7; i >= 0; --i)
                    time = (time << 8) | value.Raw[std::size_t(i)];
                v.Add("Value", Token(FileTimeToIso8601(time)));
            } else if (!value.Text.empty() || value.Raw.empty())
                v.Add("Value", String(value.Text));
            else
                v.Add("Data", BytesNode(value.Raw));
            values.Items.push_back(std::move(v));
        }
        s.Add("Values", std::move(values));
        list.Items.push_back(std::move(s));
    }
    return list;
}

TNode DroidNode(const TGuid &volume, const TGuid &file)
{
    // The version of a GUID is the top four bits of its third field. That field is stored low byte
    // first, so its high byte is byte 7: a field of 0x11E0 is stored as E0 11, and 0x11 >> 4 gives
    // version 1.
    TNode n = Object();
    n.Add("VolumeID", Guid(volume));
    n.Add("ObjectID", Guid(file));
    // A version-1 object id ends in the network address of the machine that made it.
    if ((file[7] >> 4) == 1) {
        // Six pairs of digits, five colons and the terminator fill the 18 characters exactly.
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", file[10], file[11], file[12], file[13],
                      file[14], file[15]);
        n.Add("MacAddress", Token(mac));
    }
    return n;
}

void AddTargetBuffers(TNode &n, const TTargetBuffers &b, const char *ansi, const char *unicode)
{
    // The two copies are shown side by side and not compared, so a file in which they differ shows
    // both texts. The caller passes the key names because they differ between the kinds of block.
    n.Add(ansi, String(b.Ansi.Text));
    n.Add(unicode, String(b.Unicode.Text));
}

TNode ExtraBlockNode(const TExtraBlock &block)
{
    TNode n = Object();
    const std::uint32_t signature = ExtraBlockSignature(block);
    // Adds the three keys that each block starts with. The size is passed in: a constant for a
    // block of fixed layout, and the length of the data plus BlockHeaderSize for one whose length
    // varies.
    auto header = [&](const char *name, std::size_t size) {
        n.Add("Block", Token(name));
        n.Add("BlockSize", Number(std::int64_t(size)));
        n.Add("BlockSignature", Hex(signature));
    };
    using namespace ExtraData;
    // The branch is chosen at compile time from the block's type. The static_assert in the last
    // branch stops the build if the variant gains a type that has no branch here.
    std::visit(
        [&](const auto &b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, TConsoleBlock>) {
                header("ConsoleDataBlock", SizeConsole);
                n.Add("FillAttributes", Hex(b.FillAttributes, 4));
                n.Add("PopupFillAttributes", Hex(b.PopupFillAttributes, 4));
                n.Add("ScreenBufferSizeX", Number(b.ScreenBufferSizeX));
                n.Add("ScreenBufferSizeY", Number(b.ScreenBufferSizeY));
                n.Add("WindowSizeX", Number(b.WindowSizeX));
                n.Add("WindowSizeY", Number(b.WindowSizeY));
                n.Add("WindowOriginX", Number(b.WindowOriginX));
                n.Add("WindowOriginY", Number(b.WindowOriginY));
                n.Add("Unused1", Hex(b.Unused1));
                n.Add("Unused2", Hex(b.Unused2));
                // The font size packs two numbers, the height in the upper 16 bits and the width
                // in the lower, so hex is easier to read: 0x00100008 is 16 high and 8 wide.
                n.Add("FontSize", Hex(b.FontSize));
                n.Add("FontFamily", Hex(b.FontFamily));
                n.Add("FontWeight", Number(b.FontWeight));
                n.Add("FaceName", String(b.FaceName.Text));
                n.Add("CursorSize", Number(b.CursorSize));
                // The switches are shown as the stored number and not as true or false, so an odd
                // value stays visible.
                n.Add("FullScreen", Number(b.FullScreen));
                n.Add("QuickEdit", Number(b.QuickEdit));
                n.Add("InsertMode", Number(b.InsertMode));
                n.Add("AutoPosition", Number(b.AutoPosition));
                n.Add("HistoryBufferSize", Number(b.HistoryBufferSize));
                n.Add("NumberOfHistoryBuffers", Number(b.NumberOfHistoryBuffers));
                n.Add("HistoryNoDup", Number(b.HistoryNoDup));
                TNode colors = Array();
                for (std::uint32_t c : b.ColorTable)
                    colors.Items.push_back(Hex(c));
                n.Add("ColorTable", std::move(colors));
            } else if constexpr (std::is_same_v<T, TConsoleFEBlock>) {
                header("ConsoleFEDataBlock", SizeConsoleFE);
                n.Add("CodePage", Number(b.CodePage));
            } else if constexpr (std::is_same_v<T, TDarwinBlock>) {
                header("DarwinDataBlock", SizeDarwin);
                AddTargetBuffers(n, b, "DarwinDataAnsi", "DarwinDataUnicode");
            } else if constexpr (std::is_same_v<T, TEnvironmentBlock>) {
                header("EnvironmentVariableDataBlock", SizeEnvironmentVariables);
                AddTargetBuffers(n, b, "TargetAnsi", "TargetUnicode");
            } else if constexpr (std::is_same_v<T, TIconEnvironmentBlock>) {
                header("IconEnvironmentDataBlock", SizeIconEnvironment);
                AddTargetBuffers(n, b, "TargetAnsi", "TargetUnicode");
            } else if constexpr (std::is_same_v<T, TKnownFolderBlock>) {
                header("KnownFolderDataBlock", SizeKnownFolder);
                n.Add("KnownFolderID", Guid(b.KnownFolderID));
                n.Add("Offset", Number(b.Offset));
            } else if constexpr (std::is_same_v<T, TPropertyStoreBlock>) {
                header("PropertyStoreDataBlock", b.Data.size() + BlockHeaderSize);
                TNode properties = PropertiesNode(b.Data);
                // When the store does not parse, the block keeps a null PropertyStore and gains a
                // Data key with its bytes, so its content can still be seen.
                const bool parsed = properties.Kind != TNode::TKind::Null;
                n.Add("PropertyStore", std::move(properties));
                if (!parsed)
                    n.Add("Data", BytesNode(b.Data));
            } else if constexpr (std::is_same_v<T, TShimBlock>) {
                header("ShimDataBlock", b.LayerName.Raw.size() + BlockHeaderSize);
                n.Add("LayerName", String(b.LayerName.Text));
            } else if constexpr (std::is_same_v<T, TSpecialFolderBlock>) {
                header("SpecialFolderDataBlock", SizeSpecialFolder);
                n.Add("SpecialFolderID", Number(b.SpecialFolderID));
                n.Add("Offset", Number(b.Offset));
            } else if constexpr (std::is_same_v<T, TTrackerBlock>) {
                header("TrackerDataBlock", SizeTracker);
                n.Add("Length", Hex(b.Length));
                n.Add("Version", Number(b.Version));
                n.Add("MachineID", String(b.MachineID.Text));
                n.Add("Droid", DroidNode(b.DroidVolume, b.DroidFile));
                n.Add("DroidBirth", DroidNode(b.BirthDroidVolume, b.BirthDroidFile));
            } else if constexpr (std::is_same_v<T, TVistaIDListBlock>) {
                header("VistaAndAboveIDListDataBlock", b.IDList.size() + BlockHeaderSize);
                // No paths are known for the items of this list, so they are shown without a Path
                // key.
                n.Add("Items", IDListItems(b.IDList, nullptr));
            } else {
                static_assert(std::is_same_v<T, TRawBlock>);
                // The name put together in the call below is a temporary string. It lives until
                // the call returns, and header copies the text into a node before that, so the
                // pointer from c_str stays valid long enough.
                const std::string known = ExtraBlockName(block);
                // A known signature kept raw: its size did not fit the block's layout.
                header(known == "Unknown" ? "UnknownDataBlock" : (known + "DataBlock (not decoded)").c_str(),
                       b.Data.size() + BlockHeaderSize);
                n.Add("Data", BytesNode(b.Data));
            }
        },
        block);
    return n;
}

TNode WindowsReadingNode(const TWindowsReading &w)
{
    TNode n = Object();
    // This reference stays good because n gets no other member until the loop is done.
    TNode &strings = n.Add("StringData", Object());
    // The names are looked up by the same index as the strings, so the two lists must keep the
    // same order, and StringDataNames must be at least as long.
    for (std::size_t i = 0; i < w.Strings.size(); ++i) {
        if (!w.Strings[i]) {
            strings.Add(StringDataNames[i], Null());
            continue;
        }
        TNode &s = strings.Add(StringDataNames[i], Object());
        s.Add("Text", String(w.Strings[i]->Text));
        // The stored count and the number of characters read are separate keys, so a difference
        // between them can be seen.
        s.Add("CountCharacters", Number(w.Strings[i]->Count));
        s.Add("CharactersRead", Number(std::int64_t(w.Strings[i]->CharactersRead)));
        s.Add("Offset", Hex(w.Strings[i]->Offset));
    }
    n.Add("ExtraDataOffset", w.ExtraDataOffset ? Hex(*w.ExtraDataOffset) : Null());
    n.Add("Target", String(w.Target));
    n.Add("TargetSource", w.TargetSource.empty() ? Null() : Token(w.TargetSource));
    n.Add("ExpandedTarget", String(w.ExpandedTarget));
    n.Add("TargetLinuxPath", Optional(w.TargetLinuxPath));
    n.Add("CommandLine", String(w.CommandLine));
    TNode &warnings = n.Add("Warnings", Array());
    for (const TWindowsFinding &f : w.Warnings) {
        // The summary puts code and message on one line of the text output, while JSON has them as
        // two keys.
        TNode item = Object(f.Code + ": " + f.Message);
        item.Add("Code", Token(f.Code));
        item.Add("Message", Ascii(f.Message));
        warnings.Items.push_back(std::move(item));
    }
    return n;
}

TNode Build(const TShellLinkFile &file, const TDumpContext &context)
{
    // The order of the Add calls is the order of the sections in both outputs. LinkTargetIDList,
    // LinkInfo and ExtraData appear even when the file has none, as null or as an empty array.
    // Target, CodePage and WindowsReading come from the context and are left out when the caller
    // did not supply them.
    TNode root = Object();

    TNode &h = root.Add("ShellLinkHeader", Object());
    // The size and the class id are printed from the format's constants, not from a field of
    // `file`.
    h.Add("HeaderSize", Hex(Header::Size));
    h.Add("LinkCLSID", Guid(Header::LinkClsid));
    h.Add("LinkFlags", Flags(file.LinkFlags, LinkFlagNames(file.LinkFlags)));
    h.Add("FileAttributes", Flags(file.FileAttributes, FileAttributeNames(file.FileAttributes)));
    h.Add("CreationTime", Token(FileTimeToIso8601(file.CreationTime)));
    h.Add("AccessTime", Token(FileTimeToIso8601(file.AccessTime)));
    h.Add("WriteTime", Token(FileTimeToIso8601(file.WriteTime)));
    h.Add("FileSize", Number(file.FileSize));
    h.Add("IconIndex", Number(file.IconIndex));
    h.Add("ShowCommand", Named(file.ShowCommand, ShowCommandName(file.ShowCommand)));
    {
        // An empty name means that no hot key is set, which gives "0x0000 (none)" in the text and
        // a null Name in JSON. A hot key of 0x0643 gives "0x0643 (Ctrl+Alt+C)".
        const std::string key = HotKeyText(file.HotKey);
        TNode hot = Object(HexText(file.HotKey, 4) + " (" + (key.empty() ? "none" : key) + ")");
        hot.Add("Value", Hex(file.HotKey, 4));
        hot.Add("Name", key.empty() ? Null() : Token(key));
        h.Add("HotKey", std::move(hot));
    }
    h.Add("Reserved1", Hex(file.Reserved1, 4));
    h.Add("Reserved2", Hex(file.Reserved2));
    h.Add("Reserved3", Hex(file.Reserved3));

    // One known path is enough for the section; the other is then shown as null.
    if (context.TargetPath || context.TargetUncPath) {
        TNode &t = root.Add("Target", Object());
        t.Add("Path", Optional(context.TargetPath));
        t.Add("UncPath", Optional(context.TargetUncPath));
    }

    if (file.IDList) {
        TNode &l = root.Add("LinkTargetIDList", Object());
        l.Add("IDListSize", Number(std::int64_t(file.IDList->size())));
        l.Add("Path", Optional(context.IDListPath));
        l.Add("Items", IDListItems(*file.IDList, &context.IDListItemPaths));
    } else {
        root.Add("LinkTargetIDList", Null());
    }

    root.Add("LinkInfo", file.LinkInfo ? LinkInfoNode(*file.LinkInfo) : Null());

    TNode &s = root.Add("StringData", Object());
    s.Add("NAME_STRING", Optional(file.Strings.Name));
    s.Add("RELATIVE_PATH", Optional(file.Strings.RelativePath));
    s.Add("WORKING_DIR", Optional(file.Strings.WorkingDir));
    s.Add("COMMAND_LINE_ARGUMENTS", Optional(file.Strings.Arguments));
    s.Add("ICON_LOCATION", Optional(file.Strings.IconLocation));

    TNode &extra = root.Add("ExtraData", Array());
    for (const TExtraBlock &block : file.ExtraBlocks)
        extra.Items.push_back(ExtraBlockNode(block));

    // This gives the number of bytes, not the bytes themselves.
    root.Add("TrailingBytes", Number(std::int64_t(file.TrailingBytes.size())));

    if (context.CodePage) {
        TNode &c = root.Add("CodePage", Object());
        c.Add("Number", Number(*context.CodePage));
        c.Add("Reason", Ascii(context.CodePageReason));
    }
    if (context.Windows)
        root.Add("WindowsReading", WindowsReadingNode(*context.Windows));

    TNode &warnings = root.Add("Warnings", Array());
    for (const std::string &w : context.Warnings)
        warnings.Items.push_back(Ascii(w));
    return root;
}

// Walks UTF-16 by code point; `lone` is set for a surrogate without its partner.
template<typename F>
void ForEachCodePoint(std::u16string_view text, F &&f)
{
    // The index moves on by the length of the code point, so a surrogate pair, which takes two
    // units, reaches `f` once as a single character.
    for (std::size_t i = 0; i < text.size();) {
        bool lone = false;
        const byteio::TCodePoint c = byteio::NextCodePoint(text, i, &lone);
        f(c.Value, lone);
        i += c.Length;
    }
}

// Characters that could break a line or steer a terminal or the reading direction.
bool IsUnsafeForText(char32_t c)
{
    // The ranges are the C0 controls, the delete character with the C1 controls, the line and
    // paragraph separators, and the marks that embed, override or isolate text direction.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

std::string TextString(std::u16string_view text, bool quoted)
{
    // Quotes and backslashes inside the text are kept as they are, so this form is meant for
    // reading and not for parsing back.
    std::string out = quoted ? "\"" : "";
    ForEachCodePoint(text, [&](char32_t c, bool lone) {
        char buf[16];
        if (lone) {
            // A lone surrogate has no valid UTF-8 form, so the replacement character is shown in
            // its place.
            byteio::AppendUtf8(out, 0xFFFD);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x100 && IsUnsafeForText(c)) {
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c));
            out += buf;
        } else if (IsUnsafeForText(c)) {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        } else {
            byteio::AppendUtf8(out, c);
        }
    });
    return quoted ? out + "\"" : out;
}

void HexDump(std::string &out, const std::vector<std::uint8_t> &bytes, const std::string &indent)
{
    // Each row covers 16 bytes. With 20 bytes the second row starts at 00000010 and holds four;
    // the other twelve places are filled with three blanks each, so the character column stays
    // aligned.
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%08zX ", row);
        out += indent + buf;
        std::string ascii;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
                out += buf;
                ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
            } else {
                out += "   ";
            }
        }
        out += "  " + ascii + "\n";
    }
}

// Members of an object are indented one level deeper, but the items of an array stay at the
// array's own depth and carry an index in their label, as in Items[0] and Items[1].
void RenderText(std::string &out, const std::string &label, const TNode &node, int depth)
{
    const std::string indent(std::size_t(depth) * 2, ' ');
    switch (node.Kind) {
    case TNode::TKind::Null:
        out += indent + label + ": (none)\n";
        return;
    case TNode::TKind::Literal:
        out += indent + label + ": " + node.Literal + "\n";
        return;
    case TNode::TKind::String:
        out += indent + label + ": " + TextString(node.Text, true) + "\n";
        return;
    case TNode::TKind::Token:
        out += indent + label + ": " + TextString(node.Text, false) + "\n";
        return;
    case TNode::TKind::Bytes:
        out += indent + label + ": " + std::to_string(node.Bytes.size()) + " bytes\n";
        HexDump(out, node.Bytes, indent + "  ");
        return;
    case TNode::TKind::Array:
        // An empty array reads the same as a null here; JSON keeps them apart as [] and null.
        if (node.Items.empty())
            out += indent + label + ": (none)\n";
        for (std::size_t i = 0; i < node.Items.size(); ++i)
            RenderText(out, label + "[" + std::to_string(i) + "]", node.Items[i], depth);
        return;
    case TNode::TKind::Object:
        // The summary replaces the members, so anything it leaves out is shown by the JSON form
        // alone.
        if (!node.Summary.empty()) {
            out += indent + label + ": " + node.Summary + "\n";
            return;
        }
        out += indent + label + ":\n";
        for (const auto &[key, value] : node.Members)
            RenderText(out, key, value, depth + 1);
        return;
    }
}

void RenderJson(std::string &out, const TNode &node, int depth)
{
    // An opening bracket follows its key on the same line, so a node is written without leading
    // blanks or a final line break. `inner` indents the entries and `outer` the closing bracket.
    const std::string inner(std::size_t(depth + 1) * 2, ' ');
    const std::string outer(std::size_t(depth) * 2, ' ');
    switch (node.Kind) {
    case TNode::TKind::Null:
        out += "null";
        return;
    case TNode::TKind::Literal:
        out += node.Literal;
        return;
    case TNode::TKind::String:
    case TNode::TKind::Token:
        out += JsonQuote(node.Text);
        return;
    case TNode::TKind::Bytes: {
        static constexpr char digits[] = "0123456789abcdef";
        out += '"';
        // Each byte becomes two digits without a separator, the high half first: 0A FF gives
        // "0aff".
        for (std::uint8_t b : node.Bytes) {
            out += digits[b >> 4];
            out += digits[b & 0xF];
        }
        out += '"';
        return;
    }
    case TNode::TKind::Array:
        if (node.Items.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < node.Items.size(); ++i) {
            out += inner;
            RenderJson(out, node.Items[i], depth + 1);
            // The last entry gets no comma, as JSON does not allow one there.
            out += i + 1 < node.Items.size() ? ",\n" : "\n";
        }
        out += outer + "]";
        return;
    case TNode::TKind::Object:
        if (node.Members.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < node.Members.size(); ++i) {
            out += inner + JsonQuote(FromUtf8(node.Members[i].first)) + ": ";
            RenderJson(out, node.Members[i].second, depth + 1);
            out += i + 1 < node.Members.size() ? ",\n" : "\n";
        }
        out += outer + "}";
        return;
    }
}

}  // namespace

std::string DumpText(const TShellLinkFile &file, const TDumpContext &context)
{
    const TNode root = Build(file, context);
    std::string out;
    // The root has no label of its own, so its members are rendered directly at depth 0.
    for (const auto &[key, value] : root.Members)
        RenderText(out, key, value, 0);
    return out;
}

std::string DumpJson(const TShellLinkFile &file, const TDumpContext &context)
{
    std::string out;
    RenderJson(out, Build(file, context), 0);
    return out + "\n";
}

std::string JsonQuote(std::u16string_view text)
{
    std::string out = "\"";
    ForEachCodePoint(text, [&](char32_t c, bool lone) {
        char buf[8];
        // The named escapes return from the lambda, so the code after the switch sees just the
        // characters that have no short form in this list.
        switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
        }
        // Line and paragraph separators are escaped too: JavaScript once rejected them raw.
        if (c < 0x20 || lone || c == 0x2028 || c == 0x2029) {
            // Control characters must be escaped in JSON. A lone surrogate is escaped too, because
            // UTF-8 cannot encode it.
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            byteio::AppendUtf8(out, c);
        }
    });
    return out + "\"";
}

std::string ToUtf8(std::u16string_view text)
{
    return byteio::Utf16ToUtf8(text);
}

std::u16string FromUtf8(std::string_view text)
{
    return byteio::Utf8ToUtf16(text);
}

std::string FileTimeToIso8601(std::uint64_t fileTime)
{
    // A FILETIME counts steps of 100 nanoseconds from the start of 1601, which makes ten million a
    // second and seven digits of fraction.
    constexpr std::uint64_t ticksPerSecond = 10'000'000;
    const std::uint64_t fraction = fileTime % ticksPerSecond;
    const std::uint64_t seconds = fileTime / ticksPerSecond;
    const std::uint64_t secondOfDay = seconds % 86400;
    // The days since 1601 are moved to the 1970 epoch that CivilFromDays expects.
    // 116444736000000000 is 134774 whole days and gives 1970-01-01T00:00:00.0000000Z. A time of 0
    // gets no special treatment and shows as the first instant of 1601.
    const auto [year, month,
                day] = byteio::CivilFromDays(std::int64_t(seconds / 86400) - byteio::FileTimeEpochDaysBefore1970);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02llu:%02llu:%02llu.%07lluZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<unsigned long long>(secondOfDay / 3600),
                  static_cast<unsigned long long>(secondOfDay / 60 % 60),
                  static_cast<unsigned long long>(secondOfDay % 60), static_cast<unsigned long long>(fraction));
    return buf;
}

std::vector<std::string> LinkFlagNames(std::uint32_t flags)
{
    return BitNames(flags, LinkFlagTable);
}

std::vector<std::string> FileAttributeNames(std::uint32_t attributes)
{
    return BitNames(attributes, FileAttributeTable);
}

std::string HotKeyText(std::uint16_t hotKey)
{
    if (hotKey == 0)
        return {};
    // The low byte is the virtual-key code and the high byte holds the modifier bits. In 0x0643
    // the high byte 06 is Control with Alt and the low byte 43 is the letter C.
    const std::uint8_t key = hotKey & 0xFF;
    const std::uint8_t modifiers = hotKey >> 8;
    std::string text;
    if (modifiers & HotKeyModifier::Control)
        text += "Ctrl+";
    if (modifiers & HotKeyModifier::Alt)
        text += "Alt+";
    if (modifiers & HotKeyModifier::Shift)
        text += "Shift+";
    // Windows uses the ASCII codes of digits and capital letters as their key codes, so those can
    // be printed directly. The function keys run from 0x70 to 0x87, which makes 0x74 F5 and 0x87
    // F24. Modifiers without a key show as "Ctrl+(no key)", and a key with no name here appears in
    // hex, such as 0x21.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        text += char(key);
    else if (key >= 0x70 && key <= 0x87)
        text += "F" + std::to_string(key - 0x70 + 1);
    else if (key == 0x90)
        text += "NumLock";
    else if (key == 0x91)
        text += "ScrollLock";
    else if (key == 0)
        text += "(no key)";
    else
        text += HexText(key, 2);
    return text;
}

}  // namespace lnk
