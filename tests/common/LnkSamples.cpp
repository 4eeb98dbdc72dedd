/*
 * Loads the sample manifest into rows whose cells are looked up by column name. ReadLnkManifest
 * splits the file once, and its rows share one header list, which lives as long as any row does.
 * Problems are recorded as non-fatal test failures, so the caller carries on with an empty result.
 */
#include "tests/common/LnkSamples.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

QString TestDataLnkDir()
{
    return qEnvironmentVariable("VELTRANE_TESTDATA") + QStringLiteral("/lnk");
}

TManifestRow::TManifestRow(std::shared_ptr<const QStringList> header, QStringList cells)
    : FHeader(std::move(header)), FCells(std::move(cells))
{}

QString TManifestRow::operator[](const QString &column) const
{
    const qsizetype index = FHeader->indexOf(column);
    if (index < 0) {
        ADD_FAILURE() << "MANIFEST.tsv has no column " << column.toStdString();
        return QString();
    }
    // A row shorter than the header gives an empty string, since value() accepts an index past the
    // end.
    return FCells.value(index);
}

QString TManifestRow::Text(const QString &column) const
{
    static const QRegularExpression escape(QStringLiteral("<U\\+([0-9A-Fa-f]{4,6})>"));
    const QString cell = (*this)[column];
    QString out;
    qsizetype pos = 0;
    for (auto it = escape.globalMatch(cell); it.hasNext();) {
        const auto m = it.next();
        out += cell.mid(pos, m.capturedStart() - pos);
        const char32_t c = m.captured(1).toUInt(nullptr, 16);
        // Up to 0xFFFF the number is one UTF-16 unit, so <U+D800> yields a lone surrogate;
        // <U+1F600> becomes two units.
        out += c <= 0xFFFF ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
        pos = m.capturedEnd();
    }
    return out + cell.mid(pos);
}

QList<TManifestRow> ReadLnkManifest(const QString &dir)
{
    QFile file(dir + QStringLiteral("/MANIFEST.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no .lnk samples: cannot read " << file.fileName().toStdString()
                      << " (VELTRANE_TESTDATA names the folder that holds lnk/)";
        return {};
    }
    // Blank lines are dropped here, but the tab splits below keep empty cells, so later cells stay
    // under their columns.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QList<TManifestRow> rows;
    if (lines.isEmpty()) {
        ADD_FAILURE() << file.fileName().toStdString() << " is empty";
        return rows;
    }
    const auto header = std::make_shared<const QStringList>(lines.front().split('\t'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.append(TManifestRow(header, lines[i].split('\t')));
    if (rows.isEmpty())
        ADD_FAILURE() << file.fileName().toStdString() << " lists no samples";
    return rows;
}
