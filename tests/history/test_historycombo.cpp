/*
 * Drives THistoryCombo, an editable combo box that keeps the texts entered in it as a newest-first
 * history, through its list, its modified flag, its focus handling and its INI storage. Most tests
 * go through Enter and Leave, which hand the box synthetic focus events; two tests show a real
 * window and wait for activation and focus. Items reads the drop-down list, while HistoryList()
 * gives the history behind it, and the two can differ until UpdateList runs. The INI tests use one
 * file name in their fixture's temporary home, and destroying a box is what writes its section.
 */
#include "history/HListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>

#include "platform/framework/IniFiles.h"
#include "tests/common/TempHome.h"

namespace {

QStringList Items(const QComboBox &combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out.append(combo.itemText(i));
    return out;
}

// sendEvent delivers the event before it returns, so the event can live on the stack and the
// caller can check the result at once. The real focus does not move, so no window has to be shown.
void SendFocus(QWidget &w, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent event(type, reason);
    QApplication::sendEvent(&w, &event);
}

// The Tab reason stands for an ordinary move between controls. Popup and window-activation reasons
// are handled differently, so tests of those call SendFocus directly.
void Enter(QWidget &w)
{
    SendFocus(w, QEvent::FocusIn, Qt::TabFocusReason);
}
void Leave(QWidget &w)
{
    SendFocus(w, QEvent::FocusOut, Qt::TabFocusReason);
}

// Collects qWarning texts while it lives.
class TWarnings {
public:
    // The destructor puts the previous handler back, so objects of this class must end in the
    // reverse order of their creation.
    TWarnings() { FPrevious = qInstallMessageHandler(&TWarnings::Handler); }
    ~TWarnings() { qInstallMessageHandler(FPrevious); }
    // Qt's message handler is a plain function pointer without context, so the texts have to be
    // static. They outlive each object, which is why a test clears them before it counts.
    static QStringList &Texts()
    {
        static QStringList texts;
        return texts;
    }

private:
    // The message type is ignored and nothing is passed on to the previous handler, so a count of
    // the texts covers messages of every severity.
    static void Handler(QtMsgType, const QMessageLogContext &, const QString &text) { Texts().append(text); }
    QtMessageHandler FPrevious = nullptr;
};

class HistoryComboIniTest : public TempHomeTest {
protected:
    const QString IniName = QStringLiteral("C:\\home\\user\\test.ini");
};

}  // namespace

TEST(HistoryCombo, LeavingMovesTheTextUp)
{
    THistoryCombo combo;
    EXPECT_TRUE(combo.isEditable());
    EXPECT_TRUE(combo.AutoUpdate());
    EXPECT_EQ(combo.MaxItems(), 15);
    for (const char *s : {"a", "b", "c"})
        combo.AddItem(s);
    // Each AddItem puts its text on top, so adding a, b, c reads c, b, a.
    ASSERT_EQ(Items(combo), QStringList({"c", "b", "a"}));

    // Unchanged text: still moved to the top.
    combo.SetText("a");
    Enter(combo);
    Leave(combo);
    // "a" goes from index 2 to 0 and the others keep their order. The text on leaving equals the
    // one on entering, so the box does not count as modified.
    EXPECT_EQ(Items(combo), QStringList({"a", "c", "b"}));
    EXPECT_FALSE(combo.Modified());
    EXPECT_EQ(combo.Text(), "a");

    // Empty text: nothing changes.
    combo.SetText("");
    Enter(combo);
    Leave(combo);
    EXPECT_EQ(Items(combo), QStringList({"a", "c", "b"}));
    EXPECT_FALSE(combo.Modified());
}

TEST(HistoryCombo, CaseOnlyChangesReplaceTheEntryAndAreNoModification)
{
    THistoryCombo combo;
    combo.AddItem("c:\\temp");
    combo.AddItem("x");
    combo.SetText("x");
    Enter(combo);
    combo.SetText("C:\\Temp");
    Leave(combo);
    // "C:\Temp" matches the entry "c:\temp" apart from case, so it takes that entry's place
    // instead of becoming a third one. Modified compares with the text at entry, "x", and is
    // therefore true.
    EXPECT_EQ(Items(combo), QStringList({"C:\\Temp", "x"}));
    EXPECT_TRUE(combo.Modified());

    // While modified, entering keeps the text saved before ("x").
    Enter(combo);
    combo.SetText("X");
    Leave(combo);
    EXPECT_FALSE(combo.Modified());  // "X" equals "x" ignoring case
    EXPECT_EQ(Items(combo), QStringList({"X", "C:\\Temp"}));

    // The box is unmodified again at this point, so the next Enter saves this text as the one to
    // compare with.
    combo.SetText(QString::fromUtf8("ärger"));
    Enter(combo);
    combo.SetText(QString::fromUtf8("ÄRGER"));
    Leave(combo);
    EXPECT_FALSE(combo.Modified());  // beyond ASCII too
    EXPECT_EQ(Items(combo)[0], QString::fromUtf8("ÄRGER"));

    // Return neither picks the matching item nor takes over its letter case.
    combo.SetText("c:\\temp");
    // The text differs from the last entry, "C:\Temp", only in case, so a lookup ignoring case
    // would find it. Text, index and list must all stay as they are.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&combo, &press);
    EXPECT_EQ(combo.Text(), "c:\\temp");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(Items(combo), QStringList({QString::fromUtf8("ÄRGER"), "X", "C:\\Temp"}));
}

TEST(HistoryCombo, WithoutAutoUpdateLeavingKeepsTheList)
{
    THistoryCombo combo;
    combo.SetAutoUpdate(false);
    combo.AddItem("a");
    combo.SetText("a");
    Enter(combo);
    combo.SetText("neu");
    Leave(combo);
    EXPECT_EQ(Items(combo), QStringList({"a"}));
    // The history behind the box is unchanged too, not just the visible list. Modified is tracked
    // whether or not the list is updated.
    EXPECT_EQ(combo.HistoryList()->Count(), 1);
    EXPECT_TRUE(combo.Modified());
    combo.SetModified(false);
    EXPECT_FALSE(combo.Modified());
}

TEST(HistoryCombo, MaxItemsBoundsTheHistory)
{
    THistoryCombo combo;
    // Counting down adds e1 last, so the list reads e1 to e15 from the top.
    for (int i = 15; i >= 1; --i)
        combo.AddItem(QStringLiteral("e%1").arg(i));
    // Values out of range are ignored, not clamped: a clamp to 1..100 would leave 100 after the
    // second call.
    for (int ignored : {0, 101})
        combo.SetMaxItems(ignored);
    EXPECT_EQ(combo.MaxItems(), 15);

    // The text need not change between Enter and Leave to be added. It makes sixteen entries, one
    // over the limit, so the last one is dropped.
    combo.SetText("e16");
    Enter(combo);
    Leave(combo);
    EXPECT_EQ(combo.count(), 15);
    EXPECT_EQ(combo.itemText(0), "e16");
    EXPECT_EQ(combo.itemText(14), "e14");  // e15, the oldest, is gone

    combo.SetMaxItems(3);  // the history shrinks, the drop-down list waits
    EXPECT_EQ(combo.HistoryList()->Count(), 3);
    EXPECT_EQ(combo.count(), 15);
    combo.UpdateList();
    EXPECT_EQ(Items(combo), QStringList({"e16", "e1", "e2"}));
}

TEST(HistoryCombo, UpdatingTheListKeepsTheEditText)
{
    THistoryCombo combo;
    int editChanges = 0;
    QObject::connect(&combo, &QComboBox::editTextChanged, [&] { ++editChanges; });
    combo.SetText("C:\\getippt");
    // Setting the text may itself raise the signal, so counting starts only now.
    editChanges = 0;
    int tag = 0;
    // A plain QComboBox makes the first item put into an empty box the current one, which would
    // overwrite the edit text.
    combo.AddItemObject("C:\\mit", &tag);  // an empty list being filled selects nothing
    combo.AddItem("C:\\ohne");
    EXPECT_EQ(combo.Text(), "C:\\getippt");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(editChanges, 0);
    // The later AddItem went on top and pushed the item with the object down to index 1.
    EXPECT_EQ(combo.ItemObject(1), &tag);
    EXPECT_EQ(combo.ItemObject(0), nullptr);

    combo.DeleteItem("c:\\MIT");
    EXPECT_EQ(Items(combo), QStringList({"C:\\ohne"}));
    TStringList lines;
    lines.SetText("1\n2");
    // Assigning replaces all entries and refreshes the drop-down list at once, unlike SetMaxItems,
    // which waits for UpdateList.
    combo.AssignList(lines);
    EXPECT_EQ(Items(combo), QStringList({"1", "2"}));
    EXPECT_EQ(combo.Text(), "C:\\getippt");
}

TEST(HistoryCombo, PopupsAndOtherWindowsAreNoExit)
{
    THistoryCombo combo;
    int enters = 0, exits = 0;
    combo.SetOnEnter([&](QObject *sender) {
        EXPECT_EQ(sender, &combo);
        ++enters;
    });
    combo.SetOnExit([&](QObject *) { ++exits; });
    combo.SetText("a");

    SendFocus(combo, QEvent::FocusIn, Qt::ActiveWindowFocusReason);  // the window shows: entered
    SendFocus(combo, QEvent::FocusOut, Qt::PopupFocusReason);        // the drop-down opens
    SendFocus(combo, QEvent::FocusIn, Qt::PopupFocusReason);
    SendFocus(combo, QEvent::FocusOut, Qt::ActiveWindowFocusReason);  // another window comes up
    SendFocus(combo, QEvent::FocusIn, Qt::ActiveWindowFocusReason);   // and goes
    // Only the first of the five events counts. Window activation is an entry just when the box is
    // not already entered, and without an exit "a" is not added to the list.
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(combo.count(), 0);

    SendFocus(combo, QEvent::FocusOut, Qt::MouseFocusReason);
    SendFocus(combo, QEvent::FocusOut, Qt::MouseFocusReason);  // no second exit without an entry
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(Items(combo), QStringList({"a"}));
}

// The box is made editable through its own line edit; it must be the editable box any
// other is: frame, completion, popup and typing.
TEST(HistoryCombo, IsTheEditableBoxOfTheStandardWay)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new THistoryCombo(&window);
    auto *standard = new QComboBox(&window);
    standard->setEditable(true);
    // Keeps Qt from adding typed text to the standard box on Return, so both boxes hold the same
    // three rows.
    standard->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(combo);
    layout->addWidget(standard);
    TStringList lines;
    lines.SetText("C:\\Alpha\nC:\\Beta\nD:\\Gamma");
    combo->AssignList(lines);
    standard->addItems({"C:\\Alpha", "C:\\Beta", "D:\\Gamma"});

    ASSERT_TRUE(combo->isEditable());
    ASSERT_NE(combo->lineEdit(), nullptr);
    EXPECT_EQ(combo->lineEdit()->hasFrame(), standard->lineEdit()->hasFrame());
    EXPECT_EQ(combo->lineEdit()->contextMenuPolicy(), standard->lineEdit()->contextMenuPolicy());
    EXPECT_EQ(combo->focusPolicy(), standard->focusPolicy());
    EXPECT_EQ(combo->lineEdit()->palette(), standard->lineEdit()->palette());
    ASSERT_NE(combo->completer(), nullptr);
    EXPECT_EQ(combo->completer()->completionMode(), standard->completer()->completionMode());
    EXPECT_EQ(combo->completer()->caseSensitivity(), standard->completer()->caseSensitivity());

    window.show();
    window.activateWindow();
    // The window system activates a window asynchronously, and the focus checks further down need
    // an active one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
    // A box fits its contents when first shown.
    EXPECT_EQ(combo->sizeHint(), standard->sizeHint());
    EXPECT_EQ(combo->minimumSizeHint(), standard->minimumSizeHint());
    EXPECT_EQ(combo->size(), standard->size());
    EXPECT_EQ(combo->lineEdit()->geometry(), standard->lineEdit()->geometry());

    // The popup, built on its first use: the same delegate, rows and size.
    for (QComboBox *box : {static_cast<QComboBox *>(combo), standard}) {
        box->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 5000));
    }
    EXPECT_STREQ(combo->view()->itemDelegate()->metaObject()->className(),
                 standard->view()->itemDelegate()->metaObject()->className());
    EXPECT_EQ(combo->view()->model()->rowCount(), 3);
    EXPECT_EQ(combo->view()->visualRect(combo->view()->model()->index(2, 0)).size(),
              standard->view()->visualRect(standard->view()->model()->index(2, 0)).size());
    EXPECT_EQ(combo->view()->window()->size(), standard->view()->window()->size());
    combo->hidePopup();
    standard->hidePopup();

    // Typing completes inline from the history, and typing on replaces the completion.
    const auto type = [](QComboBox *box) {
        box->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000));
        box->lineEdit()->clear();
        QStringList texts;
        // "d:" finds "D:\Gamma" ignoring case: the typed letters stay and the rest, "\Gamma", is
        // appended as a selection. The next keys replace what is selected, which ends in "d:\x".
        QTest::keyClicks(box->lineEdit(), "d:");
        texts << box->lineEdit()->text() << box->lineEdit()->selectedText();
        QTest::keyClicks(box->lineEdit(), "\\x");
        return texts << box->lineEdit()->text();
    };
    const QStringList typed = type(combo);
    EXPECT_EQ(typed, QStringList({"d:\\Gamma", "\\Gamma", "d:\\x"}));
    EXPECT_EQ(typed, type(standard));
}

TEST(HistoryCombo, RealFocusChangeAddsTheText)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new THistoryCombo(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(combo);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));

    // Showing the window may already focus the combo box. Parking the focus on the other field
    // first makes the later move a fresh entry with an empty text saved.
    other->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));
    combo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 5000));
    // Writes to the line edit directly, as typing would, so the box has to pick the text up from
    // there when it is left.
    combo->lineEdit()->setText("D:\\Neu");
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 1; }, 5000));
    EXPECT_EQ(combo->itemText(0), "D:\\Neu");
    EXPECT_TRUE(combo->Modified());
}

TEST_F(HistoryComboIniTest, WritesItsSectionWhenDestroyed)
{
    auto combo = std::make_unique<THistoryCombo>();
    combo->LoadFromIni(IniName, "Directories");  // first run: no file yet
    EXPECT_EQ(combo->IniFileName(), IniName);
    EXPECT_EQ(combo->IniSection(), "Directories");
    EXPECT_EQ(combo->count(), 0);
    combo->AddItem("C:\\alt");
    combo->SetText("C:\\neu");
    Enter(*combo);
    Leave(*combo);
    // The destructor writes the section, so the file can be checked only after this. Leaving the
    // box put "C:\neu" above "C:\alt", which gives History0 and History1.
    combo.reset();

    const TIniFile ini(IniName);
    EXPECT_EQ(ini.ReadString("Directories", "History0", ""), "C:\\neu");
    EXPECT_EQ(ini.ReadString("Directories", "History1", ""), "C:\\alt");
    EXPECT_FALSE(ini.ValueExists("Directories", "History2"));

    // The next run finds the history; a text set before loading stays.
    THistoryCombo again;
    again.SetText("vorher");
    again.LoadFromIni(IniName, "Directories");
    EXPECT_EQ(Items(again), QStringList({"C:\\neu", "C:\\alt"}));
    EXPECT_EQ(again.Text(), "vorher");
    again.SetIniFileName(QString());  // not persisted any more
}

TEST_F(HistoryComboIniTest, EraseSectionDropsOldKeys)
{
    TIniFile ini(IniName);
    for (int i = 0; i < 5; ++i)
        ini.WriteString("LinkNames", QStringLiteral("History%1").arg(i), QStringLiteral("n%1").arg(i));
    // The order matters. Without erasing, n3 and n4 are written to History0 and History1 while the
    // old History2 to History4 stay, so the second pass again loads five: n3, n4, n2, n3, n4.
    // Deleting n2 leaves four, and with erasing History4 disappears.
    for (bool erase : {false, true}) {
        {
            // The inner block destroys the box, and so writes the file, before the checks below
            // read it.
            THistoryCombo combo;
            combo.SetEraseSection(erase);
            combo.LoadFromIni(IniName, "LinkNames");
            EXPECT_EQ(combo.count(), 5);
            for (const char *s : {"n0", "n1", "n2"})
                combo.DeleteItem(s);
        }
        EXPECT_EQ(ini.ReadString("LinkNames", "History0", ""), "n3") << erase;
        EXPECT_EQ(ini.ValueExists("LinkNames", "History4"), !erase) << erase;
    }
}

TEST_F(HistoryComboIniTest, LoadedReadsStoredProperties)
{
    // The temporary is gone at the end of this statement, and the entry must be in the file before
    // Loaded reads it.
    TIniFile(IniName).WriteString("Directories", "History0", "C:\\gespeichert");
    THistoryCombo combo;
    combo.SetIniFileName(IniName);
    combo.SetIniSection("Directories");
    combo.Loaded();
    EXPECT_EQ(Items(combo), QStringList({"C:\\gespeichert"}));

    THistoryCombo missing;
    missing.SetIniFileName("C:\\home\\user\\fehlt.ini");
    missing.SetIniSection("Directories");
    missing.Loaded();
    EXPECT_EQ(missing.count(), 0);
    missing.SetIniSection(QString());  // nothing written at the end

    THistoryCombo noSection;
    noSection.LoadFromIni(IniName, "");
    EXPECT_EQ(noSection.count(), 0);
}

TEST_F(HistoryComboIniTest, RefusedWriteAtDestructionIsReportedNotFatal)
{
    // "datei" is an ordinary file, so no test.ini can be created below it as if it were a folder.
    Temp.MakeFile("home/user/datei", "kein Ordner");
    TWarnings warnings;
    TWarnings::Texts().clear();
    {
        // The write happens at the end of this block. An exception leaving a destructor would
        // normally end the program, so the failure has to come out as a message instead.
        THistoryCombo combo;
        combo.LoadFromIni("C:\\home\\user\\datei\\test.ini", "Directories");
        combo.AddItem("a");
    }
    // Exactly one text means that loading from the impossible path logged nothing. Stopping here
    // on failure also protects the index below.
    ASSERT_EQ(TWarnings::Texts().size(), 1);
    EXPECT_EQ(TWarnings::Texts()[0], "In C:\\home\\user\\datei\\test.ini kann nicht geschrieben werden");
}
