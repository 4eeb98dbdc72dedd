#include "Profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>
#include <QVarLengthArray>

#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/com/Com.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileStamp.h"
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

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<QStringView> SectionOfLine(QStringView line)
{
    const QStringView t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return TrimBlanks(t.mid(1, close < 0 ? -1 : close - 1));
}

// The key of a "key=value" line, or nullopt (comments, headers, other lines).
std::optional<QStringView> KeyOfLine(QStringView line)
{
    const QStringView t = TrimBlanks(line);
    if (t.startsWith(u';') || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return TrimBlanks(line.left(eq));
}

QString ValueOfLine(const QString &line)
{
    QStringView v = TrimBlanks(QStringView(line).mid(line.indexOf(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

// The hash of a name as compared ignoring case: each code point case-folded, which is
// the comparison QStringView::compare(..., Qt::CaseInsensitive) makes, so names that
// compare equal hash equal. Seeded per process, so a file cannot be made of names
// that all collide.
std::size_t NameHash(QStringView name)
{
    QVarLengthArray<char16_t, 128> folded;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
        if (c < 0x80) {
            folded.append(char16_t(c >= u'A' && c <= u'Z' ? c + 0x20 : c));
            continue;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar::highSurrogate(f));
            folded.append(QChar::lowSurrogate(f));
        } else {
            folded.append(char16_t(f));
        }
    }
    return qHashBits(folded.data(), std::size_t(folded.size()) * sizeof(char16_t), QHashSeed::globalSeed());
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name index maps the hash of a name to one entry; a different name with the same
// hash takes the next free hash value (entries are never removed one by one, so a
// probe ends at the first free value).
using TNameIndex = QHash<std::size_t, qsizetype>;

// The entry of name (nameOf(entry) gives an entry's name), or -1.
template<class TNameOf>
qsizetype Lookup(const TNameIndex &index, QStringView name, std::size_t hash, TNameOf nameOf)
{
    for (;; ++hash) {
        const auto it = index.constFind(hash);
        if (it == index.cend())
            return -1;
        if (SameName(nameOf(*it), name))
            return *it;
    }
}

// Adds entry under name unless the name is there already; false then.
template<class TNameOf>
bool Insert(TNameIndex &index, QStringView name, qsizetype entry, TNameOf nameOf)
{
    for (std::size_t hash = NameHash(name);; ++hash) {
        const auto it = index.constFind(hash);
        if (it == index.cend()) {
            index.insert(hash, entry);
            return true;
        }
        if (SameName(nameOf(*it), name))
            return false;
    }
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
    doc.Reindex();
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
    const QStringView t = TrimBlanks(section);
    return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r') && !t.contains(QChar(0));
}

bool TProfileDocument::IsValidKeyName(const QString &key)
{
    const QStringView t = TrimBlanks(key);
    return !t.isEmpty() && !t.contains(u'=') && !t.contains(u'\n') && !t.contains(u'\r') && !t.contains(QChar(0))
           && !t.startsWith(u'[') && !t.startsWith(u';');
}

void TProfileDocument::IndexKeys(TSection &section) const
{
    section.KeyLines.clear();
    section.KeyOrder.clear();
    section.LastKey = 0;
    const auto nameAt = [&](qsizetype offset) { return *KeyOfLine(FLines[section.Header + offset]); };
    for (qsizetype i = section.Header + 1; i < section.End; ++i) {
        const auto name = KeyOfLine(FLines[i]);
        if (!name)
            continue;
        const qsizetype offset = i - section.Header;
        section.LastKey = offset;
        // The first of equally named keys counts.
        if (Insert(section.KeyLines, *name, offset, nameAt) && !name->isEmpty())
            section.KeyOrder.append(offset);
    }
}

void TProfileDocument::Reindex()
{
    FSections.clear();
    FSectionByName.clear();
    const auto nameAt = [this](qsizetype at) { return QStringView(FSections[at].Name); };
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const auto name = SectionOfLine(FLines[i]);
        if (!name)
            continue;
        if (!FSections.isEmpty())
            FSections.back().End = i;
        TSection section;
        section.Name = name->toString();
        section.Header = i;
        section.Shadowed = !Insert(FSectionByName, *name, FSections.size(), nameAt);
        FSections.append(std::move(section));
    }
    if (!FSections.isEmpty())
        FSections.back().End = FLines.size();
    for (TSection &section : FSections)
        IndexKeys(section);
}

void TProfileDocument::ShiftSectionsAfter(qsizetype section, qsizetype delta)
{
    for (qsizetype i = section + 1; i < FSections.size(); ++i) {
        FSections[i].Header += delta;
        FSections[i].End += delta;
    }
}

qsizetype TProfileDocument::FindSection(QStringView section) const
{
    const QStringView wanted = TrimBlanks(section);
    return Lookup(FSectionByName, wanted, NameHash(wanted),
                  [this](qsizetype at) { return QStringView(FSections[at].Name); });
}

qsizetype TProfileDocument::FindKey(const TSection &section, QStringView key) const
{
    const QStringView wanted = TrimBlanks(key);
    return Lookup(section.KeyLines, wanted, NameHash(wanted),
                  [&](qsizetype offset) { return *KeyOfLine(FLines[section.Header + offset]); });
}

std::optional<QString> TProfileDocument::Value(const QString &section, const QString &key) const
{
    const qsizetype at = FindSection(section);
    if (at < 0)
        return std::nullopt;
    const TSection &found = FSections[at];
    const qsizetype offset = FindKey(found, key);
    if (offset < 0)
        return std::nullopt;
    return ValueOfLine(FLines[found.Header + offset]);
}

QStringList TProfileDocument::SectionNames() const
{
    QStringList names;
    for (const TSection &section : FSections) {
        if (!section.Shadowed)
            names.append(section.Name);
    }
    return names;
}

QStringList TProfileDocument::Keys(const QString &section) const
{
    QStringList keys;
    const qsizetype at = FindSection(section);
    if (at < 0)
        return keys;
    const TSection &found = FSections[at];
    keys.reserve(found.KeyOrder.size());
    for (const qsizetype offset : found.KeyOrder)
        keys.append(KeyOfLine(FLines[found.Header + offset])->toString());
    return keys;
}

bool TProfileDocument::HasSection(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool TProfileDocument::SetValue(const QString &section, const QString &key, const QString &value)
{
    if (!IsValidSectionName(section) || !IsValidKeyName(key))
        return false;
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString keyName = TrimBlanks(key).toString();

    const qsizetype at = FindSection(section);
    if (at < 0) {
        TSection added;
        added.Name = TrimBlanks(section).toString();
        added.Header = FLines.size();
        added.End = added.Header + 2;
        added.LastKey = 1;
        added.KeyOrder.append(1);
        FLines.append(u'[' + added.Name + u']');
        FLines.append(keyName + u'=' + oneLine);
        added.KeyLines.insert(NameHash(keyName), 1);  // its only key
        Insert(FSectionByName, added.Name, FSections.size(),
               [this](qsizetype at) { return QStringView(FSections[at].Name); });
        FSections.append(std::move(added));
        return true;
    }
    TSection &found = FSections[at];
    if (const qsizetype offset = FindKey(found, keyName); offset >= 0) {
        // Keep the key as the file spells it, and the blanks around '='.
        QString &old = FLines[found.Header + offset];
        qsizetype cut = old.indexOf(u'=') + 1;
        while (cut < old.size() && (old[cut] == u' ' || old[cut] == u'\t'))
            ++cut;
        old = old.left(cut) + oneLine;
        return true;
    }
    // After the section's last key line, before the comments and blank lines that
    // end it; only lines without keys move.
    const qsizetype offset = found.LastKey + 1;
    FLines.insert(found.Header + offset, keyName + u'=' + oneLine);
    ++found.End;
    found.LastKey = offset;
    Insert(found.KeyLines, keyName, offset, [&](qsizetype other) { return *KeyOfLine(FLines[found.Header + other]); });
    found.KeyOrder.append(offset);
    ShiftSectionsAfter(at, 1);
    return true;
}

bool TProfileDocument::DeleteKey(const QString &section, const QString &key)
{
    const qsizetype at = FindSection(section);
    if (at < 0)
        return false;
    TSection &found = FSections[at];
    if (FindKey(found, key) < 0)
        return false;
    const QStringView wanted = TrimBlanks(key);
    qsizetype removed = 0;
    for (qsizetype i = found.End - 1; i > found.Header; --i) {
        const auto name = KeyOfLine(FLines[i]);
        if (name && SameName(*name, wanted)) {
            FLines.removeAt(i);
            ++removed;
        }
    }
    found.End -= removed;
    IndexKeys(found);
    ShiftSectionsAfter(at, -removed);
    return true;
}

bool TProfileDocument::EraseSection(const QString &section)
{
    if (FindSection(section) < 0)
        return false;
    const QStringView wanted = TrimBlanks(section);
    QStringList kept;
    kept.reserve(FLines.size());
    qsizetype from = 0;  // lines before the first section stay
    for (const TSection &s : std::as_const(FSections)) {
        if (!SameName(s.Name, wanted))
            continue;
        for (qsizetype i = from; i < s.Header; ++i)
            kept.append(std::move(FLines[i]));
        from = s.End;
    }
    for (qsizetype i = from; i < FLines.size(); ++i)
        kept.append(std::move(FLines[i]));
    FLines = std::move(kept);
    Reindex();
    return true;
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

// The last settings file read or written, parsed, with the status it had then;
// guarded by ProfileLock. A start-up reads many values of one file, and every call
// would otherwise decode and index the whole file again.
struct TCachedFile {
    QByteArray Path;
    struct stat Info {};
    QByteArray Bytes;
    TProfileDocument Doc;
};
std::optional<TCachedFile> Cached;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return TFileStamp::Of(a) == TFileStamp::Of(b);
}

bool Settled(const struct stat &info)
{
    return TFileStamp::Of(info).Settled();
}

void Remember(const QByteArray &path, const struct stat &info, const QByteArray &bytes, const TProfileDocument &doc)
{
    if (Settled(info))
        Cached = TCachedFile{path, info, bytes, doc};
    else
        Cached.reset();
}

// Reads the file at a Linux path into doc; false with LastError set when it exists
// but cannot be read. A missing file gives an empty document and exists = false.
bool LoadDocument(const QString &path, TProfileDocument &doc, QByteArray &bytes, struct stat &info, bool &exists)
{
    const QByteArray linuxPath = LinuxPathToBytes(path);
    if (Cached && Cached->Path == linuxPath && ::stat(linuxPath.constData(), &info) == 0
        && SameFile(info, Cached->Info)) {
        exists = true;
        doc = Cached->Doc;
        bytes = Cached->Bytes;
        return true;
    }
    const TReadResult read = ReadRegularFile(linuxPath, bytes);
    info = read.Info;
    int error = read.Error;
    switch (read.Status) {
    case TReadStatus::Ok:
        exists = true;
        doc = TProfileDocument::Parse(bytes);
        Remember(linuxPath, info, bytes, doc);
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
    // The file written is new: its status is that of the next read.
    Cached.reset();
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

void SetProfileClockForTesting(TProfileClockFn clock)
{
    const std::lock_guard guard(ProfileLock);
    StampClockForTesting = clock;
    Cached.reset();
}

}  // namespace kernel
