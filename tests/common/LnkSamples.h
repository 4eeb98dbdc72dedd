#pragma once
// The real Windows .lnk samples (tests/data/lnk) and their MANIFEST.tsv: one row per
// file, tab-separated, one header line naming the columns.

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

// The samples' folder: $VELTRANE_TESTDATA/lnk (CTest points it at tests/data).
QString TestDataLnkDir();

class TManifestRow {
public:
    TManifestRow(std::shared_ptr<const QStringList> header, QStringList cells);
    // The cell as written; empty when the field is absent. A column the manifest does
    // not have fails the test (a misspelt name must not pass as "absent").
    QString operator[](const QString &column) const;
    // The cell with the manifest's escapes "<U+XXXX>" (control characters, lone
    // surrogates) turned back into the character or code unit.
    QString Text(const QString &column) const;

private:
    std::shared_ptr<const QStringList> FHeader;
    QStringList FCells;
};

// Every row of dir/MANIFEST.tsv; a missing or empty manifest fails the test and gives
// no rows.
QList<TManifestRow> ReadLnkManifest(const QString &dir = TestDataLnkDir());
