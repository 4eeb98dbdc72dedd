#pragma once
// History lists: THistoryList, a most-recently-used list of strings (newest first, no
// two equal ignoring case, at most MaxLen) that can mirror itself into a menu, a copy
// of that menu and an outside string list, and is stored in a section of a settings
// file; and THistoryCombo, an editable combo box whose drop-down list is such a history.

#include <functional>
#include <memory>

#include <QComboBox>
#include <QPointer>
#include <QString>

#include "platform/framework/Classes.h"
#include "platform/framework/Menus.h"

class QFocusEvent;
class QKeyEvent;

// A history menu item was clicked: Sender is the history's menu, MenuText the entry.
using TListMenuEvent = std::function<void(QObject *Sender, const QString &MenuText)>;
// A history menu item was clicked: Sender is the history's menu, Index the entry's index.
using TListMenuEventIndex = std::function<void(QObject *Sender, int Index)>;

class THistoryList : public TStringList {
public:
    THistoryList();
    ~THistoryList() override;

    int MaxLen() const { return FMaxLen; }
    // Ignores values outside 1 .. 100; drops the oldest entries beyond v. Mirrors stay.
    void SetMaxLen(int v);

    // The menu item whose sub-items mirror the list below its own items (not owned;
    // forgotten when it is destroyed). Null detaches.
    TMenuItem *Menu() const { return FMenu; }
    void SetMenu(TMenuItem *value);
    // Receives a copy of all of Menu's sub-items at each rebuild (not owned).
    TMenuItem *Menu2() const { return FMenu2; }
    void SetMenu2(TMenuItem *value) { FMenu2 = value; }
    // Receives the entries after its own lines (not owned; must outlive the attachment).
    TStrings *StrList() const { return FList; }
    void SetStrList(TStrings *value);

    const TListMenuEvent &OnAutoItemClick() const { return FOnAutoItemClick; }
    void SetOnAutoItemClick(TListMenuEvent handler) { FOnAutoItemClick = std::move(handler); }
    const TListMenuEventIndex &OnAutoItemClickIndex() const { return FOnAutoItemClickIndex; }
    void SetOnAutoItemClickIndex(TListMenuEventIndex handler) { FOnAutoItemClickIndex = std::move(handler); }
    // History menu items are radio items showing the remembered entry checked (next rebuild).
    bool RadioMenu() const { return FRadioMenu; }
    void SetRadioMenu(bool value) { FRadioMenu = value; }

    // Puts s first (an entry equal ignoring case is replaced, s keeps its letter case),
    // drops the oldest entry beyond MaxLen and rebuilds the mirrors. Empty s: nothing.
    void AddString(const QString &s);
    // As AddString, with object attached (not owned).
    void AddStringObject(const QString &s, void *object);
    // Removes the entry equal to s ignoring case, if any, and rebuilds the mirrors.
    void RemString(const QString &s);
    // Removes every entry and the mirrored menu items and lines.
    void ClearAll();
    // Checks the menu item of the entry equal to s; false when there is no such entry.
    bool SelectMenuItem(const QString &s);
    // Writes the entries as keys "History0", "History1", ... (a lone blank as "?"),
    // erasing the section first when erase is set. Throws EIniFileException when the
    // file cannot be written.
    void SaveToIni(const QString &iniName, const QString &iniSection, bool erase);
    // Replaces the entries with keys "History0" .. up to MaxLen-1 ("?" reads as a blank;
    // missing and empty keys are skipped). A missing file gives an empty list. Mirrors stay.
    void LoadFromIni(const QString &iniName, const QString &iniSection);
    // Replaces the entries with the first MaxLen lines of list, as they are. Mirrors stay.
    void AssignList(const TStrings &list);

    // The click handler of every history menu item.
    virtual void MenuItemClick(TMenuItem *Sender);

protected:
    int FMaxLen = 15;

private:
    void AddEntry(const QString &s, void *object);
    void DeleteMenuItems();
    void BuildMenuItems();
    void DeleteListItems();
    void FillStrList();

    QPointer<TMenuItem> FMenu;
    QPointer<TMenuItem> FMenu2;
    TStrings *FList = nullptr;
    int SeparatorCount = 0;
    int ListSizeBefore = 0;
    int MenuSizeBefore = 0;
    TListMenuEvent FOnAutoItemClick;
    TListMenuEventIndex FOnAutoItemClickIndex;
    bool FRadioMenu = false;
    QString FCheckedItem;
    // Menu items outlive the list; their handlers reach it only while this is alive.
    std::shared_ptr<THistoryList *> FSelf;
};

// An editable combo box over a THistoryList: leaving it adds the edit text to the
// history, which is read from a settings-file section and written back there when
// the control is destroyed.
class THistoryCombo : public QComboBox {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit THistoryCombo(QWidget *parent = nullptr);
    // Writes the history when IniFileName and IniSection are set. A refused write is
    // shown in the application's exception box (or logged without one); it cannot
    // leave a destructor.
    ~THistoryCombo() override;

    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool value) { FAutoUpdate = value; }
    int MaxItems() const { return FHistoryList->MaxLen(); }
    // Values outside 1 .. 100 are ignored; the drop-down list is not refreshed.
    void SetMaxItems(int value) { FHistoryList->SetMaxLen(value); }
    QString IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString &value) { FIniFileName = value; }
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString &value) { FIniSection = value; }
    bool EraseSection() const { return FEraseSection; }
    void SetEraseSection(bool value) { FEraseSection = value; }
    THistoryList *HistoryList() const { return FHistoryList.get(); }
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // The edit text.
    QString Text() const { return currentText(); }
    void SetText(const QString &value) { setEditText(value); }
    // The object attached to drop-down item index, or null.
    void *ItemObject(int index) const;

    // Remembers file and section for the save at destruction; fills the history from
    // them when the file exists and the section is named. Never fails.
    void LoadFromIni(const QString &iniName, const QString &iniSection);
    void AssignList(const TStrings &list);
    // Replaces the drop-down items with the history's entries; the edit text stays.
    void UpdateList();
    void AddItem(const QString &s);
    void AddItemObject(const QString &s, void *object);
    void DeleteItem(const QString &s);
    // Called by the form once it has set the stored properties: loads the history
    // when IniFileName and IniSection are set (a missing file gives an empty list).
    virtual void Loaded();

    // The control's enter and exit events.
    void SetOnEnter(TNotifyEvent handler) { FOnEnter = std::move(handler); }
    void SetOnExit(TNotifyEvent handler) { FOnExit = std::move(handler); }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Focus entry and exit as the user sees them: a drop-down opening or another
    // window taking over is neither.
    virtual void DoEnter();
    virtual void DoExit();

    QString FIniFileName;
    QString FIniSection;
    std::unique_ptr<THistoryList> FHistoryList;
    bool FEraseSection = false;

private:
    QString FSaveText;
    bool FModified = false;
    bool FAutoUpdate = true;
    bool FEntered = false;  // between DoEnter and DoExit
    TNotifyEvent FOnEnter;
    TNotifyEvent FOnExit;
};
