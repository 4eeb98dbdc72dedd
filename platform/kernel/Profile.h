#pragma once
// The private-profile (INI file) engine. Settings files are rewritten whole on every
// change, through a temporary file renamed over the old one, so a crash never leaves
// a torn file. Every call sees the file as it is on disk: the last file read is kept
// parsed only while its inode, size and times are unchanged, and only once it is
// more than two seconds old (a younger file could change and keep its times). All
// functions take Windows paths and may be called from any thread.
//
// Encodings: UTF-8 (with or without BOM), UTF-16 LE/BE with BOM, and anything that is
// not valid UTF-8 is read as Windows-1252. A rewrite keeps the file's encoding; a
// Windows-1252 file stays so while every character fits and the result cannot be
// mistaken for UTF-8 on the next read, otherwise it becomes UTF-8 (without BOM).
// New files are UTF-8 without BOM with CR LF line ends; an existing file keeps the
// line end of its first line.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kernel {

enum class TProfileEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1252 };

// One INI file in memory: its lines as written, so that a change touches only the
// line it concerns. Section and key names are compared ignoring case and blanks
// around them; the first of several equally named sections or keys counts.
class TProfileDocument {
public:
    TProfileDocument() = default;
    // Decodes any bytes (never fails: undecodable input reads as Windows-1252).
    static TProfileDocument Parse(QByteArrayView bytes);
    // The document in its encoding; one line end after every line.
    QByteArray Serialize() const;

    TProfileEncoding Encoding() const { return FEncoding; }

    // Value of key in section: blanks around it removed, then one pair of matching
    // quotes ('…' or "…"); nullopt when the section or key is missing.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    // Section names, resp. key names of a section, as written, in file order, each once.
    QStringList SectionNames() const;
    QStringList Keys(const QString &section) const;
    bool HasSection(const QString &section) const;

    // Sets key=value, replacing the key's line in place, or appending the key to its
    // section, or the section to the file. CR and LF in the value become blanks.
    // False (document unchanged) when section or key cannot be one INI line.
    bool SetValue(const QString &section, const QString &key, const QString &value);
    // Removes the key's line; false when nothing was removed.
    bool DeleteKey(const QString &section, const QString &key);
    // Removes every section of that name with all its lines; false when none existed.
    bool EraseSection(const QString &section);

    // Whether a name can be written as a section header, resp. as a key.
    static bool IsValidSectionName(const QString &section);
    static bool IsValidKeyName(const QString &key);

private:
    // One "[name]" line and the lines up to the next one. Key lines are kept as
    // offsets from the header, so inserting or removing lines in one section leaves
    // the key offsets of every other section as they are.
    struct TSection {
        QString Name;                            // as written, blanks removed
        qsizetype Header = 0;                    // index of the "[name]" line
        qsizetype End = 0;                       // one past its last line
        qsizetype LastKey = 0;                   // offset of its last key line (0: none)
        bool Shadowed = false;                   // an earlier section has the same name
        QHash<std::size_t, qsizetype> KeyLines;  // name hash -> offset of each distinct key's first line
        QList<qsizetype> KeyOrder;               // the same offsets in file order, unnamed keys left out
    };
    void Reindex();
    void IndexKeys(TSection &section) const;
    // Moves the sections after the given one by delta lines.
    void ShiftSectionsAfter(qsizetype section, qsizetype delta);
    // Index of the first section of that name, or -1.
    qsizetype FindSection(QStringView section) const;
    // Offset of the first line of that key in the section, or -1.
    qsizetype FindKey(const TSection &section, QStringView key) const;

    QStringList FLines;
    QString FLineEnd = QStringLiteral("\r\n");
    TProfileEncoding FEncoding = TProfileEncoding::Utf8;
    // The index of FLines, kept up to date by every change.
    QList<TSection> FSections;                     // in file order
    QHash<std::size_t, qsizetype> FSectionByName;  // name hash -> first section of each name
};

// Writes one value. section+key+value: set the key; value null: delete the key; key
// null: erase the section; all null: flush (nothing is cached, returns true). Creates
// the file and the section when missing. False with LastError set when the name cannot
// be written (ERROR_INVALID_NAME), the folder is missing (ERROR_PATH_NOT_FOUND) or the
// file cannot be read or replaced (ERROR_ACCESS_DENIED); the old file is then intact.
bool WritePrivateProfileStringW(const QString *section, const QString *key, const QString *value,
                                const QString &fileName);

// The value of key in section (see TProfileDocument::Value), or defaultValue when the
// file, section or key is missing. A null key gives the section's key names and a null
// section the section names, each followed by a NUL character (prefer the list
// functions below).
QString GetPrivateProfileStringW(const QString *section, const QString *key, const QString &defaultValue,
                                 const QString &fileName);

// Key names of a section, resp. the section names of a file; empty when missing.
QStringList GetPrivateProfileSectionKeys(const QString &section, const QString &fileName);
QStringList GetPrivateProfileSectionNames(const QString &fileName);

// Test hook: the rename() that replaces the old file (nullptr restores the real one).
using TProfileRenameFn = int (*)(const char *from, const char *to);
void SetProfileRenameForTesting(TProfileRenameFn rename);
// Test hook: the clock (seconds since 1970) that tells how old a file is, for every
// kept file of the kernel (FileStamp.h; nullptr restores the real one); drops the kept
// settings file.
using TProfileClockFn = std::int64_t (*)();
void SetProfileClockForTesting(TProfileClockFn clock);

}  // namespace kernel
