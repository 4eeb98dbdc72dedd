// The report view's columns: the shown folder's detail columns, or the standard
// ones, with widths counted in characters.
#include "ShellListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include "ShellFolder.h"
#include "ShellListViewModel.h"
#include "platform/framework/SysUtils.h"
#include "NamespaceHelpers.h"

namespace {

Qt::Alignment AlignmentOf(int fmt)
{
    switch (fmt) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter;
    default:
        // LVCFMT_LEFT, and any code the control does not know.
        return Qt::AlignLeft;
    }
}

// Frees a string the shell left in a record that is not used.
void DropStrRet(STRRET &str)
{
    StrRetText(nullptr, str);
}

}  // namespace

// The widths are only read while columns are being built, so new ones take effect by building all
// columns again.
void TCustomShellListView::SetColWidths(const std::vector<std::uint16_t> &Widths)
{
    FColWidths = Widths;
    BuildColumns();
}

TListColumn TCustomShellListView::Column(int Index) const
{
    if (Index < 0 || Index >= ColumnCount())
        return {};
    return FColumns[std::size_t(Index)];
}

int TCustomShellListView::CharWidth() const
{
    // One character's advance: the same width as the shaped text "X", at about half its
    // cost when it is the window's first measure.
    return QFontMetrics(font()).horizontalAdvance(QLatin1Char('X'));
}

// Position counts the columns in FColumns, not the shell's column numbers. With FColWidths {0,
// 12}, position 0 gives Fallback because 0 is no wish, position 1 gives 12 and position 2 gives
// Fallback because it lies past the end. The result is in characters; callers multiply it by
// CharWidth.
int TCustomShellListView::WantedWidth(int Position, int Fallback) const
{
    if (Position >= 0 && Position < int(FColWidths.size()) && FColWidths[std::size_t(Position)] != 0)
        return FColWidths[std::size_t(Position)];
    return Fallback;
}

// Takes the columns from the first source the folder offers: IShellFolder2, then IShellDetails,
// then the standard set. Without a shell folder the present columns stay untouched.
void TCustomShellListView::BuildColumns()
{
    if (!FRootFolder || !FRootFolder->ShellFolder())
        return;
    QStringList names;
    // Its destructor hands the finished columns to the model and header on every way out from here
    // on, so the views do not keep the old column count.
    struct TEndUpdate {
        TCustomShellListView *View;
        ~TEndUpdate() { View->ApplyColumnsToView(); }
    } endUpdate{this};
    FColumns.clear();
    UINT col = 0;
    bool found = false;
    SHELLDETAILS record;
    FRootFolder->SetViewHandle(Handle());
    if (IShellFolder2 *folder2 = FRootFolder->ShellFolder2()) {
        while (folder2->GetDetailsOf(nullptr, col, &record) == S_OK) {
            // Starts at 0 so that a column whose state cannot be read counts as off by default.
            SHCOLSTATEF state = 0;
            folder2->GetDefaultColumnState(col, &state);
            const bool onByDefault = state & SHCOLSTATE_ONBYDEFAULT;
            // Takes the columns up to the end of the first run that is on by default. States off,
            // on, on, off give columns 0, 1 and 2 and stop at 3; if none is on, all are taken.
            found = found || onByDefault;
            if (found && !onByDefault) {
                // This record never reaches AddDetailColumn, which would have released its string,
                // so it is released here.
                DropStrRet(record.str);
                break;
            }
            AddDetailColumn(record, names);
            ++col;
        }
    } else if (IShellDetails *details = FRootFolder->ShellDetails()) {
        while (details->GetDetailsOf(nullptr, col, &record) == S_OK) {
            // A repeated caption ends the list, which also stops a folder that answers every
            // column number with the same details.
            if (!AddDetailColumn(record, names))
                break;
            ++col;
        }
    } else if (FRootFolder->Properties().Contains(TShellFolderProperty::fpFileSystem)) {
        AddStandardColumns(4);
    } else {
        AddStandardColumns(1);
    }
}

// Returns false only for a caption already in Names, compared ignoring ASCII case. An empty
// caption adds nothing but returns true, so the caller moves on to the next column.
bool TCustomShellListView::AddDetailColumn(SHELLDETAILS &Record, QStringList &Names)
{
    const QString caption = StrRetText(nullptr, Record.str);
    if (caption.isEmpty())
        return true;
    for (const QString &name : Names) {
        if (SameAsciiText(name, caption))
            return false;
    }
    TListColumn column;
    column.Caption = caption;
    column.Alignment = AlignmentOf(Record.fmt);
    const int position = int(FColumns.size());
    // Skipped columns use up no position: if shell column 0 has no caption, column 1 takes the
    // first wanted width. A width of 20 characters at 7 pixels each becomes 140 pixels.
    column.Width = WantedWidth(position, Record.cxChar) * CharWidth();
    FColumns.push_back(column);
    Names.append(caption);
    return true;
}

// N takes the leading entries: 4 gives the whole table, 1 just the name. A larger N stops at the
// table's end.
void TCustomShellListView::AddStandardColumns(int N)
{
    struct TStandardColumn {
        const char16_t *Caption;
        Qt::Alignment Alignment;
        int Width;
    };
    static const TStandardColumn standard[] = {
        {u"Name", Qt::AlignLeft, 25},
        {u"Größe", Qt::AlignRight, 10},
        {u"Typ", Qt::AlignLeft, 10},
        {u"Geändert", Qt::AlignLeft, 14},
    };
    for (int i = 0; i < N && i < int(std::size(standard)); ++i)
        AddFixedColumn(QString::fromUtf16(standard[i].Caption), standard[i].Alignment,
                       WantedWidth(i, standard[i].Width));
}

void TCustomShellListView::AddFixedColumn(const QString &Caption, Qt::Alignment Alignment, int Width)
{
    FColumns.push_back({Caption, Alignment, Width * CharWidth()});
}

void TCustomShellListView::ApplyColumnsToView()
{
    const int columns = ColumnCount();
    // The model goes first, because the header has no sections to resize until the model reports
    // them. Outside the report style at least one column is kept, since the items are drawn from
    // column 0.
    FModel->SetColumnCount(FViewStyle == TViewStyle::vsReport ? columns : std::max(columns, 1));
    QHeaderView *header = FReportView->header();
    for (int i = 0; i < columns && i < header->count(); ++i)
        header->resizeSection(i, FColumns[std::size_t(i)].Width);
}
