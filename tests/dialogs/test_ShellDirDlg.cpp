// The directory dialog offscreen, on a temporary home and drive map: where Execute
// starts, what OK and Cancel return, the OK rule for file-system folders, folder
// shortcuts, the history, Up and Home, new and deleted folders, F5, the file panel
// and the settings of LoadFromIni. Modal boxes are answered by a timer that waits
// for them.

#include "dialogs/ShellDirDlg.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "platform/framework/Application.h"
#include "platform/framework/IniFiles.h"
#include "platform/framework/Menus.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellModule.h"
#include "shellctrls/ShellTreeView.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"

namespace {

// One attempt of WhenModal: acts when the modal widget is the expected one, retries
// every 10 ms until the deadline, then closes whatever is modal.
void Attempt(std::function<bool(QWidget *)> expected, std::function<void(QWidget *)> act, QDeadlineTimer deadline,
             std::shared_ptr<bool> cancelled)
{
    // Both this chain of timers and the caller hold the flag. Once it is set, a retry that is
    // still queued ends here without calling act, which may refer to locals of a test that has
    // moved on.
    if (*cancelled)
        return;
    QWidget *current = QApplication::activeModalWidget();
    if (current && expected(current)) {
        *cancelled = true;
        // act can be a whole test body that opens further modal windows and runs their loops. The
        // flag is already set and no retry is queued at this point, so act runs at most once.
        act(current);
        return;
    }
    if (deadline.hasExpired()) {
        // Closing one modal window can bring up another below it, so the active one is asked for
        // again in each round. The bound of ten keeps a window that comes back each time from
        // holding the test here.
        ADD_FAILURE() << "the expected modal window did not come";
        // Hiding ends a modal loop even where a box refuses to be closed.
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal->close())
                modal->hide();
        }
        return;
    }
    // The lambda copies its captures because it runs after this call has returned. Its copy of the
    // shared flag also keeps the flag alive where a test drops the result of WhenModal.
    QTimer::singleShot(10, [=] { Attempt(expected, act, deadline, cancelled); });
}

// Runs act on the modal window that expected accepts, once it is there. The returned
// flag is set when act ran; setting it before stops the waiting.
std::shared_ptr<bool> WhenModal(std::function<bool(QWidget *)> expected, std::function<void(QWidget *)> act)
{
    auto done = std::make_shared<bool>(false);
    // The timer fires only when an event loop runs, normally that of the modal window itself.
    // WhenModal must therefore be called before the statement that opens the window and blocks.
    // The five seconds are counted from the first attempt, not from this call.
    QTimer::singleShot(0, [=] { Attempt(expected, act, QDeadlineTimer(5000), done); });
    return done;
}

bool IsMessageBox(QWidget *w)
{
    return qobject_cast<QMessageBox *>(w) != nullptr;
}
bool HasLineEdit(QWidget *w)
{
    // QMessageBox is itself a QDialog, so it is ruled out first. findChild searches all levels, so
    // a line edit nested in another widget counts too.
    return !IsMessageBox(w) && qobject_cast<QDialog *>(w) && w->findChild<QLineEdit *>();
}

// Presses the button of a message box whose text (without '&') is caption.
void PressButton(QWidget *box, const QString &caption)
{
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        if (button->text().remove('&') == caption) {
            button->click();
            // The click can end the box, so the loop does not go on to its other buttons.
            return;
        }
    }
    // Without the button the box would stay open and its modal loop would keep the test waiting,
    // so it is closed after the failure is recorded.
    ADD_FAILURE() << "no button " << caption.toStdString();
    box->close();
}

// Gives each test a fresh module and dialog. A test calls Run with a function that works the open
// dialog and closes it, then checks the folder that came back. The dialog object outlives Run, so
// a second Run in the same test sees the history and tree state that the first one left.
class DirDialog : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        // The application's list of shown exceptions can already hold entries. TearDown compares
        // only what came after this count: with 2 entries here, mid(2) starts at the third.
        FShown = Application()->ShownExceptions().size();
        FCurrentDir = kernel::GetCurrentDirectoryW();
        Module = std::make_unique<TShellCtrlsModule>();
        Dialog = std::make_unique<TShellDirDialog>();
    }
    void TearDown() override
    {
        // The dialog goes before the module, the reverse of SetUp. Its destruction is more than
        // cleanup: after LoadFromIni it writes the settings.
        Dialog.reset();
        Module.reset();
        // The current directory belongs to the whole process, and both the Home button and some
        // tests change it. Left as it is, it would carry over into the next test.
        kernel::SetCurrentDirectoryW(FCurrentDir);
        LeakCheckedTest::TearDown();
        EXPECT_EQ(Application()->ShownExceptions().mid(FShown), QStringList()) << "no exception for the user";
    }

    // "C:\" + relative with backslashes (C: is the temporary root).
    static QString Win(const QString &relative)
    {
        // replace changes the string in place, so it works on a copy of the const parameter. "a/b"
        // becomes "C:\a\b".
        QString rel = relative;
        return "C:\\" + rel.replace('/', '\\');
    }
    static QString Docs() { return Win("home/user/Dokumente"); }

    // Execute with act run once the dialog is shown modally and active; act closes it.
    bool Run(QString &dir, const std::function<void()> &act, bool fileView = false, const QString &home = QString(),
             bool hidden = false)
    {
        // The guarded pointer turns null if the dialog is destroyed while an attempt is still
        // waiting. The comparison below then fails instead of matching a stale address.
        QPointer<TShellDirDialog> dialog = Dialog.get();
        // Being modal is not enough: the tests also send keys and check the focus, so act waits
        // until the window is active.
        auto acted = WhenModal([dialog](QWidget *w) { return w == dialog && w->isActiveWindow(); },
                               [act](QWidget *) { act(); });
        // Blocks until act closes the dialog. dir goes in as the start folder and comes back
        // changed only after OK. Note that Execute takes hidden and fileView before home, unlike
        // Run.
        const bool result = Dialog->Execute("Verzeichnis auswählen", hidden, fileView, home, dir);
        // The flag is read here before the next line sets it. That later assignment stops an
        // attempt that is still waiting when Execute returned without showing the dialog.
        EXPECT_TRUE(*acted) << "the dialog was not shown";
        *acted = true;
        return result;
    }

    // The tree's node whose folder has the path (ignoring case), or none.
    TShellTreeNode *NodeOf(const QString &path) const
    {
        // The iterator visits the items that exist in the tree, expanded or not. A folder on disk
        // for which the tree has made no node yet gives null, so tests open the parent first.
        for (QTreeWidgetItemIterator it(Dialog->ShellTreeView); *it; ++it) {
            TShellTreeNode *node = TCustomShellTreeView::Node(*it);
            if (node && node->Folder() && node->Folder()->PathName().compare(path, Qt::CaseInsensitive) == 0)
                return node;
        }
        return nullptr;
    }
    // Clicks the node as a user does; fails the test when there is none.
    void Click(QTreeWidgetItem *node)
    {
        // A failed ASSERT leaves only this helper, not the test body that called it.
        ASSERT_NE(node, nullptr);
        TShellTreeView *tree = Dialog->ShellTreeView;
        // visualItemRect is relative to the viewport, so an item scrolled out of view would be
        // clicked outside the visible area. Scrolling must come first.
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        // Proves that the click landed on the node, so that later checks do not look at another
        // selection.
        ASSERT_EQ(tree->currentItem(), node);
    }
    QString Text() const { return Dialog->cbxSelectedDir->currentText(); }
    QStringList History() const
    {
        QStringList entries;
        for (int i = 0; i < Dialog->cbxSelectedDir->count(); ++i)
            entries << Dialog->cbxSelectedDir->itemText(i);
        return entries;
    }
    void Type(const QString &text)
    {
        // The old text is selected and deleted, then the new text is sent as one key event that
        // carries the whole string. That way no key code is needed for backslashes, umlauts or
        // other characters.
        QLineEdit *edit = Dialog->cbxSelectedDir->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, {});
    }

    std::unique_ptr<TShellCtrlsModule> Module;
    std::unique_ptr<TShellDirDialog> Dialog;

private:
    qsizetype FShown = 0;
    QString FCurrentDir;
};

// All cases run on the same dialog, one after the other, so each also shows that the start folder
// is worked out anew and not taken from the case before.
TEST_F(DirDialog, ExecuteChoosesTheStartFolderAndTheRoot)
{
    Temp.MakeDir("Start/Unter");
    const QString share = Temp.MakeDir("Freigabe");
    // One line in the format of a Linux mount table ties the server share to a local folder. This
    // is what lets the path \\srv\Daten in the last case lead to an existing folder.
    Temp.MakeFile("mounts", "//srv/Daten " + share.toUtf8() + " cifs rw 0 0\n");
    qputenv("VELTRANE_MOUNTS", (Temp.Root() + "/mounts").toUtf8());
    struct TCase {
        const char *what;
        QString dir, home, root, text;
    } cases[] = {
        {"empty Dir and HomeDir", "", "", "rfPersonal", Docs()},
        {"empty Dir takes HomeDir", "", Win("Start"), "rfMyComputer", Win("Start")},
        {"missing Dir: documents, not HomeDir", Win("fehlt"), Win("Start"), "rfPersonal", Docs()},
        {"an existing Dir", Win("Start/Unter"), Win("Start"), "rfMyComputer", Win("Start/Unter")},
        {"a network path", "\\\\srv\\Daten", "", "rfNetwork", "\\\\srv\\Daten"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Execute gets a copy, so the value in the table stays as the reference for the check that
        // cancelling changes nothing.
        QString dir = c.dir;
        QString root, path;
        EXPECT_FALSE(Run(
            dir,
            [&] {
                // Root and path are read while the dialog is open and compared after it has
                // closed.
                root = Dialog->ShellTreeView->Root();
                path = Dialog->ShellTreeView->Path();
                EXPECT_EQ(Text(), c.text);
                Dialog->reject();
            },
            false, c.home));
        EXPECT_EQ(root, c.root);
        // The tree may spell a path with other letter case than the table, so only the letters
        // count here, while the text field above must match exactly.
        EXPECT_EQ(path.compare(c.text, Qt::CaseInsensitive), 0) << path.toStdString();
        EXPECT_EQ(dir, c.dir) << "cancelled: Dir unchanged";
    }
}

TEST_F(DirDialog, WithoutADocumentsFolderItStartsInTheCurrentFolder)
{
    // Documents outside every drive have no Windows path.
    QFile::remove(Temp.DosDevices() + "/z:");
    // C: covers only the temporary root, and the z: entry is gone. A documents folder of "/"
    // therefore lies on no drive, and the dialog has to fall back.
    QFile dirs(Temp.Home() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"/\"\n");
    // Closing flushes the buffered line to disk, which must happen before the dialog looks for the
    // documents folder.
    dirs.close();
    Temp.MakeDir("Arbeit");
    ASSERT_TRUE(kernel::SetCurrentDirectoryW(Win("Arbeit")));
    QString dir;
    Run(dir, [&] {
        EXPECT_EQ(Dialog->ShellTreeView->Root(), "rfMyComputer");
        EXPECT_EQ(Text(), Win("Arbeit"));
        Dialog->reject();
    });
}

TEST_F(DirDialog, CancelEscapeAndClosingLeaveDirUnchanged)
{
    const std::function<void()> ways[] = {
        [this] { QTest::mouseClick(Dialog->btbCancel, Qt::LeftButton); },
        [this] { QTest::keyClick(Dialog->ShellTreeView, Qt::Key_Escape); },
        [this] { Dialog->close(); },
    };
    for (const auto &close : ways) {
        QString dir = Docs();
        EXPECT_FALSE(Run(dir, [&] {
            // Text is typed first so that a way of closing that wrongly took it over would show up
            // as a changed dir.
            Type(Win("anderswo"));
            close();
        }));
        EXPECT_EQ(dir, Docs());
    }
    EXPECT_EQ(History(), QStringList()) << "only OK adds to the history";
}

TEST_F(DirDialog, OkOnlyForFileSystemFoldersAndTheStateCarriesOver)
{
    QString dir = Docs();
    EXPECT_TRUE(Run(dir, [&] {
        EXPECT_TRUE(Dialog->btbOK->isEnabled());
        // With this root the computer folder is the only way in: it is top-level item 0, and the
        // drives are its children, which is what the clicks below rely on.
        Dialog->ShellTreeView->SetRoot("rfMyComputer");
        Click(Dialog->ShellTreeView->topLevelItem(0));
        Click(NodeOf("C:\\"));
        EXPECT_TRUE(Dialog->btbOK->isEnabled()) << "a drive";
        EXPECT_EQ(Text(), "C:\\");
        // The computer folder has no file-system path, so OK must turn off here and on again with
        // the drive.
        Click(Dialog->ShellTreeView->topLevelItem(0));
        EXPECT_FALSE(Dialog->btbOK->isEnabled()) << "the computer folder";
        Click(NodeOf("C:\\"));
        QTest::mouseClick(Dialog->btbOK, Qt::LeftButton);
    }));
    EXPECT_EQ(dir, "C:\\");

    // Left on a virtual folder, the next use opens with OK disabled until the user
    // selects another node.
    Run(dir, [&] {
        // Leaves the tree on the computer folder. The dialog object lives on, and the next Run
        // finds that selection.
        Click(Dialog->ShellTreeView->topLevelItem(0));
        Dialog->reject();
    });
    Run(dir, [&] {
        EXPECT_FALSE(Dialog->btbOK->isEnabled());
        EXPECT_EQ(Text(), "C:\\") << "the start folder's text stays";
        Click(NodeOf(Win("home")));
        EXPECT_TRUE(Dialog->btbOK->isEnabled());
        Dialog->reject();
    });
}

TEST_F(DirDialog, AFolderShortcutOffersItsTarget)
{
    Temp.MakeDir("Ziel");
    Temp.MakeDir("Orte/Verknuepft");
    // The folder Verknuepft becomes a shortcut through the target.lnk inside it. Selecting it must
    // give C:\Ziel, not its own path.
    CreateShortcut(Win("Orte/Verknuepft/target.lnk"), Win("Ziel"), QString(), QString(), QString());
    ASSERT_TRUE(QFileInfo::exists(Temp.Root() + "/Orte/Verknuepft/target.lnk"));
    QString dir = Win("Orte");
    EXPECT_TRUE(Run(dir, [&] {
        Click(NodeOf(Win("Orte/Verknuepft")));
        EXPECT_EQ(Text(), Win("Ziel"));
        QTest::mouseClick(Dialog->btbOK, Qt::LeftButton);
    }));
    EXPECT_EQ(dir, Win("Ziel"));
}

TEST_F(DirDialog, OkTakesTheTypedTextAndTheHistoryKeepsOneEntryPerText)
{
    QString dir = Docs();
    EXPECT_TRUE(Run(dir, [&] {
        EXPECT_TRUE(Dialog->cbxSelectedDir->IsSimple()) << "no history yet: no drop-down button";
        Type(Win("Gibt es nicht"));
        QTest::mouseClick(Dialog->btbOK, Qt::LeftButton);
    }));
    // The folder does not exist, yet OK returns the typed path as it stands: the dialog does not
    // check typed text against the disk.
    EXPECT_EQ(dir, Win("Gibt es nicht"));
    EXPECT_EQ(History(), QStringList{Win("Gibt es nicht")});

    // The first text differs from the stored entry only in letter case. dir takes the new
    // spelling, while the history keeps the old one, so three uses with OK leave two entries.
    for (const QString &text : {Win("GIBT es NICHT"), Docs()}) {
        EXPECT_TRUE(Run(dir, [&] {
            EXPECT_FALSE(Dialog->cbxSelectedDir->IsSimple());
            Type(text);
            QTest::keyClick(Dialog->cbxSelectedDir, Qt::Key_Return);  // OK is the default button
        }));
        EXPECT_EQ(dir, text);
    }
    EXPECT_EQ(History(), QStringList({Win("Gibt es nicht"), Docs()})) << "the same text in other letters is not added";

    // Removal ignores letter case as adding does.
    Dialog->RemoveDirFromHistory(Win("gibt ES nicht"));
    EXPECT_EQ(History(), QStringList{Docs()});
    EXPECT_EQ(Text(), Docs()) << "the first entry becomes the text";
}

TEST_F(DirDialog, UpMovesToTheParentButNotToTheRootNode)
{
    Temp.MakeDir("a/b");
    QString dir = Win("a/b");
    Run(dir, [&] {
        TShellTreeView *tree = Dialog->ShellTreeView;
        // The three clicks go from C:\a\b to C:\a, then to C:\, and the third changes nothing
        // because the parent of the drive is the root node.
        QTest::mouseClick(Dialog->spbUp, Qt::LeftButton);
        EXPECT_EQ(tree->Path(), Win("a"));
        QTest::mouseClick(Dialog->spbUp, Qt::LeftButton);
        EXPECT_EQ(tree->Path(), "C:\\");
        EXPECT_EQ(Text(), "C:\\");
        QTest::mouseClick(Dialog->spbUp, Qt::LeftButton);
        EXPECT_EQ(tree->Path(), "C:\\") << "directly below the root node nothing moves";
        EXPECT_TRUE(tree->hasFocus());

        // Below the desktop, the computer folder is a parent without a path.
        QTest::mouseClick(Dialog->spbDesktop, Qt::LeftButton);
        // With the desktop as root at level 0, the computer folder is at level 1 and the drive
        // below it. Up from the drive is now allowed, since its parent is no longer the root node.
        tree->SetPath("C:\\");
        QTest::mouseClick(Dialog->spbUp, Qt::LeftButton);
        ASSERT_NE(tree->Selected(), nullptr);
        EXPECT_EQ(tree->Selected()->Level(), 1);
        EXPECT_EQ(tree->SelectedFolder()->DisplayName(), "Computer");

        // On the root node Up goes to the computer folder.
        QTest::mouseClick(Dialog->spbMyFiles, Qt::LeftButton);
        EXPECT_EQ(tree->Root(), "rfPersonal");
        // Here the selected node is the root itself and has no parent in the tree, so Up switches
        // the tree to another root instead of moving the selection.
        QTest::mouseClick(Dialog->spbUp, Qt::LeftButton);
        EXPECT_EQ(tree->Root(), "rfMyComputer");
        Dialog->reject();
    });
}

TEST_F(DirDialog, TheHomeButtonShowsOnlyWithAHomeDirectory)
{
    Temp.MakeDir("Heim/Tief");
    QString dir = Docs();
    Run(dir, [&] {
        EXPECT_FALSE(Dialog->spbHome->isVisible());
        Dialog->reject();
    });
    Run(
        dir,
        [&] {
            EXPECT_TRUE(Dialog->spbHome->isVisible());
            EXPECT_EQ(Dialog->spbHome->toolTip(), "Standard: " + Win("Heim/Tief"));
            QTest::mouseClick(Dialog->spbHome, Qt::LeftButton);
            EXPECT_EQ(Dialog->ShellTreeView->Root(), "rfMyComputer");
            EXPECT_EQ(Dialog->ShellTreeView->Path(), Win("Heim/Tief"));
            // The Home button changes the current directory of the process as well as the tree,
            // which is why TearDown restores it.
            EXPECT_EQ(kernel::GetCurrentDirectoryW(), Win("Heim/Tief"));
            Dialog->reject();
        },
        false, Win("Heim/Tief"));

    // A home directory that is gone: an error that shows its name's control characters
    // escaped, and it leaves the history.
    Dialog->AddDirToHistory(Docs());
    // The hex escape ends at the bracket, which is no hex digit, so the name holds one escape
    // character followed by "[2J". The message must show it as the four characters \x1b.
    Dialog->AddDirToHistory(Win("Weg\x1b[2J"));
    Run(
        dir,
        [&] {
            const QString before = Dialog->ShellTreeView->Path();
            QString message;
            // Must be set up before the click, which returns only after the error box has been
            // closed.
            auto answered = WhenModal(IsMessageBox, [&](QWidget *box) {
                message = static_cast<QMessageBox *>(box)->text();
                PressButton(box, "OK");
            });
            QTest::mouseClick(Dialog->spbHome, Qt::LeftButton);
            EXPECT_TRUE(*answered);
            // Carriage returns are dropped so that the comparison does not depend on the kind of
            // line break in the message.
            EXPECT_EQ(message.remove('\r'), "Verzeichnis nicht gefunden:\n" + Win("Weg\\x1b[2J") + "!");
            EXPECT_EQ(Dialog->ShellTreeView->Path(), before) << "the tree stays";
            Dialog->reject();
        },
        false, Win("Weg\x1b[2J"));
    EXPECT_EQ(History(), QStringList{Docs()});
}

TEST_F(DirDialog, NewMakesEveryMissingLevelAndSelectsIt)
{
    Temp.MakeDir("Basis");
    Temp.MakeFile("Basis/Datei");
    QString dir = Win("Basis");
    EXPECT_TRUE(Run(dir, [&] {
        QString caption, prompt;
        auto typed = WhenModal(HasLineEdit, [&](QWidget *box) {
            caption = box->windowTitle();
            // Neither level exists yet, so a single input has to create Neu and then Tiefer inside
            // it.
            box->findChild<QLineEdit *>()->setText("Neu\\Tiefer");
            static_cast<QDialog *>(box)->accept();
        });
        QTest::mouseClick(Dialog->spbNew, Qt::LeftButton);
        EXPECT_TRUE(*typed);
        EXPECT_EQ(caption, Win("Basis"));
        EXPECT_TRUE(QFileInfo(Temp.Root() + "/Basis/Neu/Tiefer").isDir());
        EXPECT_EQ(Dialog->ShellTreeView->Root(), "rfMyComputer");
        EXPECT_EQ(Dialog->ShellTreeView->Path(), Win("Basis/Neu/Tiefer"));
        EXPECT_EQ(Text(), Win("Basis/Neu/Tiefer"));

        // Below a file no folder can be made: an error, and the tree stays.
        Dialog->ShellTreeView->SetPath(Win("Basis"));
        QString message;
        WhenModal(HasLineEdit, [&](QWidget *box) {
            box->findChild<QLineEdit *>()->setText("Datei\\x");
            static_cast<QDialog *>(box)->accept();
        });
        // Two waits run side by side. The first answers the input box; this one sees that box too,
        // does not accept it and tries again every 10 ms until the error box is up.
        auto shown = WhenModal(IsMessageBox, [&](QWidget *box) {
            message = static_cast<QMessageBox *>(box)->text();
            PressButton(box, "OK");
        });
        Dialog->spbNewClick();
        EXPECT_TRUE(*shown);
        EXPECT_EQ(message.remove('\r'),
                  "Das Verzeichnis:\n" + Win("Basis/Datei/x") + "\nkonnte nicht erstellt werden!");
        EXPECT_EQ(Dialog->ShellTreeView->Path(), Win("Basis"));

        // Cancelling the input box makes nothing.
        WhenModal(HasLineEdit, [](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
        Dialog->spbNewClick();
        // Only Neu is left from the first part: neither the failed attempt below Datei nor the
        // cancelled input added a folder. The file Datei is not listed because of the filter.
        EXPECT_EQ(QDir(Temp.Root() + "/Basis").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Neu"});
        QTest::mouseClick(Dialog->btbOK, Qt::LeftButton);
    }));
    EXPECT_EQ(dir, Win("Basis"));
}

TEST_F(DirDialog, DeleteAsksOnlyWhenFilesLieBelow)
{
    // Leer holds another empty folder, so the check for files has to look through all levels and
    // must not take a subfolder as content.
    Temp.MakeDir("Eltern/Leer/Auch leer");
    Temp.MakeFile("Eltern/Voll/tief/datei.txt", "x");
    QString dir = Win("Eltern/Leer");
    Run(dir, [&] {
        TShellTreeView *tree = Dialog->ShellTreeView;
        // Only empty folders below: no question.
        Dialog->itmDeleteClick();
        EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/Eltern/Leer"));
        // After a deletion the selection moves to the parent, as the selected node itself is gone.
        EXPECT_EQ(tree->Path(), Win("Eltern"));
        EXPECT_EQ(NodeOf(Win("Eltern/Leer")), nullptr) << "the tree shows it no more";

        // Files below: the user is asked; "Nein" keeps the folder.
        tree->SetPath(Win("Eltern/Voll"));
        QString question;
        auto asked = WhenModal(IsMessageBox, [&](QWidget *box) {
            question = static_cast<QMessageBox *>(box)->text();
            PressButton(box, "Nein");
        });
        Dialog->itmDeleteClick();
        EXPECT_TRUE(*asked);
        EXPECT_EQ(question, QString::fromUtf8("Das Verzeichnis ist nicht leer, trotzdem löschen?"));
        EXPECT_TRUE(QFileInfo::exists(Temp.Root() + "/Eltern/Voll/tief/datei.txt"));
        EXPECT_EQ(tree->Path(), Win("Eltern/Voll"));

        // The flag is not needed here: if the question did not come, the wait would record a
        // failure by itself.
        WhenModal(IsMessageBox, [](QWidget *box) { PressButton(box, "Ja"); });
        Dialog->itmDeleteClick();
        EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/Eltern/Voll"));
        EXPECT_EQ(tree->Path(), Win("Eltern"));
        // Eltern had the two children Leer and Voll, and both are deleted by now.
        EXPECT_EQ(tree->currentItem()->childCount(), 0);
        Dialog->reject();
    });
}

TEST_F(DirDialog, F5AndTheMenuReadTheSelectedFolderAgain)
{
    Temp.MakeDir("Ordner");
    QString dir = Win("Ordner");
    Run(dir, [&] {
        TShellTreeView *tree = Dialog->ShellTreeView;
        EXPECT_EQ(tree->currentItem()->childCount(), 0);
        // The folder is made on disk behind the tree's back, so the child count stays 0 until the
        // tree reads the folder again.
        Temp.MakeDir("Ordner/Neu");
        // Whichever control has the focus.
        Dialog->cbxSelectedDir->setFocus();
        // Focus given to the combo box can end up on its inner line edit. Asking the application
        // for the focused widget sends the key where a real key press would go.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_F5, Qt::ControlModifier);
        EXPECT_EQ(tree->currentItem()->childCount(), 0) << "not with a modifier";
        QTest::keyClick(focused, Qt::Key_F5);
        EXPECT_EQ(tree->currentItem()->childCount(), 1);

        Temp.MakeDir("Ordner/Noch einer");
        TMenuItem *update = nullptr;
        for (int i = 0; i < Dialog->PopupMenu->Count(); ++i)
            if (Dialog->PopupMenu->Items(i)->Caption() == "A&ktualisieren")
                update = Dialog->PopupMenu->Items(i);
        ASSERT_NE(update, nullptr);
        update->Click();
        EXPECT_EQ(tree->currentItem()->childCount(), 2);
        Dialog->reject();
    });
    // A right click selects the node under the pointer and opens the popup menu
    // there (not the shell's context menu).
    Run(dir, [&] {
        TShellTreeView *tree = Dialog->ShellTreeView;
        // The parent is chosen because it is not the current item, so the test can tell whether
        // the right click moved the selection.
        QTreeWidgetItem *parent = tree->currentItem()->parent();
        const QPoint at = tree->visualItemRect(parent).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        // A simulated mouse press brings no context menu event, which normally comes from the
        // window system. It is therefore sent by hand, with the position both in the viewport and
        // on the screen.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menuEvent);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        EXPECT_EQ(tree->currentItem(), parent);
        EXPECT_TRUE(Dialog->PopupMenu->AsQMenu()->isVisible());
        // The menu is closed before the dialog, so that no popup stays open when the modal loop
        // ends.
        Dialog->PopupMenu->AsQMenu()->close();
        Dialog->reject();
    });
    QStringList captions;
    for (int i = 0; i < Dialog->PopupMenu->Count(); ++i)
        captions << Dialog->PopupMenu->Items(i)->Caption();
    EXPECT_EQ(captions, QStringList({"Verzeichnis &erstellen", QString::fromUtf8("Verzeichnis &löschen"), "-",
                                     "A&ktualisieren", "&Abbrechen"}));
}

TEST_F(DirDialog, TheFilePanelFollowsFileViewAndTheCheckBox)
{
    EXPECT_EQ(Dialog->size(), QSize(799, 326)) << "the designed client size";
    EXPECT_EQ(Dialog->PanelRight->width(), 390);
    EXPECT_EQ(Dialog->panRoot->width(), 88);
    // The four buttons lie without gaps: each top is 56, the button height, below the one before
    // (2, 58, 114, 170). A margin of 2 on both sides of the 84 wide buttons gives the panel width
    // of 88.
    const int tops[] = {2, 58, 114, 170};
    const QToolButton *roots[] = {Dialog->spbDesktop, Dialog->spbMyFiles, Dialog->spbComputer, Dialog->spbNetwork};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(roots[i]->geometry(), QRect(2, tops[i], 84, 56));

    Temp.MakeFile("Ordner/brief.txt");
    QString dir = Win("Ordner");
    // The box is checked on purpose: when Execute is called without the file view, that must win
    // over the check mark.
    Dialog->cbxFiles->setChecked(true);
    Run(dir, [&] {
        EXPECT_FALSE(Dialog->cbxFiles->isVisible()) << "FileView False";
        EXPECT_FALSE(Dialog->PanelRight->isVisible());
        // Hiding the file panel takes 393 pixels off the 799: the panel's 390 and 3 for the
        // splitter.
        EXPECT_EQ(Dialog->width(), 406);
        Dialog->reject();
    });
    Run(
        dir,
        [&] {
            EXPECT_TRUE(Dialog->cbxFiles->isVisible());
            EXPECT_TRUE(Dialog->PanelRight->isVisible());
            EXPECT_EQ(Dialog->width(), 799);
            EXPECT_EQ(Dialog->ShellListView->FolderCount(), 1);
            EXPECT_EQ(Dialog->ShellListView->Column(0).Width, 20 * Dialog->ShellListView->CharWidth());
            QTest::mouseClick(Dialog->cbxFiles, Qt::LeftButton);
            EXPECT_FALSE(Dialog->PanelRight->isVisible());
            EXPECT_EQ(Dialog->width(), 406);
            QTest::mouseClick(Dialog->cbxFiles, Qt::LeftButton);
            EXPECT_EQ(Dialog->width(), 799);

            // Dragging the splitter 50 pixels to the left widens the file panel; the
            // form keeps its width.
            QWidget *bar = Dialog->Splitter;
            // The points are relative to the splitter. From x = 1 to x = -49 makes 50 pixels to
            // the left, so the file panel grows from 390 to 440 and the left one shrinks from 406
            // to 356.
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 100));
            QTest::mouseMove(bar, QPoint(-49, 100));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-49, 100));
            EXPECT_EQ(Dialog->PanelRight->width(), 440);
            EXPECT_EQ(Dialog->PanelLeft->width(), 356);
            EXPECT_EQ(Dialog->width(), 799);
            Dialog->reject();
        },
        true);
}

TEST_F(DirDialog, SettingsAreReadFromAndWrittenToTheGivenSection)
{
    const QString ini = Win("dialog.ini");
    {
        TIniFile file(ini);
        // Writes History0 to History15. Entry 15 is one more than the dialog reads and entry 3 is
        // empty, so 15 read less 1 empty leaves the 14 checked below.
        for (int i = 0; i < 16; ++i)
            file.WriteString("Dlg", "History" + QString::number(i), i == 3 ? QString() : Win("h" + QString::number(i)));
        file.WriteInteger("Dlg", "Top", 40);
        file.WriteInteger("Dlg", "Left", 30);
        file.WriteInteger("Dlg", "Height", 300);
        file.WriteInteger("Dlg", "DirWidth", 350);
        file.WriteInteger("Dlg", "FileWidth", 200);
        file.WriteBool("Dlg", "Fileview", true);
        // A foreign section that must still be there after the dialog has written its own.
        file.WriteString("Andere", "Key", "bleibt");
    }
    Dialog->LoadFromIni(ini, "Dlg");
    EXPECT_EQ(History().size(), 14) << "History0 to History14, the empty one left out";
    EXPECT_EQ(History().last(), Win("h14"));
    EXPECT_EQ(Dialog->pos(), QPoint(30, 40));
    EXPECT_EQ(Dialog->height(), 300);
    EXPECT_EQ(Dialog->PanelLeft->width(), 350);
    EXPECT_EQ(Dialog->PanelRight->width(), 200);
    EXPECT_TRUE(Dialog->cbxFiles->isChecked());
    for (int i = 0; i < 3; ++i)
        Dialog->AddDirToHistory(Win("neu" + QString::number(i)));
    // Destroying the dialog writes the settings back to the file and section given to LoadFromIni.
    Dialog.reset();

    TIniFile file(ini);
    // 14 entries read plus 3 added make 17, numbered 0 to 16. The last is neu2, and History17 must
    // not exist.
    EXPECT_EQ(file.ReadString("Dlg", "History16", "?"), Win("neu2")) << "all entries are written, also beyond 15";
    // The entries are numbered anew on writing: with the empty one gone, h4 moves from place 4 to
    // place 3.
    EXPECT_EQ(file.ReadString("Dlg", "History3", "?"), Win("h4"));
    EXPECT_FALSE(file.ValueExists("Dlg", "History17"));
    EXPECT_EQ(file.ReadInteger("Dlg", "Top", 0), 40);
    EXPECT_EQ(file.ReadInteger("Dlg", "Left", 0), 30);
    EXPECT_EQ(file.ReadInteger("Dlg", "Height", 0), 300);
    EXPECT_EQ(file.ReadInteger("Dlg", "DirWidth", 0), 350);
    EXPECT_EQ(file.ReadInteger("Dlg", "FileWidth", 0), 200);
    EXPECT_EQ(file.ReadString("Dlg", "Fileview", "?"), "1");
    EXPECT_EQ(file.ReadString("Andere", "Key", "?"), "bleibt");

    // Without LoadFromIni nothing is written.
    ASSERT_TRUE(QFile::remove(Temp.Root() + "/dialog.ini"));
    // This new dialog never gets a file name, so its history ends with it. The old file was
    // removed first, so any file found afterwards would have been written by this dialog.
    Dialog = std::make_unique<TShellDirDialog>();
    Dialog->AddDirToHistory(Docs());
    Dialog.reset();
    EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/dialog.ini"));
}

}  // namespace
