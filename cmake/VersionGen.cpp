// Build-time tool: turns a version description into a C++ source file that places a
// VS_VERSIONINFO block in the ELF section ".veltrane_version" of the executable it is
// linked into, where the version reader finds it.
//
//   veltrane_versiongen DESCRIPTION OUTPUT.cpp
//
// DESCRIPTION holds UTF-8 lines "FILE_VERSION=a.b.c.d", "PRODUCT_VERSION=a.b.c.d",
// "LANGUAGE=0x0407", "CODEPAGE=1252" and "STRING Name=Text" (in the order wanted).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

void Put16(TBytes &out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(TBytes &out, std::uint32_t v)
{
    Put16(out, std::uint16_t(v));
    Put16(out, std::uint16_t(v >> 16));
}

void Pad4(TBytes &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// UTF-8 to UTF-16; false on malformed input.
bool ToUtf16(const std::string &in, std::u16string &out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const auto b = std::uint8_t(in[i]);
        std::uint32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (i + std::size_t(extra) >= in.size() && extra > 0)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = std::uint8_t(in[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        i += std::size_t(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return true;
}

// One node: header (length, value length, type), key with its zero, padding, value,
// padding, children. The length leaves out the padding after the last child.
TBytes Node(const std::u16string &key, const TBytes &value, std::uint16_t valueLength, bool text,
            const std::vector<TBytes> &children)
{
    TBytes out;
    Put16(out, 0);
    Put16(out, valueLength);
    Put16(out, text ? 1 : 0);
    for (char16_t c : key)
        Put16(out, std::uint16_t(c));
    Put16(out, 0);
    Pad4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const TBytes &child : children) {
        Pad4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    out[0] = std::uint8_t(out.size());
    out[1] = std::uint8_t(out.size() >> 8);
    return out;
}

bool ParseVersion(const std::string &text, std::uint32_t &ms, std::uint32_t &ls)
{
    unsigned parts[4] = {0, 0, 0, 0};
    std::istringstream in(text);
    std::string part;
    int n = 0;
    while (std::getline(in, part, '.')) {
        if (n == 4 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 5
            || std::stoul(part) > 0xFFFF)
            return false;
        parts[n++] = unsigned(std::stoul(part));
    }
    if (n == 0)
        return false;
    ms = parts[0] << 16 | parts[1];
    ls = parts[2] << 16 | parts[3];
    return true;
}

std::u16string Ascii(const char *s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t(*s++));
    return out;
}

std::u16string Hex4(unsigned v)
{
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return Ascii(buf);
}

int Fail(const std::string &message)
{
    std::cerr << "veltrane_versiongen: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return Fail("usage: veltrane_versiongen DESCRIPTION OUTPUT.cpp");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return Fail(std::string("cannot read ") + argv[1]);

    std::uint32_t fileMs = 0, fileLs = 0, productMs = 0, productLs = 0;
    bool haveProduct = false;
    unsigned language = 0x0407, codePage = 1252;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            return Fail("line without '=': " + line);
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "FILE_VERSION") {
            if (!ParseVersion(value, fileMs, fileLs))
                return Fail("bad FILE_VERSION " + value);
        } else if (name == "PRODUCT_VERSION") {
            if (!ParseVersion(value, productMs, productLs))
                return Fail("bad PRODUCT_VERSION " + value);
            haveProduct = true;
        } else if (name == "LANGUAGE") {
            language = unsigned(std::stoul(value, nullptr, 0));
        } else if (name == "CODEPAGE") {
            codePage = unsigned(std::stoul(value, nullptr, 0));
        } else if (name.rfind("STRING ", 0) == 0) {
            std::u16string key, text;
            if (!ToUtf16(name.substr(7), key) || !ToUtf16(value, text) || key.empty())
                return Fail("bad string line: " + line);
            strings.emplace_back(key, text);
        } else {
            return Fail("unknown line: " + line);
        }
    }
    if (!haveProduct) {
        productMs = fileMs;
        productLs = fileLs;
    }
    if (language > 0xFFFF || codePage > 0xFFFF)
        return Fail("LANGUAGE and CODEPAGE must fit in 16 bits");

    TBytes fixed;
    for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, fileMs, fileLs, productMs, productLs,
                            0x3Fu,        // flags mask
                            0u,           // flags
                            0x00040004u,  // VOS_NT_WINDOWS32
                            1u,           // VFT_APP
                            0u, 0u, 0u})
        Put32(fixed, v);

    std::vector<TBytes> stringNodes;
    for (const auto &[key, text] : strings) {
        TBytes value;
        for (char16_t c : text)
            Put16(value, std::uint16_t(c));
        Put16(value, 0);
        stringNodes.push_back(Node(key, value, std::uint16_t(text.size() + 1), true, {}));
    }
    const TBytes table = Node(Hex4(language) + Hex4(codePage), {}, 0, true, stringNodes);
    const TBytes stringInfo = Node(Ascii("StringFileInfo"), {}, 0, true, {table});
    TBytes translation;
    Put16(translation, std::uint16_t(language));
    Put16(translation, std::uint16_t(codePage));
    const TBytes var = Node(Ascii("Translation"), translation, 4, false, {});
    const TBytes varInfo = Node(Ascii("VarFileInfo"), {}, 0, true, {var});
    const TBytes root = Node(Ascii("VS_VERSION_INFO"), fixed, std::uint16_t(fixed.size()), false,
                             {stringInfo, varInfo});
    if (root.size() > 0xFFFF)
        return Fail("version block larger than 64 KiB");

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated by veltrane_versiongen from " << argv[1] << "; do not edit.\n"
        << "// The linker keeps the section (used, retain) although nothing refers to it.\n"
        << "extern const unsigned char VeltraneVersionResource[" << root.size() << "];\n"
        << "const unsigned char VeltraneVersionResource[" << root.size() << "]\n"
        << "    __attribute__((section(\".veltrane_version\"), used, retain, aligned(4))) = {";
    for (std::size_t i = 0; i < root.size(); ++i)
        out << (i % 16 ? " " : "\n    ") << unsigned(root[i]) << ',';
    out << "\n};\n";
    return out ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
