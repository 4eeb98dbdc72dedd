// The file-open dialog offscreen, on a temporary home and drive map (C: is the
// temporary root): where it starts, navigation by typed Windows paths, by double
// click and by Backspace, the file types and typed masks, what it returns, shortcuts
// picked in it, and the German boxes for names that do not exist.

#include "dialogs/ShellOpenDlg.h"

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/framework/Dialogs.h"
#include "platform/kernel/Files.h"
#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellModule.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/QStringPrinter.h"

namespace {

const QString UserFolder = QStringLiteral("::{59031A47-3F72-44A7-89C5-5595FE6B30EE}");

class OpenDialog : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        Temp.MakeDir("Daten/Unter");
        Temp.MakeFile("Daten/prog.exe");
        Temp.MakeFile("Daten/notiz.txt");
        Temp.MakeFile("Daten/README");
        Module = std::make_unique<TShellCtrlsModule>();
        Dialog = std::make_unique<TShellOpenDialog>();
        Dialog->SetFilter(QStringLiteral("Programme (*.exe)|*.exe|alle (*.*)|*.*"));
        Dialog->SetOptions(TOpenOption::ofHideReadOnly | TOpenOption::ofPathMustExist | TOpenOption::ofFileMustExist
                           | TOpenOption::ofEnableSizing);
        Dialog->SetInitialDir(Win("Daten"));
    }
    void TearDown() override
    {
        Dialog.reset();
        Module.reset();
        LeakCheckedTest::TearDown();
    }

    // "C:\" + relative with backslashes.
    static QString Win(QString relative) { return "C:\\" + relative.replace('/', '\\'); }

    // Execute with act run once the dialog is up; the dialog is cancelled when act
    // leaves it open. The result of Execute.
    bool Run(const std::function<void()> &act)
    {
        bool result = false;
        const bool seen = WithDialog<TShellOpenDialog>([&] { result = Dialog->Execute(); },
                                                       [&](TShellOpenDialog *d) {
                                                           act();
                                                           if (d->isVisible())
                                                               d->reject();
                                                       });
        EXPECT_TRUE(seen) << "the dialog was not shown";
        return result;
    }

    QString Shown() const
    {
        TShellFolder *folder = Dialog->ShellListView->RootFolder();
        return folder ? folder->PathName() : QString();
    }
    QStringList Listed() const
    {
        QStringList names;
        for (int i = 0; i < Dialog->ShellListView->FolderCount(); ++i)
            names << Dialog->ShellListView->Folders(i)->DisplayName();
        return names;
    }
    // Types text into the name field and presses Enter, as a user does.
    void Type(const QString &text)
    {
        QLineEdit *edit = Dialog->edtFileName;
        edit->setFocus();
        edit->clear();
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, {});
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Double-clicks the listed item of that name; fails the test when it is not listed.
    void DoubleClick(const QString &name)
    {
        const int row = Listed().indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString() << " not in " << Listed().join(", ").toStdString();
        QAbstractItemView *view = Dialog->ShellListView->ItemView();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        // As a pointer does it: a click selects, the second press is the double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    }
    // Presses "Öffnen" after typing text and returns the text of the box that comes
    // (closed with OK); empty when none came.
    QString TypeAndReadBox(const QString &text)
    {
        QString boxText;
        WithDialog<TMessageForm>([&] { Type(text); },
                                 [&](TMessageForm *box) {
                                     boxText = box->windowTitle() + '|' + box->text();
                                     box->Button(mrOk)->click();
                                 });
        return boxText;
    }

    std::unique_ptr<TShellCtrlsModule> Module;
    std::unique_ptr<TShellOpenDialog> Dialog;
};

}  // namespace

TEST_F(OpenDialog, StartsInTheInitialFolderAndListsFilesOfTheChosenType)
{
    Dialog->SetFileName("brief.exe");
    Dialog->SetTitle(QString::fromUtf8("Datei auswählen"));
    const bool result = Run([&] {
        EXPECT_EQ(Dialog->windowTitle(), QString::fromUtf8("Datei auswählen"));
        EXPECT_EQ(Shown(), Win("Daten"));
        EXPECT_EQ(Dialog->cbxLookIn->currentText().trimmed(), "Daten");
        EXPECT_GE(Dialog->cbxLookIn->findText(QString::fromUtf8("(C:)"), Qt::MatchEndsWith), 0)
            << "the drive by its German name";
        EXPECT_EQ(Dialog->edtFileName->text(), "brief.exe");
        EXPECT_EQ(Dialog->cbxFileType->currentText(), "Programme (*.exe)");
        EXPECT_EQ(Listed(), QStringList({"Unter", "prog.exe"})) << "folders, then files of the type";
        Dialog->cbxFileType->setCurrentIndex(1);  // as the user chooses "alle (*.*)"
        emit Dialog->cbxFileType->activated(1);
        EXPECT_EQ(Listed(), QStringList({"Unter", "notiz.txt", "prog.exe", "README"}))
            << "*.* also admits a name without a dot";
        // A typed mask shows what it matches, until the type is chosen again.
        Type("*.txt");
        EXPECT_EQ(Listed(), QStringList({"Unter", "notiz.txt"}));
        EXPECT_EQ(Dialog->edtFileName->text(), "*.txt");
        EXPECT_TRUE(Dialog->isVisible());
    });
    EXPECT_FALSE(result) << "cancelled";
    EXPECT_EQ(Dialog->FileName(), "brief.exe") << "cancel changes nothing";
    EXPECT_EQ(Dialog->FilterIndex(), 1);
    // The next use starts with the dialog's type again, in the same folder.
    Run([&] {
        EXPECT_EQ(Dialog->cbxFileType->currentText(), "Programme (*.exe)");
        EXPECT_EQ(Listed(), QStringList({"Unter", "prog.exe"}));
    });
}

// Where the dialog starts when its folder is none: a file given as the folder, a
// folder that is gone, a folder in the file name, none at all.
TEST_F(OpenDialog, StartsNextToAFileOrInTheNextFolderThatExists)
{
    struct TCase {
        QString InitialDir, FileName;
        QString Shown, Offered;
    } cases[] = {
        {Win("Daten/README"), "", Win("Daten"), "README"},            // a file without extension
        {Win("Daten/README"), "prog.exe", Win("Daten"), "prog.exe"},  // the offered name wins
        {Win("Fehlt"), Win("Daten/Unter/x.exe"), Win("Daten/Unter"), "x.exe"},
        {"", "", kernel::GetCurrentDirectoryW(), ""},  // the process's current folder
    };
    for (const TCase &c : cases) {
        Dialog->SetInitialDir(c.InitialDir);
        Dialog->SetFileName(c.FileName);
        Run([&] {
            EXPECT_EQ(Shown(), c.Shown) << c.InitialDir.toStdString();
            EXPECT_EQ(Dialog->edtFileName->text(), c.Offered) << c.InitialDir.toStdString();
        });
    }
}

TEST_F(OpenDialog, TypedPathsOpenFolders)
{
    const QString share = Temp.MakeDir("mnt/share");
    Temp.MakeDir("mnt/share/Ablage");
    qputenv("VELTRANE_MOUNTS", Temp.MakeFile("mounts", "//srv/share " + share.toUtf8() + " cifs rw 0 0\n").toUtf8());
    const QString documents = Win("home/user/Dokumente");
    struct TCase {
        const char *Typed;
        QString Shown;
    } cases[] = {
        {"C:\\Daten\\Unter", Win("Daten/Unter")},  // a whole path
        {"..", Win("Daten")},                      // up from there
        {"Unter", Win("Daten/Unter")},             // relative to the shown folder
        {"\\Daten", Win("Daten")},                 // from the root of the shown drive
        {"c:/daten/unter/", Win("Daten/Unter")},   // slashes, any letter case
        {"\"C:\\Daten\"", Win("Daten")},           // in quotes
        {"C:", "C:\\"},                            // a drive alone
        {"\\\\srv\\share\\Ablage", "\\\\srv\\share\\Ablage"},
        {"::{59031A47-3F72-44A7-89C5-5595FE6B30EE}\\Dokumente", documents},
    };
    Run([&] {
        for (const TCase &c : cases) {
            Type(QString::fromUtf8(c.Typed));
            EXPECT_EQ(Shown(), c.Shown) << c.Typed;
            EXPECT_EQ(Dialog->edtFileName->text(), "") << c.Typed;
            EXPECT_TRUE(Dialog->isVisible()) << c.Typed;
        }
    });
}

TEST_F(OpenDialog, DoubleClickAndBackspaceMoveAndAFileIsPicked)
{
    const bool result = Run([&] {
        DoubleClick("Unter");
        EXPECT_EQ(Shown(), Win("Daten/Unter"));
        EXPECT_EQ(Dialog->cbxLookIn->currentText().trimmed(), "Unter") << "the combo box follows";
        QTest::keyClick(Dialog->ShellListView->ItemView(), Qt::Key_Backspace);
        EXPECT_EQ(Shown(), Win("Daten"));
        // Enter in the list as a double click.
        Dialog->ShellListView->SetSelectedIndex(int(Listed().indexOf("Unter")));
        QTest::keyClick(Dialog->ShellListView->ItemView(), Qt::Key_Return);
        EXPECT_EQ(Shown(), Win("Daten/Unter"));
        EXPECT_TRUE(Dialog->isVisible()) << "Enter in the list is no press of Öffnen";
        QTest::keyClick(Dialog->ShellListView->ItemView(), Qt::Key_Backspace);
        EXPECT_EQ(Shown(), Win("Daten"));
        Dialog->spbUp->click();
        EXPECT_EQ(Shown(), "C:\\");
        Dialog->ShellListView->ItemView()->setFocus();
        QTest::keyClick(Dialog->ShellListView->ItemView(), Qt::Key_Backspace);
        EXPECT_EQ(Shown(), "Computer");
        EXPECT_TRUE(Dialog->spbUp->isEnabled());
        Dialog->spbUp->click();
        EXPECT_EQ(Shown(), Win("home/user/Desktop")) << "the desktop";
        EXPECT_FALSE(Dialog->spbUp->isEnabled()) << "nothing above the desktop";
        const int computer = Dialog->cbxLookIn->findText("Computer");
        Dialog->cbxLookIn->setCurrentIndex(computer);  // as the user picks it
        emit Dialog->cbxLookIn->activated(computer);
        EXPECT_EQ(Shown(), "Computer");
        EXPECT_TRUE(Dialog->spbUp->isEnabled());
        Type(Win("Daten"));
        DoubleClick("prog.exe");
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(Dialog->FileName(), Win("Daten/prog.exe"));
}

TEST_F(OpenDialog, ATypedFileIsReturnedAsItsWindowsPath)
{
    struct TCase {
        const char *Typed;
        QString Result;
    } cases[] = {
        {"prog.exe", Win("Daten/prog.exe")},
        {"c:\\DATEN\\PROG.EXE", Win("Daten/prog.exe")},  // as the disk spells it
        {"README", Win("Daten/README")},                 // typed: whatever the type
        {"Unter\\..\\notiz.txt", Win("Daten/notiz.txt")},
        {"::{59031A47-3F72-44A7-89C5-5595FE6B30EE}\\Dokumente\\brief.txt", Win("home/user/Dokumente/brief.txt")},
    };
    Temp.MakeFile("home/user/Dokumente/brief.txt");
    for (const TCase &c : cases) {
        Dialog->SetFileName(QString());
        EXPECT_TRUE(Run([&] { Type(QString::fromUtf8(c.Typed)); })) << c.Typed;
        EXPECT_EQ(Dialog->FileName(), c.Result) << c.Typed;
    }
    // The chosen type is kept with the file.
    EXPECT_TRUE(Run([&] {
        Dialog->cbxFileType->setCurrentIndex(1);
        emit Dialog->cbxFileType->activated(1);
        Type("notiz.txt");
    }));
    EXPECT_EQ(Dialog->FilterIndex(), 2);
}

TEST_F(OpenDialog, NamesThatDoNotExistAreRefusedInGerman)
{
    Dialog->SetTitle(QString::fromUtf8("Datei auswählen"));
    const QString title = QString::fromUtf8("Datei auswählen|");
    const bool result = Run([&] {
        EXPECT_EQ(TypeAndReadBox("fehlt.exe"),
                  title + Win("Daten/fehlt.exe")
                      + QString::fromUtf8("\nDie Datei wurde nicht gefunden.\nÜberprüfen Sie, ob der richtige "
                                          "Dateiname angegeben wurde."));
        EXPECT_EQ(TypeAndReadBox("C:\\Nirgends\\x.exe"),
                  title
                      + QString::fromUtf8("C:\\Nirgends\\x.exe\nDer Pfad wurde nicht gefunden.\nÜberprüfen Sie, ob "
                                          "der richtige Pfad angegeben wurde."));
        EXPECT_TRUE(TypeAndReadBox(UserFolder + "\\Fehlt").contains("Die Datei wurde nicht gefunden"));
        EXPECT_TRUE(Dialog->isVisible()) << "the dialog stays for another try";
        EXPECT_EQ(Shown(), Win("Daten"));
    });
    EXPECT_FALSE(result);
}

TEST_F(OpenDialog, AShortcutStandsForItsTarget)
{
    ASSERT_TRUE(SUCCEEDED(WriteShortcut(Win("Daten/Programm.lnk"), Win("Daten/prog.exe"), {}, {}, {})));
    ASSERT_TRUE(SUCCEEDED(WriteShortcut(Win("Daten/Ordner.lnk"), Win("Daten/Unter"), {}, {}, {})));
    ASSERT_TRUE(SUCCEEDED(WriteShortcut(Win("Daten/Weg.lnk"), Win("Daten/weg.exe"), {}, {}, {})));
    const bool result = Run([&] {
        Dialog->cbxFileType->setCurrentIndex(1);
        emit Dialog->cbxFileType->activated(1);
        DoubleClick("Ordner.lnk");
        EXPECT_EQ(Shown(), Win("Daten/Unter")) << "a shortcut to a folder opens it";
        Type(Win("Daten"));
        EXPECT_TRUE(TypeAndReadBox("Weg.lnk").contains(Win("Daten/weg.exe")));
        DoubleClick("Programm.lnk");
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(Dialog->FileName(), Win("Daten/prog.exe"));

    Dialog->SetOptions(Dialog->Options() | TOpenOption::ofNoDereferenceLinks);
    EXPECT_TRUE(Run([&] { Type("Programm.lnk"); }));
    EXPECT_EQ(Dialog->FileName(), Win("Daten/Programm.lnk"));
}
