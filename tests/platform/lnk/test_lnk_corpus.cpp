// The real Windows samples: every field the manifest lists, then write-back.

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFile.h"
#include "platform/lnk/PropertyStore.h"
#include "tests/common/LnkSamples.h"
#include "tests/platform/lnk/LnkTestUtil.h"

using namespace lnk;

namespace {

// The first whitespace-separated token, and the number in "(n)" where the cell has one.
std::string FirstToken(const std::string &cell)
{
    // With no space in the cell, find gives npos and substr returns the whole cell, so a bare
    // value passes through unchanged.
    return cell.substr(0, cell.find(' '));
}
std::uint64_t Number(const std::string &text)
{
    // Base 0 lets the prefix choose the radix: "0x20" reads as 32 and "32" as 32, but a leading
    // zero means octal, so "010" reads as 8. Text that doesn't start with a number throws, so
    // callers rule out empty cells first.
    return std::stoull(text, nullptr, 0);
}
std::uint64_t InParens(const std::string &cell)
{
    const auto open = cell.find('(');
    // For "DRIVE_FIXED (3)" the parentheses are at 12 and 14, so one character from 13 is taken,
    // giving 3. Without parentheses both searches give npos, the arithmetic wraps round to the
    // range from 0 to the end, and the whole cell is parsed.
    return Number(cell.substr(open + 1, cell.find(')', open) - open - 1));
}

// Returns the first block of type T, or nullptr if the link has none. The pointer goes into
// f.ExtraBlocks, so it is valid only while f lives and that vector is unchanged.
template<typename T>
const T *FindBlock(const TShellLinkFile &f)
{
    for (const TExtraBlock &b : f.ExtraBlocks) {
        if (const T *t = std::get_if<T>(&b))
            return t;
    }
    return nullptr;
}

// "Tracker(96), SpecialFolder(16)[CSIDL 42]" as the manifest writes the block list.
std::string BlockList(const TShellLinkFile &f)
{
    std::string out;
    for (std::size_t i = 0; i < f.ExtraBlocks.size(); ++i) {
        const TExtraBlock &b = f.ExtraBlocks[i];
        // The block's size is what the writer gives it: write a link holding only it.
        TShellLinkFile only;
        only.ExtraBlocks = {b};
        // A link holding one block is the 0x4C-byte header, the block and the 4-byte terminal
        // block. A 96-byte block thus makes a 176-byte file, and 176 - 76 - 4 gives back 96.
        const std::size_t size = Write(only).size() - 0x4C - 4;
        if (!out.empty())
            out += ", ";
        out += ExtraBlockName(b) + "(" + std::to_string(size) + ")";
        if (const auto *sf = std::get_if<TSpecialFolderBlock>(&b))
            out += "[CSIDL " + std::to_string(sf->SpecialFolderID) + "]";
    }
    return out;
}

// Presence decides, not content: a Unicode string that is present but empty still wins over the
// ANSI text.
std::u16string Prefer(const std::optional<std::u16string> &unicode, const TStoredText &ansi)
{
    return unicode ? *unicode : ansi.Text;
}

// Compares every non-empty manifest cell with the read value.
void CheckFields(const TManifestRow &row, const TShellLinkFile &f)
{
    auto cell = [&](const char *name) { return row[name].toStdString(); };
    // The ASSERT inside this lambda returns from the lambda only, so after a missing value
    // CheckFields goes on to the next cell.
    auto expectText = [&](const char *name, const std::optional<std::u16string> &actual) {
        if (cell(name).empty())
            return;
        ASSERT_TRUE(actual.has_value()) << name;
        EXPECT_EQ(ToUtf8(*actual), ToUtf8(row.Text(name).toStdU16String())) << name;
    };
    // The caller computes expected before the empty-cell test here runs, which is why call sites
    // parse through numberOrZero or check the cell themselves.
    auto expectNumber = [&](const char *name, std::uint64_t actual, std::uint64_t expected) {
        if (!cell(name).empty()) {
            EXPECT_EQ(actual, expected) << name << ": " << cell(name);
        }
    };
    auto numberOrZero = [&](const char *name) { return cell(name).empty() ? 0 : Number(FirstToken(cell(name))); };

    expectNumber("link_flags", f.LinkFlags, numberOrZero("link_flags"));
    // A link without LinkInfo is compared as a default one, so a filled manifest cell shows up as
    // a mismatch instead of dereferencing an empty optional.
    const TLinkInfo empty;
    const TLinkInfo &li = f.LinkInfo ? *f.LinkInfo : empty;
    if (!cell("local_path").empty())
        expectText("local_path", LocalPath(li));
    if (!cell("local_base_path").empty() && li.Volume)
        expectText("local_base_path", Prefer(li.LocalBasePathUnicode, li.LocalBasePath));
    if (!cell("common_path_suffix").empty())
        expectText("common_path_suffix", Prefer(li.CommonPathSuffixUnicode, li.CommonPathSuffix));
    if (!cell("network_share").empty()) {
        // Unlike in the lambdas, a fatal failure here leaves CheckFields, so the remaining cells
        // of the row go unchecked. It has to come before the dereferences of li.Network.
        ASSERT_TRUE(li.Network.has_value());
        expectText("network_share", Prefer(li.Network->NetNameUnicode, li.Network->NetName));
        expectText("network_path", NetworkPath(li));
        if (!cell("network_device").empty()) {
            ASSERT_TRUE(li.Network->DeviceName.has_value());
            expectText("network_device", Prefer(li.Network->DeviceNameUnicode, *li.Network->DeviceName));
        }
        expectNumber("network_provider", li.Network->NetworkProviderType.value_or(0), numberOrZero("network_provider"));
    }
    if (!cell("drive_type").empty()) {
        // The two cells are laid out differently: the drive type's number is in parentheses, the
        // serial is the first token. The serial is compared only where the drive_type cell is
        // filled.
        expectNumber("drive_type", li.Volume ? li.Volume->DriveType : 0, InParens(cell("drive_type")));
        expectNumber("drive_serial", li.Volume ? li.Volume->DriveSerialNumber : 0, numberOrZero("drive_serial"));
    }
    if (!cell("volume_label").empty()) {
        ASSERT_TRUE(li.Volume.has_value());
        expectText("volume_label", Prefer(li.Volume->VolumeLabelUnicode, li.Volume->VolumeLabel));
    }
    expectText("relative_path", f.Strings.RelativePath);
    expectText("working_dir", f.Strings.WorkingDir);
    expectText("arguments", f.Strings.Arguments);
    expectText("description", f.Strings.Name);
    expectText("icon_location", f.Strings.IconLocation);
    // Icon indexes can be negative, so this cell is parsed as a signed int and not through the
    // unsigned Number.
    if (!cell("icon_index").empty()) {
        EXPECT_EQ(f.IconIndex, std::stoi(cell("icon_index")));
    }
    expectNumber("show_command", f.ShowCommand, numberOrZero("show_command"));
    expectNumber("hotkey", f.HotKey, numberOrZero("hotkey"));
    expectNumber("target_file_size", f.FileSize, numberOrZero("target_file_size"));
    expectNumber("file_attributes", f.FileAttributes, numberOrZero("file_attributes"));
    for (auto [name, value] : {std::pair{"creation_time", f.CreationTime}, std::pair{"modification_time", f.WriteTime},
                               std::pair{"access_time", f.AccessTime}}) {
        if (!cell(name).empty()) {
            EXPECT_EQ(FileTimeText(value), cell(name)) << name;
        }
    }
    if (!cell("has_idlist").empty()) {
        // The cell's first word settles presence; the full text is then rebuilt from the list. A
        // 300-byte list of 5 items must read "yes (IDListSize 300, 5 items)".
        EXPECT_EQ(f.IDList.has_value(), cell("has_idlist").starts_with("yes")) << "has_idlist";
        if (f.IDList) {
            const auto items = SplitIDList(*f.IDList);
            ASSERT_TRUE(items.has_value());
            std::ostringstream expected;
            expected << "yes (IDListSize " << f.IDList->size() << ", " << items->size() << " items)";
            EXPECT_EQ(cell("has_idlist"), expected.str());
        }
    }
    if (!cell("extra_blocks").empty()) {
        EXPECT_EQ(BlockList(f), cell("extra_blocks"));
    }
    if (!cell("env_block_target").empty()) {
        const auto *env = FindBlock<TEnvironmentBlock>(f);
        ASSERT_NE(env, nullptr);
        // Both texts are plain members of the block, so emptiness decides here, where Prefer goes
        // by presence.
        expectText("env_block_target", env->Unicode.Text.empty() ? env->Ansi.Text : env->Unicode.Text);
    }
    if (!cell("tracker_machine_id").empty()) {
        const auto *tracker = FindBlock<TTrackerBlock>(f);
        ASSERT_NE(tracker, nullptr);
        expectText("tracker_machine_id", tracker->MachineID.Text);
    }
    if (!cell("trailing_bytes_after_terminal_block").empty())
        expectNumber("trailing_bytes_after_terminal_block", f.TrailingBytes.size(),
                     Number(cell("trailing_bytes_after_terminal_block")));
}

class LnkCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = TestDataLnkDir().toStdString();
        Rows = ReadLnkManifest();
        // Without rows the loops in the tests would pass without checking anything. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_FALSE(Rows.isEmpty());
    }
    std::string Dir;
    QList<TManifestRow> Rows;
};

}  // namespace

// Each sample reads with the manifest's values; damaged ones give the documented outcome.
TEST_F(LnkCorpus, ReadsEveryManifestField)
{
    for (const TManifestRow &row : Rows) {
        SCOPED_TRACE(row["file"].toStdString());
        const auto bytes = ReadBytes(Dir + "/" + row["file"].toStdString());
        const TExactBuffer exact(bytes);
        const TReadResult r = Read(exact.Span());
        const bool damaged = !row["byte_walk_errors"].isEmpty();
        // A damaged sample must be refused only if its lnkinfo_status is not "ok". Other damaged
        // samples must still read and match their cells, though they may carry warnings.
        if (damaged && row["lnkinfo_status"] != "ok") {
            EXPECT_FALSE(r.Ok()) << "a file the reference reader refuses";
            EXPECT_FALSE(r.Error.empty());
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.Error;
        if (!damaged) {
            // The streamed message is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(r.Warnings.empty()) << r.Warnings.front();
        }
        CheckFields(row, *r.Value);
    }
}

// Write-back: the same values again, and for undamaged samples the same bytes.
TEST_F(LnkCorpus, WritesBackWhatItRead)
{
    int exact = 0, undamaged = 0;
    for (const TManifestRow &row : Rows) {
        SCOPED_TRACE(row["file"].toStdString());
        const auto bytes = ReadBytes(Dir + "/" + row["file"].toStdString());
        const TReadResult first = Read(bytes);
        // Refused samples have nothing to write back; ReadsEveryManifestField checks that the
        // refusal was expected.
        if (!first.Ok())
            continue;
        const auto written = Write(*first.Value);
        ASSERT_FALSE(written.empty());
        const TExactBuffer buffer(written);
        const TReadResult second = Read(buffer.Span());
        ASSERT_TRUE(second.Ok()) << second.Error;
        TShellLinkFile expected = *first.Value;
        // The flags read back are the normalized ones, so the first result needs the same
        // normalization before the whole structures are compared.
        expected.LinkFlags = NormalizedLinkFlags(expected);
        EXPECT_EQ(*second.Value, expected);
        CheckFields(row, *second.Value);
        // Damaged samples need only keep their values. A byte difference in an undamaged one is a
        // non-fatal failure, so the loop goes on and the totals below are still printed.
        if (row["byte_walk_errors"].isEmpty()) {
            ++undamaged;
            if (written == bytes)
                ++exact;
            else
                ADD_FAILURE() << "not byte-exact";
        }
    }
    std::printf("byte-exact write-back: %d of %d undamaged samples\n", exact, undamaged);
}

// The PropertyStore blocks of real files parse; where the source's own tests state the
// storage count and a value ("PropertyStore has N sheets; sheet GUID has M properties,
// first key K = 'text'"), those match.
TEST_F(LnkCorpus, ParsesPropertyStores)
{
    int parsed = 0, asserted = 0;
    // Groups: 1 storage count, 2 format GUID in lower case, 3 property count, 4 first key, 5 its
    // text, which may be empty but can't contain an apostrophe.
    const std::regex fact(
        R"(PropertyStore has (\d+) sheets; sheet ([0-9a-f-]+) has (\d+) properties, first key (\d+) = '([^']*)')");
    for (const TManifestRow &row : Rows) {
        SCOPED_TRACE(row["file"].toStdString());
        const TReadResult r = Read(ReadBytes(Dir + "/" + row["file"].toStdString()));
        if (!r.Ok())
            continue;
        std::smatch m;
        // The match object keeps iterators into this string, so it must be a named variable that
        // outlives the uses of m below.
        const std::string facts = row["upstream_asserted_facts"].toStdString();
        const bool hasFact = std::regex_search(facts, m, fact);
        for (const TExtraBlock &b : r.Value->ExtraBlocks) {
            const auto *ps = std::get_if<TPropertyStoreBlock>(&b);
            if (!ps)
                continue;
            const auto storages = ParsePropertyStore(ps->Data);
            ASSERT_TRUE(storages.has_value());
            ++parsed;
            if (!hasFact)
                continue;
            EXPECT_EQ(storages->size(), std::stoul(m[1]));
            bool found = false;
            for (const TPropertyStorage &s : *storages) {
                if (GuidToString(s.FormatID) != m[2].str())
                    continue;
                found = true;
                // Fatal, so that a list of the wrong length is not indexed on the next lines.
                ASSERT_EQ(s.Values.size(), std::stoul(m[3]));
                EXPECT_EQ(s.Values[0].Id, std::stoul(m[4]));
                EXPECT_EQ(ToUtf8(s.Values[0].Text), m[5].str());
            }
            // If no storage had the stated GUID, the loop would have compared nothing, so the
            // match itself is checked.
            EXPECT_TRUE(found) << m[2];
            ++asserted;
        }
    }
    // Guards against a run in which no sample had a PropertyStore block, or none had a stated fact
    // to compare.
    EXPECT_GT(parsed, 0);
    EXPECT_GT(asserted, 0);
}
