// THistoryCombo of the module HListBox.
#include "HListBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVariant>

#include "platform/framework/Application.h"
#include "platform/kernel/Files.h"

THistoryCombo::THistoryCombo(QWidget *parent) : QComboBox(parent), FHistoryList(std::make_unique<THistoryList>())
{
    // Editable through its own line edit: setEditable also builds the popup list at once,
    // a cost at every start for a list that may never open; the popup is built on first
    // use instead and then looks as that of any editable box.
    auto *edit = new QLineEdit(this);
    edit->setPalette(palette());
    setLineEdit(edit);
    // Only the history decides what the list holds; Return must not add items itself.
    setInsertPolicy(QComboBox::NoInsert);
}

THistoryCombo::~THistoryCombo()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    try {
        FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
    } catch (const std::exception &e) {
        if (TApplication *app = Application())
            app->ShowException(e);
        else
            qWarning("%s", e.what());
    }
}

void *THistoryCombo::ItemObject(int index) const
{
    return itemData(index).value<void *>();
}

void THistoryCombo::LoadFromIni(const QString &iniName, const QString &iniSection)
{
    FIniFileName = iniName;
    FIniSection = iniSection;
    if (!kernel::FileExists(iniName) || iniSection.isEmpty())
        return;
    FHistoryList->LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::AssignList(const TStrings &list)
{
    FHistoryList->AssignList(list);
    UpdateList();
}

void THistoryCombo::UpdateList()
{
    const QString text = currentText();
    const int cursor = lineEdit() ? lineEdit()->cursorPosition() : 0;
    // The exchange of items is no change of the text for anyone listening.
    const QSignalBlocker blocker(this);
    clear();
    for (int i = 0; i < FHistoryList->Count(); ++i)
        addItem(FHistoryList->Strings(i), QVariant::fromValue(FHistoryList->Objects(i)));
    // Qt selects the first item of a filled list; the edit text is the user's.
    setCurrentIndex(-1);
    setEditText(text);
    if (lineEdit())
        lineEdit()->setCursorPosition(cursor);
}

void THistoryCombo::AddItem(const QString &s)
{
    FHistoryList->AddString(s);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString &s, void *object)
{
    FHistoryList->AddStringObject(s, object);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString &s)
{
    FHistoryList->RemString(s);
    UpdateList();
}

void THistoryCombo::Loaded()
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty())
        return;
    FHistoryList->LoadFromIni(FIniFileName, FIniSection);
    UpdateList();
}

void THistoryCombo::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    if (event->reason() == Qt::PopupFocusReason || FEntered)
        return;
    FEntered = true;
    DoEnter();
}

void THistoryCombo::focusOutEvent(QFocusEvent *event)
{
    {
        // Qt would let the edit text take the letter case of an item that matches it
        // ignoring case; the text typed is the text meant.
        const QSignalBlocker blocker(lineEdit());
        QComboBox::focusOutEvent(event);
    }
    // The control stays the window's focused one while a popup or another window is up.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason || !FEntered)
        return;
    FEntered = false;
    DoExit();
}

void THistoryCombo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Return selects no item and changes no letter case (see focusOutEvent).
    const QSignalBlocker blocker(lineEdit());
    QComboBox::keyPressEvent(event);
}

void THistoryCombo::DoEnter()
{
    if (!FModified)
        FSaveText = currentText();
    if (FOnEnter)
        FOnEnter(this);
}

void THistoryCombo::DoExit()
{
    if (FOnExit)
        FOnExit(this);
    const QString text = currentText();
    FModified = CompareTextLocale(text, FSaveText) != 0;
    if (FAutoUpdate) {
        FHistoryList->AddString(text);
        UpdateList();
    }
}
