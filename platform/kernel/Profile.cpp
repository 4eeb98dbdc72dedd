#include "Profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/com/Com.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileWrite.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

namespace kernel {

namespace {

// ---- text encodings ------------------------------------------------------------

std::span<const std::uint8_t> Span(QByteArrayView bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size())};
}

QByteArray ToByteArray(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QString Decode1252(QByteArrayView bytes)
{
    return QString::fromStdU16String(byteio::Windows1252().Decode(Span(bytes)));
}

// Windows-1252 bytes of text, or nullopt when a character does not fit.
std::optional<QByteArray> Encode1252(const QString &text)
{
    const auto bytes = byteio::Windows1252().Encode(text.toStdU16String());
    if (!bytes)
        return std::nullopt;
    return ToByteArray(*bytes);
}

bool IsValidUtf8(QByteArrayView bytes)
{
    return byteio::IsValidUtf8(std::string_view(bytes.data(), std::size_t(bytes.size())));
}

bool HasNonAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (static_cast<std::uint8_t>(c) >= 0x80)
            return true;
    }
    return false;
}

// UTF-8 that keeps a leading U+FEFF as text (QString::fromUtf8 would drop it).
QString DecodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

byteio::TByteOrder Order(bool bigEndian)
{
    return bigEndian ? byteio::TByteOrder::BigEndian : byteio::TByteOrder::LittleEndian;
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // Not QString::fromStdU16String: it would take a leading U+FEFF of the text for a
    // second byte-order mark and drop it, one character lost at every save.
    const std::u16string units = byteio::DecodeUtf16(Span(bytes), Order(bigEndian));
    QString out(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    if (bytes.size() % 2)
        out += QChar(QChar::ReplacementCharacter);  // a torn last unit
    return out;
}

// With its byte-order mark.
QByteArray EncodeUtf16(const QString &text, bool bigEndian)
{
    return ToByteArray(byteio::EncodeUtf16(u"\uFEFF" + text.toStdU16String(), Order(bigEndian)));
}

// ---- lines ---------------------------------------------------------------------

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<QString> SectionOfLine(const QString &line)
{
    const QString t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return TrimBlanks(QStringView(t).mid(1, close < 0 ? -1 : close - 1));
}

// The key of a "key=value" line, or nullopt (comments, headers, other lines).
std::optional<QString> KeyOfLine(const QString &line)
{
    const QString t = TrimBlanks(line);
    if (t.startsWith(u';') || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return TrimBlanks(QStringView(line).left(eq));
}

QString ValueOfLine(const QString &line)
{
    QString v = TrimBlanks(QStringView(line).mid(line.indexOf(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- TProfileDocument ----------------------------------------------------------

TProfileDocument TProfileDocument::Parse(QByteArrayView bytes)
{
    TProfileDocument doc;
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        doc.FEncoding = TProfileEncoding::Utf16Le;
        text = DecodeUtf16(bytes.sliced(2), false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.FEncoding = TProfileEncoding::Utf16Be;
        text = DecodeUtf16(bytes.sliced(2), true);
    } else if (bytes.startsWith("\xEF\xBB\xBF") && IsValidUtf8(bytes.sliced(3))) {
        doc.FEncoding = TProfileEncoding::Utf8Bom;
        text = DecodeUtf8(bytes.sliced(3));
    } else if (IsValidUtf8(bytes)) {
        doc.FEncoding = TProfileEncoding::Utf8;
        text = DecodeUtf8(bytes);
    } else {
        doc.FEncoding = TProfileEncoding::Windows1252;
        text = Decode1252(bytes);
    }

    const qsizetype firstLf = text.indexOf(u'\n');
    if (firstLf >= 0)
        doc.FLineEnd = firstLf > 0 && text[firstLf - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    doc.FLines = text.split(u'\n');
    if (!doc.FLines.isEmpty() && doc.FLines.back().isEmpty())
        doc.FLines.removeLast();  // the line end of the last line
    // Only a file whose line end is CR LF loses the CR; in a LF file a CR stays part of
    // its line (reading treats it as a blank), so that rewriting keeps it.
    if (doc.FLineEnd.size() == 2) {
        for (QString &line : doc.FLines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
    }
    return doc;
}

QByteArray TProfileDocument::Serialize() const
{
    QString text;
    for (const QString &line : FLines)
        text += line + FLineEnd;
    switch (FEncoding) {
    case TProfileEncoding::Utf16Le:
        return EncodeUtf16(text, false);
    case TProfileEncoding::Utf16Be:
        return EncodeUtf16(text, true);
    case TProfileEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case TProfileEncoding::Windows1252:
        // Keep the code page unless a character does not fit, or the bytes would read
        // back as UTF-8 and so change every non-ASCII character of the file.
        if (const auto bytes = Encode1252(text); bytes && (!HasNonAscii(*bytes) || !IsValidUtf8(*bytes)))
            return *bytes;
        return text.toUtf8();
    case TProfileEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool TProfileDocument::IsValidSectionName(const QString &section)
{
    const QString t = TrimBlanks(section);
    return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r') && !t.contains(QChar(0));
}

bool TProfileDocument::IsValidKeyName(const QString &key)
{
    const QString t = TrimBlanks(key);
    return !t.isEmpty() && !t.contains(u'=') && !t.contains(u'\n') && !t.contains(u'\r') && !t.contains(QChar(0))
           && !t.startsWith(u'[') && !t.startsWith(u';');
}

std::optional<TProfileDocument::TRange> TProfileDocument::FindSection(const QString &section) const
{
    const QString wanted = TrimBlanks(section);
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const auto name = SectionOfLine(FLines[i]);
        if (!name || !SameName(*name, wanted))
            continue;
        TRange range{i, i + 1};
        while (range.End < FLines.size() && !SectionOfLine(FLines[range.End]))
            ++range.End;
        return range;
    }
    return std::nullopt;
}

qsizetype TProfileDocument::FindKey(const TRange &range, const QString &key) const
{
    const QString wanted = TrimBlanks(key);
    for (qsizetype i = range.Header + 1; i < range.End; ++i) {
        const auto name = KeyOfLine(FLines[i]);
        if (name && SameName(*name, wanted))
            return i;
    }
    return -1;
}

std::optional<QString> TProfileDocument::Value(const QString &section, const QString &key) const
{
    const auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    const qsizetype line = FindKey(*range, key);
    if (line < 0)
        return std::nullopt;
    return ValueOfLine(FLines[line]);
}

QStringList TProfileDocument::SectionNames() const
{
    QStringList names;
    for (const QString &line : FLines) {
        const auto name = SectionOfLine(line);
        if (name && !names.contains(*name, Qt::CaseInsensitive))
            names.append(*name);
    }
    return names;
}

QStringList TProfileDocument::Keys(const QString &section) const
{
    QStringList keys;
    const auto range = FindSection(section);
    if (!range)
        return keys;
    for (qsizetype i = range->Header + 1; i < range->End; ++i) {
        const auto name = KeyOfLine(FLines[i]);
        if (name && !name->isEmpty() && !keys.contains(*name, Qt::CaseInsensitive))
            keys.append(*name);
    }
    return keys;
}

bool TProfileDocument::HasSection(const QString &section) const
{
    return FindSection(section).has_value();
}

bool TProfileDocument::SetValue(const QString &section, const QString &key, const QString &value)
{
    if (!IsValidSectionName(section) || !IsValidKeyName(key))
        return false;
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');

    const auto range = FindSection(section);
    if (!range) {
        FLines.append(u'[' + TrimBlanks(section) + u']');
        FLines.append(TrimBlanks(key) + u'=' + oneLine);
        return true;
    }
    if (const qsizetype at = FindKey(*range, key); at >= 0) {
        // Keep the key as the file spells it, and the blanks around '='.
        const QString &old = FLines[at];
        qsizetype cut = old.indexOf(u'=') + 1;
        while (cut < old.size() && (old[cut] == u' ' || old[cut] == u'\t'))
            ++cut;
        FLines[at] = old.left(cut) + oneLine;
        return true;
    }
    qsizetype insertAt = range->Header + 1;
    for (qsizetype i = range->Header + 1; i < range->End; ++i) {
        if (KeyOfLine(FLines[i]))
            insertAt = i + 1;
    }
    FLines.insert(insertAt, TrimBlanks(key) + u'=' + oneLine);
    return true;
}

bool TProfileDocument::DeleteKey(const QString &section, const QString &key)
{
    const auto range = FindSection(section);
    if (!range)
        return false;
    bool removed = false;
    const QString wanted = TrimBlanks(key);
    for (qsizetype i = range->End - 1; i > range->Header; --i) {
        const auto name = KeyOfLine(FLines[i]);
        if (name && SameName(*name, wanted)) {
            FLines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

bool TProfileDocument::EraseSection(const QString &section)
{
    bool removed = false;
    while (const auto range = FindSection(section)) {
        FLines.remove(range->Header, range->End - range->Header);
        removed = true;
    }
    return removed;
}

// ---- files ---------------------------------------------------------------------

namespace {

std::mutex ProfileLock;  // serialises every read and read-modify-write of a settings file

std::uint32_t Win32FromErrno(int error)
{
    if (error == ENAMETOOLONG)
        return ERROR_FILENAME_EXCED_RANGE;
    if (error == ENOSPC || error == EDQUOT)
        return ERROR_DISK_FULL;
    return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
}

bool IsAbsoluteWindowsPath(const QString &path)
{
    return (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) || path.startsWith(u"\\\\");
}

// The Linux path of a settings file name; a relative name is relative to the current
// directory, a name that starts with one backslash to the current drive.
std::optional<QString> ProfileLinuxPath(const QString &fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    if (IsAbsoluteWindowsPath(fileName))
        return WindowsToLinux(fileName);
    const QString current = GetCurrentDirectoryW();
    if (current.isEmpty()) {
        if (fileName.startsWith(u'\\') || fileName.startsWith(u'/'))
            return std::nullopt;  // a drive-relative name without a current drive
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return std::nullopt;
        return LinuxPathFromBytes(QByteArray(cwd)) + u'/' + QString(fileName).replace(u'\\', u'/');
    }
    if (fileName.startsWith(u'\\') || fileName.startsWith(u'/'))
        return WindowsToLinux(current.left(2) + fileName);
    return WindowsToLinux(current + (current.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + fileName);
}

// Writes bytes as the file's new content, keeping what the user set on it; false
// with LastError set on failure, with the old file whole.
bool ReplaceFile(const QString &path, const QByteArray &bytes)
{
    const int error = ReplaceFileContents(LinuxPathToBytes(path), bytes);
    if (error)
        SetLastError(Win32FromErrno(error));
    return error == 0;
}

// Reads the file at a Linux path into doc; false with LastError set when it exists
// but cannot be read. A missing file gives an empty document and exists = false.
bool LoadDocument(const QString &path, TProfileDocument &doc, QByteArray &bytes, struct stat &info, bool &exists)
{
    const TReadResult read = ReadRegularFile(LinuxPathToBytes(path), bytes);
    info = read.Info;
    int error = read.Error;
    switch (read.Status) {
    case TReadStatus::Ok:
        exists = true;
        doc = TProfileDocument::Parse(bytes);
        return true;
    case TReadStatus::Missing:
        exists = false;
        doc = TProfileDocument();
        return true;
    case TReadStatus::NotRegular:
        error = S_ISDIR(read.Info.st_mode) ? EISDIR : EACCES;  // never a FIFO or device
        break;
    case TReadStatus::TooLarge:
        error = EFBIG;
        break;
    case TReadStatus::Failed:
        break;
    }
    SetLastError(Win32FromErrno(error));
    return false;
}

}  // namespace

bool WritePrivateProfileStringW(const QString *section, const QString *key, const QString *value,
                                const QString &fileName)
{
    if (!section) {
        if (key || value) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        return true;  // flush: every write already went to disk
    }
    if (!TProfileDocument::IsValidSectionName(*section) || (key && !TProfileDocument::IsValidKeyName(*key))) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const auto linuxPath = ProfileLinuxPath(fileName);
    if (!linuxPath) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }

    const std::lock_guard guard(ProfileLock);
    // A link, even a dangling one, is written through to the file it names.
    const QString &path = *linuxPath;

    TProfileDocument doc;
    QByteArray oldBytes;
    struct stat oldInfo {};
    bool exists = false;
    if (!LoadDocument(path, doc, oldBytes, oldInfo, exists))
        return false;
    struct stat folderInfo {};
    const QByteArray folder = LinuxPathToBytes(path.left(path.lastIndexOf(u'/') + 1));
    if (!exists && (::stat(folder.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }

    bool changed;
    if (!key)
        changed = doc.EraseSection(*section);
    else if (!value)
        changed = doc.DeleteKey(*section, *key);
    else
        changed = doc.SetValue(*section, *key, *value);
    if (!changed)
        return true;  // nothing to remove: the file stays as it is
    const QByteArray bytes = doc.Serialize();
    if (exists && bytes == oldBytes)
        return true;
    return ReplaceFile(path, bytes);
}

namespace {

// The document of a settings file; empty when it is missing or unreadable.
TProfileDocument ReadDocument(const QString &fileName)
{
    TProfileDocument doc;
    const auto path = ProfileLinuxPath(fileName);
    if (!path)
        return doc;
    const std::lock_guard guard(ProfileLock);
    QByteArray bytes;
    struct stat info {};
    bool exists = false;
    LoadDocument(*path, doc, bytes, info, exists);
    return doc;
}

QString NulTerminatedList(const QStringList &names)
{
    QString out;
    for (const QString &name : names)
        out += name + QChar(0);
    return out;
}

}  // namespace

QString GetPrivateProfileStringW(const QString *section, const QString *key, const QString &defaultValue,
                                 const QString &fileName)
{
    const TProfileDocument doc = ReadDocument(fileName);
    if (!section)
        return NulTerminatedList(doc.SectionNames());
    if (!key)
        return NulTerminatedList(doc.Keys(*section));
    return doc.Value(*section, *key).value_or(defaultValue);
}

QStringList GetPrivateProfileSectionKeys(const QString &section, const QString &fileName)
{
    return ReadDocument(fileName).Keys(section);
}

QStringList GetPrivateProfileSectionNames(const QString &fileName)
{
    return ReadDocument(fileName).SectionNames();
}

void SetProfileRenameForTesting(TProfileRenameFn rename)
{
    const std::lock_guard guard(ProfileLock);
    SetReplaceRenameForTesting(rename);
}

}  // namespace kernel
