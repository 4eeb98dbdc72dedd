/*
 * Walks the StringData bytes of a shell link a second time under Windows' limits, then works out
 * the target and command line that follow from that reading. ReadAsWindows passes one
 * TWindowsReading through four steps, and their order matters. The strings come first and then the
 * target, because the command line is built from both. The control character check comes last, as
 * it looks at the strings and at where the target came from. Problems are added to Warnings, and a
 * step that stops early leaves its fields unset for the later ones to cope with.
 */
#include "platform/lnk/LnkWindowsReading.h"

#include <algorithm>
#include <cstdio>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/lnk/LnkDump.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/LnkLayout.h"

namespace lnk {

using byteio::DecodeUtf16;
using byteio::Hex;
using byteio::LoadU16;

// The position in this array is the index used throughout: for the flags in
// LinkFlags::StringOrder, for FormatString and for TWindowsReading::Strings. Reordering one means
// reordering all of them. The extern declaration in the header is what gives this const array
// external linkage.
const std::array<const char *, 5> StringDataNames = {"NAME_STRING", "RELATIVE_PATH", "WORKING_DIR",
                                                     "COMMAND_LINE_ARGUMENTS", "ICON_LOCATION"};

namespace {

// Strings before this index are capped at WindowsStringLimit; the arguments and the icon location
// are read at their full count.
constexpr std::size_t ArgumentsIndex = 3;
constexpr std::size_t QuoteLimit = 60;  // characters of a string a warning quotes

bool IsControl(char16_t c)
{
    // C0 and C1 controls, and the marks that turn text around on screen.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

// Tab counts as blank here and as a control character in IsControl, so one tab can lead to both
// kinds of warning. Line breaks are not blanks, so text made of them still counts as visible
// content.
bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0;
}

// A short quoted excerpt for a message, with control characters as \uXXXX.
std::string Excerpt(std::u16string_view text)
{
    std::u16string shown;
    // The limit applies before escaping, so a quote full of control characters can grow to 6 * 60
    // = 360 characters. substr shortens itself when the text is smaller than the limit.
    for (char16_t c : text.substr(0, QuoteLimit)) {
        if (IsControl(c)) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
            shown.append(buffer, buffer + 6);
        } else {
            shown.push_back(c);
        }
    }
    return "\"" + ToUtf8(shown) + (text.size() > QuoteLimit ? "\"..." : "\"");
}

// Maps the shared string index to the parsed file's field, giving nullopt for a string the file
// does not have. The default case serves index 4.
std::optional<std::u16string> FormatString(const TStringData &s, std::size_t i)
{
    switch (i) {
    case 0:
        return s.Name;
    case 1:
        return s.RelativePath;
    case 2:
        return s.WorkingDir;
    case 3:
        return s.Arguments;
    default:
        return s.IconLocation;
    }
}

// Fills Strings, ExtraDataOffset and the warnings about the strings. On an early return
// ExtraDataOffset stays nullopt, the strings already read are kept, and the comparison with the
// format's reading is skipped.
void ReadStrings(std::span<const std::uint8_t> data, const TShellLinkFile &file, const ICodePage &codePage,
                 TWindowsReading &out)
{
    std::string error;
    const std::optional<TLayout> layout = LayoutOf(data, &error);
    if (!layout) {
        out.Warnings.push_back({"unreadable", "the file's structures do not hold together: " + error});
        return;
    }
    const bool unicode = file.IsUnicode();
    const std::size_t unit = unicode ? 2 : 1;
    std::size_t pos = layout->StringData.Offset;
    for (std::size_t i = 0; i < StringDataNames.size(); ++i) {
        // A string whose flag is clear takes no bytes at all, not even a count, so pos must stay
        // where it is.
        if (!(file.LinkFlags & LinkFlags::StringOrder[i]))
            continue;
        const std::string name = StringDataNames[i];
        // The subtraction is unsigned and relies on pos being at most data.size(). The two size
        // checks keep that true each time pos advances.
        if (data.size() - pos < 2) {
            out.Warnings.push_back({"string-past-end", name + ": Windows looks for its count at offset " + Hex(pos)
                                                           + ", past the end; Windows does not load this link"});
            return;
        }
        TWindowsString s;
        s.Offset = pos;
        s.Count = LoadU16(data.data() + pos);
        // A NAME_STRING with count 300 in a Unicode file gives 260 characters here, so 520 bytes.
        // pos then moves by 522 instead of 602, and the 80 bytes left over are taken as the next
        // field, beginning with its count.
        s.CharactersRead = i < ArgumentsIndex ? std::min<std::size_t>(s.Count, WindowsStringLimit) : s.Count;
        const std::size_t bytes = s.CharactersRead * unit;
        if (data.size() - pos - 2 < bytes) {
            out.Warnings.push_back({"string-past-end", name + ": Windows reads " + std::to_string(s.CharactersRead)
                                                           + " characters at offset " + Hex(pos)
                                                           + ", past the end; Windows does not load this link"});
            return;
        }
        const auto raw = data.subspan(pos + 2, bytes);
        std::u16string text = unicode ? DecodeUtf16(raw) : codePage.Decode(raw);
        // Cutting at the NUL shortens only the text. pos still advances by the full bytes, since
        // the characters after the NUL occupy the file all the same. For "ab", NUL, "cd" the
        // warning says 2 characters before and 5 - 2 - 1 = 2 after.
        if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) {
            out.Warnings.push_back({"nul-inside", name + ": a NUL after " + std::to_string(nul)
                                                      + " characters ends the string for Windows; "
                                                      + std::to_string(text.size() - nul - 1)
                                                      + " characters after it are not used"});
            text.resize(nul);
        }
        s.Text = std::move(text);
        if (s.CharactersRead < s.Count)
            out.Warnings.push_back({"string-cut", name + ": CountCharacters " + std::to_string(s.Count)
                                                      + " is above Windows' limit of "
                                                      + std::to_string(WindowsStringLimit) + "; Windows reads "
                                                      + std::to_string(s.CharactersRead)
                                                      + " and takes the following bytes as the next field"});
        pos += 2 + bytes;
        out.Strings[i] = std::move(s);
    }
    // Reached only when every string present fitted in the data, which is why a set offset means
    // the reading of the strings succeeded.
    out.ExtraDataOffset = pos;
    if (pos != layout->StringData.End())
        out.Warnings.push_back({"extradata-shifted", "Windows reads the ExtraData from offset " + Hex(pos)
                                                         + ", the format from " + Hex(layout->StringData.End())});
    // The optionals are compared, not just the texts: a string that is absent in one reading and
    // empty in the other counts as a difference, and two absent ones are equal.
    for (std::size_t i = 0; i < StringDataNames.size(); ++i) {
        const std::optional<std::u16string> format = FormatString(file.Strings, i);
        const std::optional<std::u16string> windows = out.Strings[i] ? std::optional(out.Strings[i]->Text)
                                                                     : std::nullopt;
        if (format == windows)
            continue;
        out.Warnings.push_back(
            {"reading-differs",
             std::string(StringDataNames[i]) + ": Windows reads "
                 + (windows ? Excerpt(*windows) + " (" + std::to_string(windows->size()) + " characters)"
                            : std::string("nothing"))
                 + ", the format "
                 + (format ? Excerpt(*format) + " (" + std::to_string(format->size()) + " characters)"
                           : std::string("nothing"))});
    }
}

// The first environment block decides, even if its texts are empty. The ANSI text is used only
// when the Unicode one is empty.
std::u16string EnvironmentTarget(const TShellLinkFile &file)
{
    for (const TExtraBlock &block : file.ExtraBlocks) {
        if (const auto *env = std::get_if<TEnvironmentBlock>(&block))
            return env->Unicode.Text.empty() ? env->Ansi.Text : env->Unicode.Text;
    }
    return {};
}

void ChooseTarget(const TShellLinkFile &file, const TWindowsReadingInput &input, TWindowsReading &out)
{
    // An environment target, when the flag says to use it, comes first: Windows makes
    // the ID list afresh from it.
    if (file.LinkFlags & LinkFlags::HasExpString) {
        out.Target = EnvironmentTarget(file);
        if (!out.Target.empty())
            out.TargetSource = "EnvironmentVariables block";
    }
    // Each later source is tried only while Target is still empty, so an environment block that is
    // flagged but missing or blank falls through to the ID list, and then to LinkInfo, where a
    // local path is preferred to a network one.
    if (out.Target.empty() && input.IDListPath && !input.IDListPath->empty()) {
        out.Target = *input.IDListPath;
        out.TargetSource = "LinkTargetIDList";
    }
    if (out.Target.empty() && file.LinkInfo) {
        out.Target = LocalPath(*file.LinkInfo);
        if (out.Target.empty())
            out.Target = NetworkPath(*file.LinkInfo);
        if (!out.Target.empty())
            out.TargetSource = "LinkInfo";
    }
    // Variable may be unset, and calling an empty std::function throws, hence the test. Without it
    // the target is copied as stored and no warning about unexpanded names is given.
    out.ExpandedTarget = input.Variable ? ExpandEnvironmentStrings(out.Target, input.Variable) : out.Target;
    if (input.Variable && out.ExpandedTarget.find(u'%') != std::u16string::npos)
        out.Warnings.push_back({"not-expanded", "the target " + Excerpt(out.ExpandedTarget)
                                                    + " holds an environment variable not known here"});
    if (input.ToLinux && !out.ExpandedTarget.empty())
        out.TargetLinuxPath = input.ToLinux(out.ExpandedTarget);
}

void ComposeCommandLine(TWindowsReading &out)
{
    // Only a space or a tab brings quotes. C:\My App\a.exe with arguments /x becomes "C:\My
    // App\a.exe" /x, and the added quotes count towards the shown limit below.
    const bool quote = out.ExpandedTarget.find_first_of(u" \t") != std::u16string::npos;
    out.CommandLine = quote ? u"\"" + out.ExpandedTarget + u"\"" : out.ExpandedTarget;
    const std::u16string arguments = out.Strings[ArgumentsIndex] ? out.Strings[ArgumentsIndex]->Text : u"";
    if (!arguments.empty())
        out.CommandLine += (out.CommandLine.empty() ? u"" : u" ") + arguments;

    // Counts the blanks before the first other character; arguments made only of blanks give their
    // whole length.
    const std::size_t leading = std::size_t(
        std::find_if(arguments.begin(), arguments.end(), [](char16_t c) { return !IsSpace(c); }) - arguments.begin());
    if (leading > 0)
        out.Warnings.push_back(
            {"leading-padding", "COMMAND_LINE_ARGUMENTS begin with " + std::to_string(leading) + " blank characters"});
    // Text past what the Properties dialog shows, other than blanks, is hidden from the user.
    if (out.CommandLine.size() > WindowsShownCommandLimit) {
        const std::u16string_view past = std::u16string_view(out.CommandLine).substr(WindowsShownCommandLimit);
        if (std::any_of(past.begin(), past.end(), [](char16_t c) { return !IsSpace(c); }))
            out.Warnings.push_back({"hidden-arguments", "the command line has " + std::to_string(out.CommandLine.size())
                                                            + " characters; the " + std::to_string(past.size())
                                                            + " past the first "
                                                            + std::to_string(WindowsShownCommandLimit)
                                                            + " are not shown by Windows: " + Excerpt(past)});
    }
}

void FindControlCharacters(TWindowsReading &out)
{
    auto check = [&](const std::string &name, std::u16string_view text) {
        const std::size_t n = std::size_t(std::count_if(text.begin(), text.end(), IsControl));
        if (n > 0)
            out.Warnings.push_back(
                {"control-characters", name + " holds " + std::to_string(n) + " control characters: " + Excerpt(text)});
    };
    for (std::size_t i = 0; i < StringDataNames.size(); ++i) {
        if (out.Strings[i])
            check(StringDataNames[i], out.Strings[i]->Text);
    }
    // The environment target is checked separately because it is not one of the five strings. The
    // stored form is examined, not the expanded one.
    if (out.TargetSource == "EnvironmentVariables block")
        check("the environment target", out.Target);
}

}  // namespace

// Scans from left to right, pairing each '%' with the next one. Inserted values are not scanned
// again, so a value that itself contains %NAME% stays as it is. The callback must be callable if
// the text holds a non-empty name between two '%'.
std::u16string
ExpandEnvironmentStrings(std::u16string_view text,
                         const std::function<std::optional<std::u16string>(std::u16string_view)> &variable)
{
    std::u16string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find(u'%', pos);
        if (open == std::u16string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        const std::optional<std::u16string> value = name.empty() ? std::nullopt : variable(name);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            // Unknown: the '%' stays, and the closing one may open the next name.
            out.append(text.substr(open, close - open));
            // Resuming at the closing '%' lets it open another name: in %A%B% with only B known,
            // "%A" is copied and then %B% is replaced. close is always past open, so the loop
            // moves forward; for "%%" the name is empty, and both signs are kept.
            pos = close;
        }
    }
    return out;
}

// All four steps run even when the strings could not be read; the command line then holds the
// target plus the arguments only if those were reached.
TWindowsReading ReadAsWindows(std::span<const std::uint8_t> data, const TShellLinkFile &file, const ICodePage &codePage,
                              const TWindowsReadingInput &input)
{
    TWindowsReading out;
    ReadStrings(data, file, codePage, out);
    ChooseTarget(file, input, out);
    ComposeCommandLine(out);
    FindControlCharacters(out);
    return out;
}

}  // namespace lnk
