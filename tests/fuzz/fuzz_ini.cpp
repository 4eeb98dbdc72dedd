// Arbitrary bytes as a settings file: parsing never fails or crashes, what the
// document lists reads back, serializing is stable, and a value written reads back
// (by the reading rules) without changing any other key.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "platform/kernel/Profile.h"

using kernel::TProfileDocument;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What reading gives for a written value: line breaks as blanks, blanks around it
// removed, then one pair of matching quotes.
QString AsRead(QString value)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
    qsizetype b = 0, e = value.size();
    while (b < e && blank(value[b]))
        ++b;
    while (e > b && blank(value[e - 1]))
        --e;
    value = value.mid(b, e - b);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

struct TEntry {
    QString Section, Key, Value;
    bool operator==(const TEntry &) const = default;
};

QList<TEntry> Entries(const TProfileDocument &doc)
{
    QList<TEntry> entries;
    for (const QString &section : doc.SectionNames()) {
        for (const QString &key : doc.Keys(section)) {
            const auto value = doc.Value(section, key);
            Check(value.has_value());
            entries.append({section, key, *value});
        }
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const TProfileDocument doc = TProfileDocument::Parse(bytes);
    const QList<TEntry> before = Entries(doc);

    const QByteArray out = doc.Serialize();
    const TProfileDocument again = TProfileDocument::Parse(out);
    Check(again.Serialize() == out);
    const QList<TEntry> reread = Entries(again);
    Check(reread.size() == before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        Check(reread[i].Section == before[i].Section && reread[i].Key == before[i].Key
              && reread[i].Value == before[i].Value);

    // Write into an existing key when there is one (in-place path), else a new one;
    // the value comes from the input's last bytes.
    QString section = "Fuzz", key = "Value";
    if (!before.isEmpty() && TProfileDocument::IsValidSectionName(before[0].Section)
        && TProfileDocument::IsValidKeyName(before[0].Key)) {
        section = before[0].Section;
        key = before[0].Key;
    }
    const QString value = QString::fromUtf8(bytes.last(std::min<qsizetype>(bytes.size(), 24)));
    TProfileDocument changed = doc;
    Check(changed.SetValue(section, key, value));
    const TProfileDocument written = TProfileDocument::Parse(changed.Serialize());
    Check(written.Value(section, key) == AsRead(value));
    Check(Entries(changed) == Entries(written));  // a changed document answers as its bytes do
    for (const TEntry &e : before) {
        if (e.Section.compare(section, Qt::CaseInsensitive) == 0 && e.Key.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        Check(written.Value(e.Section, e.Key) == e.Value);
    }

    // Removing a key, then a section, moves the lines after them.
    if (before.size() >= 2) {
        Check(changed.DeleteKey(before[1].Section, before[1].Key));
        Check(Entries(changed) == Entries(TProfileDocument::Parse(changed.Serialize())));
        Check(changed.EraseSection(before[1].Section));
        Check(Entries(changed) == Entries(TProfileDocument::Parse(changed.Serialize())));
    }
    return 0;
}
