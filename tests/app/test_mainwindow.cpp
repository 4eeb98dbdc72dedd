// The main window driven as a user drives it, offscreen, on a temporary home and
// drive map: choosing a folder in the tree, typing a target and a name, creating the
// shortcut, clicking it in the list, the file dialog, F5, and the settings and
// histories that a second start finds again.

#include "app/CxMain.h"

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "history/HListBox.h"
#include "platform/com/Com.h"
#include "platform/framework/Application.h"
#include "platform/framework/IniFiles.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellChangeNotifier.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellModule.h"
#include "shellctrls/ShellTreeView.h"
#include "platform/framework/Dialogs.h"
#include "support/WinShell.h"
#include "tests/common/TempHome.h"

namespace {

bool WaitFor(const std::function<bool()> &condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

class MainWindow : public TempHomeTest {
protected:
    void SetUp() override
    {
        FBlocks = LiveMallocBlocks();
        FObjects = LiveComObjects();
        Module = std::make_unique<TShellCtrlsModule>();
        Shown = Application()->ShownExceptions().size();
    }
    void TearDown() override
    {
        Close();
        Module.reset();
        EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "a change worker still runs";
        EXPECT_EQ(LiveMallocBlocks(), FBlocks) << "identifier lists leaked";
        EXPECT_EQ(LiveComObjects(), FObjects) << "COM objects leaked";
        EXPECT_EQ(Application()->ShownExceptions().mid(Shown), QStringList()) << "no message for the user";
    }

    // Starts the window as the program does and waits until it shows a folder.
    TfrmCorvex *Open()
    {
        Form = std::make_unique<TfrmCorvex>();
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        EXPECT_TRUE(WaitFor([this] { return Form->ShellTreeView->currentItem() != nullptr; }));
        return Form.get();
    }
    void Close() { Form.reset(); }

    QString Win(const QString &relative) const
    {
        QString rel = relative;
        return "C:\\" + rel.replace('/', '\\');
    }
    QString DesktopWin() const { return Win("home/user/Desktop"); }

    // Clicks the tree's node with the given text below the selected root.
    void ClickTreeNode(const QString &text)
    {
        QTreeWidgetItem *found = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            const auto items = Form->ShellTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            found = items.isEmpty() ? nullptr : items.first();
            return found != nullptr;
        })) << text.toStdString();
        Form->ShellTreeView->scrollToItem(found);
        const QRect rect = Form->ShellTreeView->visualItemRect(found);
        QTest::mouseClick(Form->ShellTreeView->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(Form->ShellTreeView->currentItem(), found);
    }

    QStringList ListNames() const
    {
        QStringList names;
        for (int i = 0; i < Form->ShellListView->FolderCount(); ++i)
            names << Form->ShellListView->Folders(i)->DisplayName();
        return names;
    }

    void ClickListItem(const QString &name)
    {
        QAbstractItemView *view = Form->ShellListView->ItemView();
        const int row = ListNames().indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    static void Type(THistoryCombo *combo, const QString &text)
    {
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        QTest::sendKeyEvent(QTest::Click, combo->lineEdit(), Qt::Key_unknown, text, {});
    }

    std::unique_ptr<TShellCtrlsModule> Module;
    std::unique_ptr<TfrmCorvex> Form;

private:
    long FBlocks = 0, FObjects = 0;
    qsizetype Shown = 0;
};

TEST_F(MainWindow, FirstRunShowsTheDefaults)
{
    TfrmCorvex *w = Open();
    EXPECT_EQ(w->hcbName->Text(), QString::fromUtf8("Neue Verknüpfung"));
    EXPECT_EQ(w->hcbLink->Text(), Win("home/user/Dokumente"));
    EXPECT_EQ(w->hcbName->count(), 0);
    EXPECT_EQ(w->hcbLink->count(), 0);
    EXPECT_EQ(w->ShellTreeView->currentItem(), w->ShellTreeView->topLevelItem(0)) << "the desktop";
    EXPECT_EQ(w->ShellTreeView->SelectedFolder()->PathName(), DesktopWin());
}

TEST_F(MainWindow, CreatesTheShortcutTheUserAskedFor)
{
    Temp.MakeFile("Daten/brief.txt", "Hallo");
    Temp.MakeDir("home/user/Desktop/Ablage");
    Temp.MakeFile("home/user/Desktop/Ablage/liesmich.txt");
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    ASSERT_TRUE(WaitFor([&] { return w->ShellTreeView->Path() == DesktopWin() + "\\Ablage"; }));
    EXPECT_EQ(ListNames(), QStringList()) << "only shortcut files are listed";

    Type(w->hcbLink, Win("Daten/brief.txt"));
    Type(w->hcbName, "Notiz");
    QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);

    const QString file = Temp.Home() + "/Desktop/Ablage/Notiz.lnk";
    ASSERT_TRUE(QFileInfo::exists(file));
    if (!QStandardPaths::findExecutable("lnkinfo").isEmpty()) {
        QProcess lnkinfo;
        lnkinfo.start("lnkinfo", {file});
        ASSERT_TRUE(lnkinfo.waitForFinished());
        EXPECT_TRUE(QString::fromUtf8(lnkinfo.readAllStandardOutput()).contains("Local path\t\t\t: " + Win("Daten/brief.txt")));
    }
    // The tree's change notifier brings the new file into the list by itself.
    ASSERT_TRUE(WaitFor([&] { return ListNames() == QStringList{"Notiz.lnk"}; })) << ListNames().join(',').toStdString();
    EXPECT_EQ(w->hcbLink->HistoryList()->Count(), 1);
    EXPECT_EQ(w->hcbName->HistoryList()->Count(), 1);

    // Clicking it shows its target and puts its name into the name field.
    Type(w->hcbName, "anders");
    ClickListItem("Notiz.lnk");
    EXPECT_EQ(w->lblLinkPath->text(), Win("Daten/brief.txt"));
    EXPECT_EQ(w->hcbName->Text(), "Notiz");

    // "Kopieren" takes the shown target into the target field.
    Type(w->hcbLink, "x");
    QTest::mouseClick(w->btnCopy, Qt::LeftButton);
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten/brief.txt"));
}

// A shortcut handed over on the command line or by a second start: the tree moves to
// its folder, the list selects it and its target is shown, before and after showing.
TEST_F(MainWindow, OpensAShortcutFileAtItsFolderWithItSelected)
{
    Temp.MakeFile("Daten/Bericht.txt", "Hallo");
    Temp.MakeDir("home/user/Desktop/Ablage/Tief");
    CreateShortcut(DesktopWin() + "\\Ablage\\Tief\\Bericht.lnk", Win("Daten/Bericht.txt"), {}, {}, {});
    CreateShortcut(Win("home/user/Dokumente/Plan.lnk"), Win("Daten"), {}, {}, {});
    Temp.MakeFile("home/user/Dokumente/kaputt.lnk", "no shortcut");

    struct TCase {
        const char *what;
        QString file, folder, name, target;
    } const cases[] = {
        {"handed over before the window shows", DesktopWin() + "\\Ablage\\Tief\\Bericht.lnk",
         DesktopWin() + "\\Ablage\\Tief", "Bericht", Win("Daten/Bericht.txt")},
        {"handed over to the shown window", Win("home/user/Dokumente/plan.LNK"), Win("home/user/Dokumente"), "plan",
         Win("Daten")},
    };
    Form = std::make_unique<TfrmCorvex>();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        Form->OpenShortcutFile(c.file);
        if (!Form->isVisible()) {
            Form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        }
        ASSERT_TRUE(WaitFor([&] { return Form->ShellTreeView->Path() == c.folder; }))
            << Form->ShellTreeView->Path().toStdString();
        TShellFolder *selected = Form->ShellListView->SelectedFolder();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->PathName().compare(c.file, Qt::CaseInsensitive), 0) << selected->PathName().toStdString();
        EXPECT_EQ(Form->lblLinkPath->text(), c.target);
        EXPECT_EQ(Form->hcbName->Text(), c.name);
    }

    // A file that is no shortcut is told, and the window stays where it was.
    QString told;
    QTimer::singleShot(0, [&] {
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 3000);
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            told = box->text();
            box->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    Form->OpenShortcutFile(Win("home/user/Dokumente/kaputt.lnk"));
    EXPECT_TRUE(told.contains("kaputt.lnk")) << "told: " << told.toStdString();
    EXPECT_EQ(Form->ShellTreeView->Path(), Win("home/user/Dokumente"));
}

TEST_F(MainWindow, NamesWithADotGetNoExtensionAndCapitalExtensionsAreListed)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    Type(w->hcbLink, Win("home"));
    Type(w->hcbName, "Version 1.2");
    QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(Temp.Home() + "/Desktop/Ablage/Version 1.2"));

    Type(w->hcbName, "GROSS.LNK");
    QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return ListNames() == QStringList{"GROSS.LNK"}; })) << ListNames().join(',').toStdString();
    ClickListItem("GROSS.LNK");
    EXPECT_EQ(w->hcbName->Text(), "GROSS");
    EXPECT_EQ(w->lblLinkPath->text(), Win("home"));
}

TEST_F(MainWindow, SecondStartRestoresFolderTextsAndHistories)
{
    Temp.MakeDir("home/user/Desktop/Ablage/Tief");
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    w->ShellTreeView->currentItem()->setExpanded(true);
    ClickTreeNode("Tief");
    for (const char *name : {"eins", "zwei"}) {
        Type(w->hcbLink, Win(QString("home/") + name));
        Type(w->hcbName, name);
        QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);
    }
    Type(w->hcbName, "noch offen");
    Close();

    w = Open();
    EXPECT_EQ(w->ShellTreeView->Path(), DesktopWin() + "\\Ablage\\Tief");
    EXPECT_EQ(w->hcbName->Text(), "noch offen");
    EXPECT_EQ(w->hcbLink->Text(), Win("home/zwei"));
    const QStringList names = {w->hcbName->itemText(0), w->hcbName->itemText(1)};
    EXPECT_EQ(names, QStringList({"zwei", "eins"}));
    EXPECT_EQ(w->hcbLink->itemText(0), Win("home/zwei"));
    EXPECT_EQ(w->hcbLink->count(), 2);
}

TEST_F(MainWindow, ARememberedFolderThatIsGoneFallsBackToTheDesktop)
{
    Temp.MakeDir("home/user/Desktop/Weg");
    TfrmCorvex *w = Open();
    ClickTreeNode("Weg");
    Close();
    QDir(Temp.Home() + "/Desktop/Weg").removeRecursively();

    w = Open();  // TearDown checks that no message was shown
    EXPECT_EQ(w->ShellTreeView->Path(), DesktopWin());
    Close();
    TIniFile ini(Win("home/user/.config/Zentrovia/test_app.ini"));
    EXPECT_EQ(ini.ReadString("Config", "LinkPath", "?"), DesktopWin());
}

TEST_F(MainWindow, F5RefreshesTheSelectedFolderOnlyWithoutModifiers)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    TfrmCorvex *w = Open();
    w->ShellTreeView->SetAutoRefresh(false);  // only the key may bring the change
    ClickTreeNode("Ablage");
    Temp.MakeDir("home/user/Desktop/Ablage/Neu");
    QTest::keyClick(w->hcbName->lineEdit(), Qt::Key_F5, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->ShellTreeView->currentItem()->childCount(), 0);
    QTest::keyClick(w->hcbName->lineEdit(), Qt::Key_F5);  // whichever control has the focus
    EXPECT_EQ(w->ShellTreeView->currentItem()->childCount(), 1);
}

// Runs action while a modal file dialog is up; check gets the dialog, then it is closed.
void WithFileDialog(const std::function<void()> &action, const std::function<void(QFileDialog *)> &check)
{
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    int tries = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            timer.stop();
            seen = true;
            check(dialog);
            if (dialog->isVisible())
                dialog->reject();
        } else if (++tries > 250) {
            timer.stop();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer.start();
    action();
    EXPECT_TRUE(seen) << "no file dialog came up";
}

TEST_F(MainWindow, FileDialogStartsWhereTheTargetPointsAndReturnsAWindowsPath)
{
    Temp.MakeFile("Daten/brief.doc");
    Temp.MakeFile("Daten/prog.exe");
    TfrmCorvex *w = Open();

    w->hcbLink->SetText(Win("Daten"));  // no extension: a folder, no file name
    WithFileDialog([&] { w->btnFileClick(); }, [&](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Datei auswählen"));
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(Temp.Root() + "/Daten").canonicalPath());
        EXPECT_EQ(d->nameFilters(), QStringList({"Programme (*.exe)", "alle (*.*)"}));
        EXPECT_EQ(d->selectedNameFilter(), "Programme (*.exe)");
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    });
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten")) << "cancel changes nothing";

    w->hcbLink->SetText(Win("Daten/brief.doc"));
    WithFileDialog([&] { w->btnFileClick(); }, [&](QFileDialog *d) {
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(Temp.Root() + "/Daten").canonicalPath());
        ASSERT_FALSE(d->selectedFiles().isEmpty());
        EXPECT_EQ(QFileInfo(d->selectedFiles().first()).fileName(), "brief.doc");
        // The user waits for the folder to show, types another name and confirms (the
        // dialog puts the preselected name back once its folder has been read).
        auto *files = d->findChild<QAbstractItemView *>("listView");
        auto *name = d->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(files && name);
        ASSERT_TRUE(WaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 1; }));
        ASSERT_TRUE(WaitFor([&] {
            if (name->text() != "prog.exe")
                name->setText("prog.exe");
            QCoreApplication::processEvents();
            return name->text() == "prog.exe";
        }));
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten/prog.exe"));
    EXPECT_EQ(w->hcbLink->itemText(0), Win("Daten/prog.exe"));

    w->hcbLink->SetText("");  // empty: the documents folder
    WithFileDialog([&] { w->btnFileClick(); }, [&](QFileDialog *d) {
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(Temp.Documents()).canonicalPath());
    });
}

TEST_F(MainWindow, WideningStretchesTheFieldsAndKeepsTheButtonsRight)
{
    TfrmCorvex *w = Open();
    EXPECT_EQ(w->centralWidget()->size(), QSize(681, 470));
    auto rightGap = [w](QWidget *c) { return w->width() - c->mapTo(w, QPoint(c->width(), 0)).x(); };
    const int comboWidth = w->hcbLink->width(), nameWidth = w->hcbName->width(), label = w->lblLinkPath->width();
    const int quitGap = rightGap(w->btnQuit), fileGap = rightGap(w->btnFile);
    w->resize(w->width() + 200, w->height());
    ASSERT_TRUE(WaitFor([&] { return w->hcbLink->width() == comboWidth + 200; }));
    EXPECT_EQ(w->hcbName->width(), nameWidth + 200);
    EXPECT_EQ(w->lblLinkPath->width(), label + 200);
    EXPECT_EQ(rightGap(w->btnQuit), quitGap);
    EXPECT_EQ(rightGap(w->btnFile), fileGap);
    EXPECT_EQ(w->btnCopy->toolTip(), "Kopieren");
    EXPECT_EQ(w->btnFolder->toolTip(), QString::fromUtf8("Verzeichnis auswählen"));
    EXPECT_EQ(w->btnFile->toolTip(), QString::fromUtf8("Datei auswählen"));
}

} // namespace
