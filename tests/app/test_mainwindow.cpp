// The main window driven as a user drives it, offscreen, on a temporary home and
// drive map: choosing a folder in the tree, typing a target and a name, creating the
// shortcut, clicking it in the list, the file dialog, F5, and the settings and
// histories that a second start finds again.

#include "app/CxMain.h"

#include <cstring>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QDirIterator>
#include <QMessageBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include "dialogs/PropertiesDlg.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShellOpenDlg.h"
#include "history/HListBox.h"
#include "platform/com/Com.h"
#include "platform/framework/Application.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/IniFiles.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellChangeNotifier.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellModule.h"
#include "shellctrls/ShellTreeView.h"
#include "platform/framework/Dialogs.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/ShellVerb.h"
#include "tests/common/WaitFor.h"

namespace {

class MainWindow : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        Module = std::make_unique<TShellCtrlsModule>();
        FShown = Application()->ShownExceptions().size();
    }
    void TearDown() override
    {
        Close();
        Module.reset();
        EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "a change worker still runs";
        LeakCheckedTest::TearDown();
        EXPECT_EQ(Application()->ShownExceptions().mid(FShown), QStringList()) << "no message for the user";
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
    qsizetype FShown = 0;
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
        EXPECT_TRUE(
            QString::fromUtf8(lnkinfo.readAllStandardOutput()).contains("Local path\t\t\t: " + Win("Daten/brief.txt")));
    }
    // The new shortcut is listed, selected and its target shown at once.
    EXPECT_EQ(ListNames(), QStringList{"Notiz.lnk"});
    ASSERT_NE(w->ShellListView->SelectedFolder(), nullptr);
    EXPECT_EQ(w->ShellListView->SelectedFolder()->PathName(), DesktopWin() + "\\Ablage\\Notiz.lnk");
    EXPECT_EQ(w->lblLinkPath->text(), Win("Daten/brief.txt"));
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
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, std::chrono::seconds(3));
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

TEST_F(MainWindow, NamesWithADotKeepItAndGetLnkAndCapitalExtensionsAreListed)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    Type(w->hcbLink, Win("home"));
    Type(w->hcbName, "Version 1.2");
    QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(Temp.Home() + "/Desktop/Ablage/Version 1.2.lnk"))
        << "the typed dot stays, .lnk is added";
    EXPECT_FALSE(QFileInfo::exists(Temp.Home() + "/Desktop/Ablage/Version 1.2"));

    Type(w->hcbName, "GROSS.LNK");
    QTest::mouseClick(w->btnCreateLink, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        return ListNames() == QStringList{"GROSS.LNK", "Version 1.2.lnk"};
    })) << ListNames().join(',').toStdString();
    ClickListItem("GROSS.LNK");
    EXPECT_EQ(w->hcbName->Text(), "GROSS");
    EXPECT_EQ(w->lblLinkPath->text(), Win("home"));
}

// Moving through the list with the keyboard shows each shortcut as a click does; a
// change of the folder on disk does not touch the name being typed.
TEST_F(MainWindow, TheShownTargetFollowsTheKeyboard)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    CreateShortcut(DesktopWin() + "\\Ablage\\Eins.lnk", Win("eins"), {}, {}, {});
    CreateShortcut(DesktopWin() + "\\Ablage\\Zwei.lnk", Win("zwei"), {}, {}, {});
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    ClickListItem("Eins.lnk");
    EXPECT_EQ(w->lblLinkPath->text(), Win("eins"));
    QAbstractItemView *view = w->ShellListView->ItemView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(w->lblLinkPath->text(), Win("zwei"));
    EXPECT_EQ(w->hcbName->Text(), "Zwei");
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(w->lblLinkPath->text(), Win("eins"));

    Type(w->hcbName, "im Entstehen");
    CreateShortcut(DesktopWin() + "\\Ablage\\Drei.lnk", Win("drei"), {}, {}, {});
    ASSERT_TRUE(WaitFor([&] { return ListNames().size() == 3; }));
    EXPECT_EQ(w->hcbName->Text(), "im Entstehen");
}

// The label never names the target of a shortcut that is gone: renamed or deleted,
// its target goes; the name being typed stays.
TEST_F(MainWindow, AShownShortcutThatGoesTakesItsTargetWithIt)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    CreateShortcut(DesktopWin() + "\\Ablage\\Eins.lnk", Win("eins"), {}, {}, {});
    CreateShortcut(DesktopWin() + "\\Ablage\\Zwei.lnk", Win("zwei"), {}, {}, {});
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    const QString folder = Temp.Home() + "/Desktop/Ablage/";
    ClickListItem("Zwei.lnk");
    ASSERT_EQ(w->lblLinkPath->text(), Win("zwei"));
    ASSERT_TRUE(QFile::remove(folder + "Eins.lnk"));  // another shortcut: the label stays
    ASSERT_TRUE(WaitFor([&] { return ListNames() == QStringList({"Zwei.lnk"}); }));
    EXPECT_EQ(w->lblLinkPath->text(), Win("zwei"));

    Type(w->hcbName, "im Entstehen");
    ASSERT_TRUE(QFile::rename(folder + "Zwei.lnk", folder + "Drei.lnk"));
    ASSERT_TRUE(WaitFor([&] { return ListNames() == QStringList({"Drei.lnk"}); }));
    EXPECT_EQ(w->lblLinkPath->text(), QString());
    EXPECT_EQ(w->hcbName->Text(), "im Entstehen");
    ClickListItem("Drei.lnk");
    EXPECT_EQ(w->lblLinkPath->text(), Win("zwei"));
    ASSERT_TRUE(QFile::remove(folder + "Drei.lnk"));
    ASSERT_TRUE(WaitFor([&] { return ListNames().isEmpty(); }));
    EXPECT_EQ(w->lblLinkPath->text(), QString());
}

// The target label draws file names as they are (no markup) and shows a target of
// many lines whole; its tool tip holds the whole path.
TEST_F(MainWindow, TheShownTargetIsPlainAndWhole)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    const QString longTarget = Win(
        QString::fromUtf8("Daten/Ein Ordner mit einem recht langen Namen/noch ein Ordner mit langem Namen/"
                          "und ein dritter Ordner/ein vierter Ordner mit noch einem langen Namen/ein fünfter Ordner/"
                          "DateinameOhneLeerzeichenDerSehrLangIstUndNichtPasstUndNochLängerWird/Tom&lt;Jerry.txt"));
    CreateShortcut(DesktopWin() + "\\Ablage\\Lang.lnk", longTarget, {}, {}, {});
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    ClickListItem("Lang.lnk");
    QLabel *label = w->lblLinkPath;
    EXPECT_EQ(label->text(), longTarget);
    EXPECT_EQ(label->toolTip(), longTarget);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                           Qt::AlignLeft | Qt::TextWrapAnywhere, longTarget);
    EXPECT_GT(needed.height(), 2 * label->fontMetrics().height()) << "the case needs three lines or more";
    EXPECT_GE(label->contentsRect().height(), needed.height()) << "every line is shown";
    EXPECT_GE(w->ShellListView->height(), 100) << "the list keeps its room";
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

// Starting at a remembered folder, or reaching one without a click, must still move
// the tree's change notifier there: a shortcut written by someone else shows up.
TEST_F(MainWindow, TheListFollowsTheDiskAtARememberedFolder)
{
    Temp.MakeDir("home/user/Desktop/Ablage/Tief");
    Temp.MakeDir("home/user/.config/Zentrovia");
    {
        TIniFile ini(Win("home/user/.config/Zentrovia/test_app.ini"));
        ini.WriteString("Config", "LinkPath", DesktopWin() + "\\Ablage");
    }
    TfrmCorvex *w = Open();
    ASSERT_EQ(w->ShellTreeView->Path(), DesktopWin() + "\\Ablage");
    CreateShortcut(DesktopWin() + "\\Ablage\\Von aussen.lnk", Win("home"), {}, {}, {});
    EXPECT_TRUE(WaitFor([&] { return ListNames() == QStringList{"Von aussen.lnk"}; }))
        << ListNames().join(',').toStdString();

    // Moved by code (as Backspace in the list does), not by a click.
    w->ShellTreeView->SetPath(DesktopWin() + "\\Ablage\\Tief");
    ASSERT_EQ(w->ShellTreeView->Path(), DesktopWin() + "\\Ablage\\Tief");
    CreateShortcut(DesktopWin() + "\\Ablage\\Tief\\Tiefer.lnk", Win("home"), {}, {}, {});
    EXPECT_TRUE(WaitFor([&] { return ListNames() == QStringList{"Tiefer.lnk"}; }))
        << ListNames().join(',').toStdString();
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

TEST_F(MainWindow, F5RefreshesTheSelectedFolderOnceOnlyWithoutModifiers)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    TfrmCorvex *w = Open();
    w->ShellTreeView->SetAutoRefresh(false);  // only the key may bring the change
    ClickTreeNode("Ablage");
    Temp.MakeDir("home/user/Desktop/Ablage/Neu");
    int readings = 0;  // each refresh of the node reads its one child once
    w->ShellTreeView->SetOnAddFolder([&](auto *, TShellFolder *folder, bool &) {
        if (folder->DisplayName() == "Neu")
            ++readings;
    });
    QTest::keyClick(w->hcbName->lineEdit(), Qt::Key_F5, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->ShellTreeView->currentItem()->childCount(), 0);
    EXPECT_EQ(readings, 0);
    // Whichever control has the focus, and however deep it sits, one press is one refresh.
    const std::vector<QWidget *> receivers = {w->hcbName->lineEdit(), w->ShellTreeView, w->ShellListView->ItemView(),
                                              w};
    for (QWidget *receiver : receivers) {
        readings = 0;
        QTest::keyClick(receiver, Qt::Key_F5);
        EXPECT_EQ(readings, 1) << receiver->metaObject()->className();
    }
    EXPECT_EQ(w->ShellTreeView->currentItem()->childCount(), 1);
}

// Runs action while a modal dialog of type Dialog is up; check gets the dialog, then
// it is closed if check left it open.
template<class Dialog>
void WithModal(const std::function<void()> &action, const std::function<void(Dialog *)> &check)
{
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    int tries = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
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
    EXPECT_TRUE(seen) << "no " << Dialog::staticMetaObject.className() << " came up";
}

void WithFileDialog(const std::function<void()> &action, const std::function<void(TShellOpenDialog *)> &check)
{
    WithModal<TShellOpenDialog>(action, check);
}

// Presses "Verknüpfung anlegen" and returns the text of the message box it brings up
// (empty when none came); the box is closed with its default button, or with answer.
QString CreateAndReadBox(TfrmCorvex *w, const QString &answer = {})
{
    QString text;
    WithModal<QMessageBox>([&] { QTest::mouseClick(w->btnCreateLink, Qt::LeftButton); },
                           [&](QMessageBox *box) {
                               text = box->text();
                               QAbstractButton *button = box->defaultButton();
                               for (QAbstractButton *b : box->buttons())
                                   if (!answer.isEmpty() && b->text() == answer)
                                       button = b;
                               if (!button)
                                   button = box->buttons().value(0);
                               if (button)
                                   button->click();
                           });
    return text;
}

// Every file below folder (Linux path), with its contents.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files[file.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return files;
}

// Mounts a tmpfs at folder (made when missing) with the given options, and takes it
// away again; ok() is false where the tests may not mount (then they skip).
class TTmpfs {
public:
    TTmpfs(const QString &folder, const QString &options) : FFolder(folder)
    {
        QDir().mkpath(folder);
        FOk = QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "veltrane-test", folder}) == 0;
    }
    // Detached even while busy: the window still watches the folder when this goes.
    ~TTmpfs()
    {
        if (FOk)
            QProcess::execute("umount", {"--lazy", FFolder});
    }
    bool ok() const { return FOk; }
    void Remount(const QString &options) { QProcess::execute("mount", {"-o", "remount," + options, FFolder}); }

private:
    QString FFolder;
    bool FOk = false;
};

TEST_F(MainWindow, NamesThatWouldNotBeAListedShortcutAreRefused)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    Type(w->hcbLink, Win("home"));
    const auto before = FilesBelow(Temp.Root());
    struct TCase {
        const char *name;
        const char *reason;
    };
    const TCase cases[] = {
        {"", "Bitte einen Namen"},           // would be the hidden file ".lnk"
        {".lnk", "Bitte einen Namen"},       // the same, typed
        {"\\y", "darf keines der Zeichen"},  // climbs to the drive's root
        {"C:x", "darf keines der Zeichen"},  // the drive's current folder
        {"a/b", "darf keines der Zeichen"},
        {"Stern*", "darf keines der Zeichen"},
        {"Frage?", "darf keines der Zeichen"},
        {"\"Zitat\"", "darf keines der Zeichen"},
        {"<spitz>", "darf keines der Zeichen"},
        {"Rohr|", "darf keines der Zeichen"},
        {".versteckt", "versteckt"},  // a dot file is not listed
    };
    for (const TCase &c : cases) {
        Type(w->hcbName, QString::fromUtf8(c.name));
        const QString text = CreateAndReadBox(w);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << c.name << ": " << text.toStdString();
        if (*c.name && strcmp(c.name, ".lnk") != 0) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.name))) << "names the file: " << text.toStdString();
        }
    }
    // A name taken from a file or the settings may hold control characters: the box
    // shows them escaped, so the name cannot break its text into lines of its own.
    w->hcbName->SetText(QStringLiteral("Zeile\nZwei\x1b[2J"));
    const QString text = CreateAndReadBox(w);
    EXPECT_TRUE(text.contains(QString::fromUtf8("„Zeile\\x0aZwei\\x1b[2J.lnk“"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'\n'));

    EXPECT_EQ(FilesBelow(Temp.Root()), before) << "nothing written anywhere";
    EXPECT_EQ(w->hcbName->HistoryList()->Count(), 0) << "only written names are remembered";
}

// The exception box of an event handler shows a name's control characters escaped
// (what it shows is what the application records).
TEST(ExceptionBox, ShowsControlCharactersOfNamesEscaped)
{
    const qsizetype before = Application()->ShownExceptions().size();
    Application()->ShowException(Exception(QStringLiteral("Fehler beim Umbenennen in a\nb\x1b")));
    ASSERT_EQ(Application()->ShownExceptions().size(), before + 1);
    EXPECT_EQ(Application()->ShownExceptions().last(), QStringLiteral("Fehler beim Umbenennen in a\\x0ab\\x1b"));
}

TEST_F(MainWindow, ShortcutsThatCannotBeWrittenAreToldAndWriteNothing)
{
    // A folder that refuses writes (root ignores the mode bits, so a read-only mount)
    // and a full disk.
    TTmpfs readOnly(Temp.Home() + "/Desktop/Gesperrt", "size=1m");
    readOnly.Remount("ro");
    TTmpfs full(Temp.Home() + "/Desktop/Voll", "size=64k");
    if (full.ok()) {
        QFile filler(Temp.Home() + "/Desktop/Voll/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
    }
    TfrmCorvex *w = Open();
    ClickTreeNode("Computer");  // a node without a file-system path
    Type(w->hcbLink, Win("home"));
    Type(w->hcbName, "Notiz");
    QString text = CreateAndReadBox(w);
    EXPECT_TRUE(text.contains(QString::fromUtf8("„Notiz.lnk“"))
                && text.contains(QString::fromUtf8("„Computer“ ist kein Ordner im Dateisystem")))
        << text.toStdString();

    if (readOnly.ok()) {
        w->ShellTreeView->SetPath(DesktopWin() + "\\Gesperrt");
        text = CreateAndReadBox(w);
        EXPECT_TRUE(text.contains(DesktopWin() + "\\Gesperrt\\Notiz.lnk") && text.contains("Zugriff verweigert"))
            << text.toStdString();
        EXPECT_EQ(QDir(Temp.Home() + "/Desktop/Gesperrt").entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    if (full.ok()) {
        w->ShellTreeView->SetPath(DesktopWin() + "\\Voll");
        text = CreateAndReadBox(w);
        EXPECT_TRUE(text.contains(DesktopWin() + "\\Voll\\Notiz.lnk")
                    && text.contains(QString::fromUtf8("Datenträger ist voll")))
            << text.toStdString();
        EXPECT_EQ(QDir(Temp.Home() + "/Desktop/Voll").entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
    }
    EXPECT_EQ(w->hcbName->HistoryList()->Count(), 0) << "only written names are remembered";
    Close();
    if (!readOnly.ok() || !full.ok())
        GTEST_SKIP() << "cannot mount a tmpfs here: the read-only and full cases were not tried";
}

TEST_F(MainWindow, AnExistingShortcutIsReplacedOnlyWhenTheUserSaysSo)
{
    Temp.MakeDir("home/user/Desktop/Ablage");
    const QString file = Temp.Home() + "/Desktop/Ablage/Notiz.lnk";
    CreateShortcut(DesktopWin() + "\\Ablage\\Notiz.lnk", Win("home"), "--alt", Win("tmp"), "Kommentar");
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    TfrmCorvex *w = Open();
    ClickTreeNode("Ablage");
    Type(w->hcbLink, Win("Daten"));
    Type(w->hcbName, "Notiz");
    const QString question = QString::fromUtf8("Die Verknüpfung „%1“ gibt es schon. Ersetzen?")
                                 .arg(DesktopWin() + "\\Ablage\\Notiz.lnk");
    EXPECT_EQ(CreateAndReadBox(w), question) << "the default answer is Nein";
    EXPECT_EQ(CreateAndReadBox(w, "&Nein"), question);
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes) << "unchanged byte for byte";
    EXPECT_EQ(w->hcbName->HistoryList()->Count(), 0);

    EXPECT_EQ(CreateAndReadBox(w, "&Ja"), question);
    QString target, arguments, workDir, description;
    ASSERT_TRUE(ReadShortcut(DesktopWin() + "\\Ablage\\Notiz.lnk", target, arguments, workDir, description));
    EXPECT_EQ(target, Win("Daten"));
    EXPECT_EQ(arguments, "");
}

TEST_F(MainWindow, FileDialogStartsWhereTheTargetPointsAndReturnsAWindowsPath)
{
    Temp.MakeFile("Daten/brief.doc");
    Temp.MakeFile("Daten/prog.exe");
    TfrmCorvex *w = Open();
    auto shown = [](TShellOpenDialog *d) { return d->ShellListView->RootFolder()->PathName(); };

    w->hcbLink->SetText(Win("Daten"));  // no extension: a folder, no file name
    WithFileDialog([&] { w->btnFileClick(); },
                   [&](TShellOpenDialog *d) {
                       EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Datei auswählen"));
                       EXPECT_EQ(shown(d), Win("Daten"));
                       EXPECT_EQ(d->edtFileName->text(), "");
                       QStringList types;
                       for (int i = 0; i < d->cbxFileType->count(); ++i)
                           types << d->cbxFileType->itemText(i);
                       EXPECT_EQ(types, QStringList({"Programme (*.exe)", "alle (*.*)"}));
                       EXPECT_EQ(d->cbxFileType->currentIndex(), 0);
                       EXPECT_TRUE(d->isSizeGripEnabled());
                   });
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten")) << "cancel changes nothing";

    w->hcbLink->SetText(Win("Daten/brief.doc"));
    WithFileDialog([&] { w->btnFileClick(); },
                   [&](TShellOpenDialog *d) {
                       EXPECT_EQ(shown(d), Win("Daten"));
                       EXPECT_EQ(d->edtFileName->text(), "brief.doc");
                       // A name that does not exist is refused in German, and the dialog stays.
                       d->edtFileName->setText("fehlt.exe");
                       WithModal<TMessageForm>([&] { d->btnOpen->click(); },
                                               [&](TMessageForm *box) {
                                                   EXPECT_TRUE(box->text().contains("Die Datei wurde nicht gefunden"))
                                                       << box->text().toStdString();
                                                   box->Button(mrOk)->click();
                                               });
                       ASSERT_TRUE(d->isVisible());
                       d->edtFileName->setText("prog.exe");
                       QTest::keyClick(d->edtFileName, Qt::Key_Return);
                   });
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten/prog.exe"));
    EXPECT_EQ(w->hcbLink->itemText(0), Win("Daten/prog.exe"));

    w->hcbLink->SetText("");  // empty: the documents folder
    WithFileDialog([&] { w->btnFileClick(); },
                   [&](TShellOpenDialog *d) { EXPECT_EQ(shown(d), Win("home/user/Dokumente")); });
}

// "alle (*.*)" admits every file, as *.* does on Windows, also one without an
// extension; its name becomes the shortcut's name while the name field holds the default.
TEST_F(MainWindow, AllFilesAdmitsFilesWithoutExtensionAndTheirNameIsOffered)
{
    Temp.MakeFile("Daten/README");
    Temp.MakeFile("Daten/prog.exe");
    TfrmCorvex *w = Open();
    auto pickReadme = [&] {
        w->hcbLink->SetText(Win("Daten"));
        WithFileDialog([&] { w->btnFileClick(); },
                       [&](TShellOpenDialog *d) {
                           auto listed = [d] {
                               QStringList names;
                               for (int i = 0; i < d->ShellListView->FolderCount(); ++i)
                                   names << d->ShellListView->Folders(i)->DisplayName();
                               return names;
                           };
                           EXPECT_EQ(listed(), QStringList{"prog.exe"});
                           d->cbxFileType->setCurrentIndex(1);  // as the user chooses "alle (*.*)"
                           emit d->cbxFileType->activated(1);
                           ASSERT_TRUE(listed().contains("README")) << listed().join(',').toStdString();
                           // Picked in the list, as the user clicks it and presses "Öffnen".
                           d->ShellListView->SetSelectedIndex(int(listed().indexOf("README")));
                           ASSERT_EQ(d->edtFileName->text(), "README");
                           d->btnOpen->click();
                       });
    };
    ASSERT_EQ(w->hcbName->Text(), QString::fromUtf8("Neue Verknüpfung"));
    pickReadme();
    EXPECT_EQ(w->hcbLink->Text(), Win("Daten/README"));
    EXPECT_EQ(w->hcbName->Text(), "README") << "the default name gives way to the file's";

    w->hcbName->SetText("Eigener Name");
    pickReadme();
    EXPECT_EQ(w->hcbName->Text(), "Eigener Name") << "a name of the user's stays";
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

// What a user sees of the directory dialog once it is up: caption, size, place beside
// the main window, the two halves, the file view, the directory line, its history, the
// tree's folder and the file list's column widths.
QStringList LookOfDirDialog(TShellDirDialog *d, const QWidget *window)
{
    QStringList history;
    for (int i = 0; i < d->cbxSelectedDir->count(); ++i)
        history << d->cbxSelectedDir->itemText(i);
    QStringList columns;
    if (auto *view = qobject_cast<QTreeView *>(d->ShellListView->ItemView()))
        for (int i = 0; i < view->header()->count(); ++i)
            columns << QString::number(view->header()->sectionSize(i));
    return {"caption " + d->windowTitle(),
            QString("size %1x%2").arg(d->width()).arg(d->height()),
            QString("offset %1,%2").arg(d->x() - window->x()).arg(d->y() - window->y()),
            QString("left %1, right %2 %3")
                .arg(d->PanelLeft->width())
                .arg(d->PanelRight->isVisible() ? "shown" : "hidden")
                .arg(d->PanelRight->width()),
            QString("files box %1 %2").arg(d->cbxFiles->isVisible()).arg(d->cbxFiles->isChecked()),
            "line " + d->cbxSelectedDir->currentText(),
            "history " + history.join('|'),
            "tree " + d->ShellTreeView->Path(),
            "columns " + columns.join(' ')};
}

// The folder button makes the directory dialog on its first click. Opened then, it
// looks as the dialog the program used to make at start; it keeps its state from one
// use to the next; and a section of settings for it in the file, which this program
// neither reads nor writes, is left as it is by a run that never opened the dialog
// and by one that did.
TEST_F(MainWindow, TheDirectoryDialogMadeOnFirstUseLooksAsOneMadeAtStartAndLeavesItsSettings)
{
    Temp.MakeDir("Ziel/Unter");
    const QStringList saved = {"History0=C:\\Alt", "Top=10",        "Left=20",   "Height=400",
                               "DirWidth=300",     "FileWidth=200", "Fileview=1"};
    TfrmCorvex *w = Open();
    const QString ini = w->IniName;
    Close();
    for (const QString &pair : saved)
        TIniFile(ini).WriteString("ShellDirDialog", pair.section('=', 0, 0), pair.section('=', 1));
    auto section = [&ini] {
        QStringList values;
        TIniFile(ini).ReadSectionValues("ShellDirDialog", values);
        return values;
    };

    w = Open();
    EXPECT_EQ(w->ShellDirDialog, nullptr) << "nothing of the dialog is made at start";
    Close();
    EXPECT_EQ(section(), saved) << "a run without the dialog";

    // The first opening, then a second one that finds the first one's OK in the history.
    QStringList firstLook, secondLook;
    w = Open();
    w->hcbLink->SetText(Win("Ziel/Unter"));  // opens at the parent, Ziel
    EXPECT_TRUE(WithDialog<TShellDirDialog>([&] { w->btnFolderClick(); },
                                            [&](TShellDirDialog *d) {
                                                EXPECT_TRUE(WaitFor([d] { return d->isActiveWindow(); }));
                                                firstLook = LookOfDirDialog(d, w);
                                                d->btbOK->click();
                                            }));
    EXPECT_EQ(w->hcbLink->Text(), Win("Ziel\\"));
    EXPECT_TRUE(WithDialog<TShellDirDialog>([&] { w->btnFolderClick(); },
                                            [&](TShellDirDialog *d) {
                                                EXPECT_TRUE(WaitFor([d] { return d->isActiveWindow(); }));
                                                secondLook = LookOfDirDialog(d, w);
                                                d->reject();
                                            }));
    Close();
    EXPECT_EQ(section(), saved) << "a run with the dialog";

    // The same two openings of a dialog made right after the window, as at start before.
    Form = std::make_unique<TfrmCorvex>();
    w = Form.get();
    w->ShellDirDialog = new TShellDirDialog(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(WaitFor([w] { return w->ShellTreeView->currentItem() != nullptr; }));
    w->hcbLink->SetText(Win("Ziel/Unter"));
    EXPECT_TRUE(WithDialog<TShellDirDialog>([&] { w->btnFolderClick(); },
                                            [&](TShellDirDialog *d) {
                                                EXPECT_TRUE(WaitFor([d] { return d->isActiveWindow(); }));
                                                EXPECT_EQ(LookOfDirDialog(d, w), firstLook);
                                                d->btbOK->click();
                                            }));
    EXPECT_TRUE(WithDialog<TShellDirDialog>([&] { w->btnFolderClick(); },
                                            [&](TShellDirDialog *d) {
                                                EXPECT_TRUE(WaitFor([d] { return d->isActiveWindow(); }));
                                                EXPECT_EQ(LookOfDirDialog(d, w), secondLook);
                                                d->reject();
                                            }));
    EXPECT_TRUE(secondLook.contains("history " + Win("Ziel\\"))) << secondLook.join('\n').toStdString();
}

}  // namespace

TEST_F(MainWindow, TheShellsPropertiesCommandOpensTheWindowsDialogWhileItLives)
{
    Temp.MakeFile("Daten/Bericht.txt", "Hallo");
    CreateShortcut(DesktopWin() + "\\Bericht.lnk", Win("Daten/Bericht.txt"), {}, {}, {});
    Open();
    QString title;
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(
        WithDialog<TPropertiesDialog>([&] { hr = InvokeShellVerb(DesktopWin() + "\\Bericht.lnk", "properties"); },
                                      [&](TPropertiesDialog *dialog) {
                                          title = dialog->windowTitle();
                                          dialog->reject();
                                      }));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(title, "Eigenschaften von Bericht");
    Close();
    EXPECT_EQ(InvokeShellVerb(DesktopWin() + "\\Bericht.lnk", "properties"), E_NOTIMPL)
        << "the handler went with the window";
}
