/*
 * Keeps the history entries newest first and rebuilds the mirrors from them after an edit.
 * AddEntry and RemString strip the history part off the menu, change the entries, then build the
 * menu and the outside list anew. The menu is stripped before the entries change because the
 * checked entry is found by its position. Counts taken when a menu or list is attached separate
 * the owner's items and lines from the history's. A click finds its way back through the
 * hexadecimal number in the item's caption.
 */
#include "HListBox.h"

#include "platform/framework/IniFiles.h"

namespace {

const QString KKeyPrefix = QStringLiteral("History");
const QString KBlank = QStringLiteral(" ");
// A value of blanks only reads back empty, so a lone blank is stored as this.
const QString KBlankMark = QStringLiteral("?");
// The group of the history's radio items.
constexpr int KGroupIndex = 99;

// Sub-items are not copied.
void CopyMenuItem(const TMenuItem &source, TMenuItem &dest)
{
    // Set first, so that the values copied below override whatever attaching the action changes.
    dest.SetAction(source.Action());
    dest.SetCaption(source.Caption());
    dest.SetShortCut(source.ShortCut());
    dest.SetChecked(source.Checked());
    dest.SetEnabled(source.Enabled());
    dest.SetVisible(source.Visible());
    dest.SetOnClick(source.OnClick());
    dest.SetHelpContext(source.HelpContext());
    dest.SetHint(source.Hint());
    dest.SetRadioItem(source.RadioItem());
}

}  // namespace

THistoryList::THistoryList() : FSelf(std::make_shared<THistoryList *>(this))
{
    // IndexOf follows this setting, so "Readme" and "README" count as one entry. Sorting stays off
    // because the position of an entry is its age.
    SetCaseSensitive(false);
    SetSorted(false);
}

THistoryList::~THistoryList() = default;

void THistoryList::SetMaxLen(int v)
{
    if (v < 1 || v > 100)
        return;
    FMaxLen = v;
    while (Count() > FMaxLen)
        Delete(Count() - 1);
}

void THistoryList::SetMenu(TMenuItem *value)
{
    // Must run while MenuSizeBefore and SeparatorCount still describe the old menu; the checked
    // entry's text is kept for the new one.
    if (FMenu)
        DeleteMenuItems();
    FMenu = value;
    SeparatorCount = 0;
    // Whatever the owner appends to the menu after this point counts as history and is deleted at
    // the next rebuild.
    MenuSizeBefore = value ? value->Count() : 0;
    BuildMenuItems();
}

void THistoryList::SetStrList(TStrings *value)
{
    if (FList)
        DeleteListItems();
    FList = value;
    ListSizeBefore = value ? value->Count() : 0;
    FillStrList();
}

void THistoryList::AddString(const QString &s)
{
    AddEntry(s, nullptr);
}

void THistoryList::AddStringObject(const QString &s, void *object)
{
    AddEntry(s, object);
}

void THistoryList::AddEntry(const QString &s, void *object)
{
    if (s.isEmpty())
        return;
    const int i = IndexOf(s);
    DeleteMenuItems();
    // Replaces the text DeleteMenuItems has just remembered, so that a radio menu shows the new
    // entry checked.
    FCheckedItem = s;
    if (i != -1)
        Delete(i);
    InsertObject(0, s, object);
    if (Count() > FMaxLen)
        Delete(Count() - 1);
    BuildMenuItems();
    DeleteListItems();
    FillStrList();
}

void THistoryList::RemString(const QString &s)
{
    const int i = IndexOf(s);
    // Unlike in AddEntry, the remembered check mark is kept and goes back to the same text after
    // the rebuild.
    DeleteMenuItems();
    if (i != -1)
        Delete(i);
    BuildMenuItems();
    DeleteListItems();
    FillStrList();
}

void THistoryList::ClearAll()
{
    DeleteMenuItems();
    DeleteListItems();
    Clear();
}

bool THistoryList::SelectMenuItem(const QString &s)
{
    const int i = IndexOf(s);
    if (i >= 0 && FMenu) {
        // The menu lags behind after LoadFromIni, AssignList or MaxLen: no item, no mark.
        const int position = i + MenuSizeBefore + SeparatorCount;
        if (position < FMenu->Count())
            FMenu->Items(position)->SetChecked(true);
    }
    return i >= 0;
}

void THistoryList::SaveToIni(const QString &iniName, const QString &iniSection, bool erase)
{
    TIniFile ini(iniName);
    // Without erasing, a shorter history leaves old keys behind: three entries saved over five
    // keep History3 and History4, which a later load would read again.
    if (erase)
        ini.EraseSection(iniSection);
    for (int i = 0; i < Count(); ++i) {
        const QString entry = Strings(i);
        ini.WriteString(iniSection, KKeyPrefix + QString::number(i), entry == KBlank ? KBlankMark : entry);
    }
}

void THistoryList::LoadFromIni(const QString &iniName, const QString &iniSection)
{
    const TIniFile ini(iniName);
    const TStringsUpdate update(*this);
    Clear();
    for (int i = 0; i < FMaxLen; ++i) {
        QString value = ini.ReadString(iniSection, KKeyPrefix + QString::number(i), QString());
        if (value == KBlankMark)
            value = KBlank;
        // Gaps close up: with History0 and History2 present, the latter becomes entry 1.
        if (!value.isEmpty())
            Add(value);
    }
}

void THistoryList::AssignList(const TStrings &list)
{
    // Copied first: list may be this one.
    const QStringList lines = list.ToStringList();
    const TStringsUpdate update(*this);
    Clear();
    for (int i = 0; i < lines.size() && i < FMaxLen; ++i)
        Add(lines[i]);
}

void THistoryList::MenuItemClick(TMenuItem *Sender)
{
    Sender->SetChecked(true);
    // The caption begins with '&', the entry's number in hexadecimal and a blank.
    const QString caption = Sender->Caption();
    // "&A notes" has its blank at 2, giving "A", so n is 10 and the entry's index 9.
    const qsizetype blank = caption.indexOf(' ');
    const QString digits = blank > 1 ? caption.mid(1, blank - 1) : QString();
    const int n = StrToInt(QLatin1Char('$') + digits);
    // Sender may be gone once a handler has run (it may rebuild the menu).
    if (FOnAutoItemClick) {
        if (n > 0) {
            // The copy keeps the function alive even if the handler replaces itself or destroys
            // the list.
            const TListMenuEvent handler = FOnAutoItemClick;
            handler(FMenu, Strings(n - 1));
        }
    } else if (FOnAutoItemClickIndex && n > 0) {
        const TListMenuEventIndex handler = FOnAutoItemClickIndex;
        handler(FMenu, n - 1);
    }
}

void THistoryList::DeleteMenuItems()
{
    FCheckedItem.clear();
    if (!FMenu)
        return;
    // Runs from the bottom up and ends because a deleted item leaves its parent.
    while (FMenu->Count() > MenuSizeBefore) {
        const int count = FMenu->Count();
        TMenuItem *last = FMenu->Items(count - 1);
        if (last->Checked()) {
            // Out of range when the entries changed since the menu was built.
            const int entry = count - 1 - MenuSizeBefore - SeparatorCount;
            FCheckedItem = entry >= 0 && entry < Count() ? Strings(entry) : QString();
        }
        delete last;
    }
}

void THistoryList::BuildMenuItems()
{
    if (!FMenu)
        return;
    if (MenuSizeBefore > 0) {
        auto *separator = new TMenuItem(FMenu);
        separator->SetCaption(QStringLiteral("-"));
        FMenu->Add(separator);
        SeparatorCount = 1;
    }
    const std::weak_ptr<THistoryList *> self = FSelf;
    // Holds a weak reference, so a click after the list is gone does nothing.
    const TMenuItem::TClickEvent click = [self](TMenuItem *sender) {
        if (const auto list = self.lock())
            (*list)->MenuItemClick(sender);
    };
    for (int i = 0; i < Count(); ++i) {
        const QString entry = Strings(i);
        auto *item = new TMenuItem(FMenu);
        item->SetCaption(QLatin1Char('&') + QString::number(i + 1, 16).toUpper() + QLatin1Char(' ') + entry);
        item->SetShortCut(QKeySequence());
        item->SetEnabled(true);
        // Compares exactly, including letter case, unlike IndexOf.
        item->SetChecked(FRadioMenu && entry == FCheckedItem);
        item->SetOnClick(click);
        item->SetHelpContext(0);
        item->SetName(QString());
        item->SetRadioItem(FRadioMenu);
        item->SetGroupIndex(KGroupIndex);
        FMenu->Add(item);
    }
    // If both were the same menu, the Clear below would remove the items just built.
    if (!FMenu2 || FMenu2 == FMenu)
        return;
    FMenu2->Clear();
    if (!FMenu)  // it was below the second menu
        return;
    for (int i = 0; i < FMenu->Count(); ++i) {
        auto *copy = new TMenuItem(FMenu2);
        CopyMenuItem(*FMenu->Items(i), *copy);
        FMenu2->Add(copy);
    }
}

void THistoryList::DeleteListItems()
{
    if (!FList)
        return;
    // Lines are recognised by position alone, so the owner's own must stay ahead of the history's.
    while (FList->Count() > ListSizeBefore)
        FList->Delete(FList->Count() - 1);
}

void THistoryList::FillStrList()
{
    if (!FList)
        return;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        FList->Add(Strings(i));
}
