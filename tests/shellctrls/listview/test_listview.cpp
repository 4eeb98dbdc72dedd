// The shell list view on a temporary drive map, offscreen: filling and filtering,
// sorting by header clicks, type-ahead, navigation keys and double clicks, Refresh,
// the report columns and their widths, links to a tree view and a combo box, and
// automatic refresh, shortcuts whose target is missing.

#include "shellctrls/ShellListView.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/shell/ComRuntime.h"
#include "platform/shell/FolderShared.h"
#include "platform/shell/ShellExecute.h"
#include "shellctrls/ShellChangeNotifier.h"
#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellTreeView.h"
#include "support/WinApiUtils.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/TempHome.h"
#include "tests/common/WaitFor.h"
#include "tests/shellctrls/ShellCtrlsTest.h"

namespace {

// A list view that records what Alt+Enter asks to open.
class TRecordingListView : public TShellListView {
public:
    using TShellListView::TShellListView;
    std::vector<QString> PropertiesOf;

protected:
    void ShowProperties(TShellFolder *Folder) override { PropertiesOf.push_back(Folder ? Folder->DisplayName() : "-"); }
};

// The combo box as the list view sees it, recording what it is told.
class TFakeComboBox : public TCustomShellComboBox {
public:
    QString Root() const override { return FRoot; }
    void SetRoot(const QString &root) override
    {
        if (root.compare(FRoot, Qt::CaseInsensitive) != 0) {
            FRoot = root;
            ++RootChanges;
        }
    }
    void FollowFolder(PCIDLIST_ABSOLUTE id) override
    {
        Followed.push_back(ItemDisplayName(DesktopIShellFolder().Get(), id, SHGDN_FORPARSING));
    }
    void SetShellTreeView(TCustomShellTreeView *) override {}
    void SetShellListView(TCustomShellListView *list) override { ListLink = list; }

    QString FRoot = QStringLiteral("rfDesktop");
    int RootChanges = 0;
    std::vector<QString> Followed;
    TCustomShellListView *ListLink = nullptr;
};

class ListView : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        FModule = std::make_unique<TShellCtrlsModule>();
        FLauncher = SetShellLauncher([this](const TLaunchRequest &request) {
            Launched.push_back(request);
            return true;
        });
    }
    void TearDown() override
    {
        View.reset();
        // Workers of freed notifiers end on their own; the module's lock must outlive them.
        EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "a change worker did not end";
        SetShellLauncher(FLauncher);
        FModule.reset();
        SetOsVersionQuery(nullptr);
        QApplication::setKeyboardInputInterval(400);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "hourglass left on";
        LeakCheckedTest::TearDown();
    }

    // A shown list view on root (a Windows path or a root name) in the given style.
    template<class T = TShellListView>
    T &Make(const QString &root, TViewStyle style = TViewStyle::vsReport)
    {
        auto *view = new T;
        View.reset(view);
        view->resize(600, 400);
        view->SetViewStyle(style);
        view->SetRoot(root);
        view->show();
        return *view;
    }
    // The names of the items as the view draws them, in display order.
    QStringList Names() const
    {
        QStringList names;
        const QAbstractItemModel *model = View->ItemView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }
    QString Shown() const { return View->RootFolder() ? View->RootFolder()->PathName() : QString(); }
    QString Selected() const { return View->SelectedFolder() ? View->SelectedFolder()->DisplayName() : QString(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(View->ItemView(), Qt::Key(key), modifiers);
    }
    // Types text as one type-ahead search, however slowly the keys come.
    void Type(const QString &text)
    {
        QApplication::setKeyboardInputInterval(0);  // the first key starts a new search
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, View->ItemView(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QApplication::setKeyboardInputInterval(60000);
        }
    }
    void ClickHeader(int section)
    {
        auto *report = qobject_cast<QTreeView *>(View->ItemView());
        ASSERT_NE(report, nullptr);
        QHeaderView *header = report->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    void DoubleClickItem(int row)
    {
        QAbstractItemView *items = View->ItemView();
        const QRect rect = items->visualRect(items->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseDClick(items->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    static QString Win(const QString &relative) { return "C:\\" + QString(relative).replace('/', '\\'); }

    // Makes new files in folder until cond holds: the first ones may come before the
    // notifier's worker has opened its watch.
    bool TouchUntil(const QString &folder, const std::function<bool()> &cond)
    {
        int n = 0;
        return WaitFor([&] {
            if (cond())
                return true;
            Temp.MakeFile(folder + QStringLiteral("/touch%1.txt").arg(n++));
            return false;
        });
    }

    std::unique_ptr<TShellListView> View;
    std::vector<TLaunchRequest> Launched;

private:
    std::unique_ptr<TShellCtrlsModule> FModule;
    TLauncher FLauncher;
};

}  // namespace

TEST_F(ListView, HeaderClicksToggleAndSwitchTheSortColumn)
{
    Temp.MakeDir("d/Bdir");
    Temp.MakeDir("d/adir");
    Temp.MakeFile("d/c.txt", QByteArray(3000, 'c'));
    Temp.MakeFile("d/a.txt", QByteArray(10, 'a'));
    Temp.MakeFile("d/B.txt", QByteArray(2000, 'b'));
    Make(Win("d"));
    const QStringList ascending{"adir", "Bdir", "a.txt", "B.txt", "c.txt"};
    EXPECT_EQ(Names(), ascending);
    EXPECT_EQ(View->FolderCount(), 5);

    ClickHeader(0);  // the sort column again: descending, folders last
    EXPECT_EQ(Names(), QStringList({"c.txt", "B.txt", "a.txt", "Bdir", "adir"}));
    ClickHeader(0);
    EXPECT_EQ(Names(), ascending);

    ClickHeader(1);  // another column: ascending by size, folders first
    EXPECT_EQ(Names().mid(2), QStringList({"a.txt", "B.txt", "c.txt"}));
    EXPECT_TRUE(QStringList(Names().mid(0, 2)).contains("adir"));
    ClickHeader(1);
    EXPECT_EQ(Names().mid(0, 3), QStringList({"c.txt", "B.txt", "a.txt"}));

    View->Refresh();  // back to the name, ascending
    EXPECT_EQ(Names(), ascending);
    ClickHeader(0);
    View->SetRoot(Win("d\\adir"));
    View->SetRoot(Win("d"));
    EXPECT_EQ(Names(), ascending);
}

// The list sorts names by keys of its own; they must order as the folder's name
// comparison does: digit runs by value, case and leading zeros as tie-breakers,
// prefixes first, letters beyond Latin-1 after those below, folders first.
TEST_F(ListView, NamesSortAsTheFolderComparesThem)
{
    const QStringList names{"Datei 10.txt", "Datei 2.txt", "datei 2.txt", "Datei 02.txt", "x",      "x1",
                            "x 1",          "X",           "\u00e4.txt",  "Z.txt",        "\u00ff", "\u0101",
                            "\u03a9.txt",   "a10b",        "a9b",         "a09b"};
    for (const QString &name : names)
        Temp.MakeFile("s/" + name);
    Temp.MakeDir("s/zOrdner");
    Make(Win("s"));
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return shellns::CompareNames(a, b) < 0; });
    expected.prepend("zOrdner");
    EXPECT_EQ(Names(), expected);
    ClickHeader(0);  // descending: the same order backwards, folders last
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

// Most pairs are ordered by the sixteen key bytes past the beginning all names of the
// folder share; the rest of the key, the lengths and the exact names decide the others.
// Names here differ before, inside and past that window, are prefixes of one another,
// differ only in case or leading zeros, and hold letters beyond Latin-1, a character
// outside the BMP and one that Windows forbids.
TEST_F(ListView, NamesWithALongCommonBeginningSortAsTheFolderComparesThem)
{
    const char *const names[] = {
        "Bericht Quartal 2026",         // a prefix of every other
        "Bericht Quartal 2026 ",        // ... and then one more space
        "Bericht Quartal 2026 Teil",    // ends inside the window
        "Bericht Quartal 2026 Teil 1",  // a prefix ending at a digit run
        "Bericht Quartal 2026 Teil 1.txt",
        "Bericht Quartal 2026 Teil 1.txt.bak",  // longer past the window
        "Bericht Quartal 2026 Teil 2.txt",
        "bericht quartal 2026 teil 2.txt",                  // case alone: the exact names decide
        "Bericht Quartal 2026 Teil 02.txt",                 // leading zero alone
        "Bericht Quartal 2026 Teil 10.txt",                 // digit runs by value
        "Bericht Quartal 2027 Teil 1.txt",                  // differs inside the window
        "Bericht Quartal 2026 Teil 1\xC3\xA4.txt",          // an umlaut ...
        "Bericht Quartal 2026 Teil 1\xC3\x84.txt",          // ... and its capital
        "Bericht Quartal 2026 Teil 1\xC4\x81.txt",          // beyond Latin-1
        "Bericht Quartal 2026 Teil 1\xF0\x9F\x98\x80.txt",  // outside the BMP
        "Bericht Quartal 2026 Teil 1:2.txt",                // forbidden on Windows
        "Bericht Quartal 2026 Teil 1 Anhang Nummer 3.txt",  // differ past the window ...
        "Bericht Quartal 2026 Teil 1 Anhang Nummer 12.txt",
        "Bericht Quartal 2026 Teil 1 Anhang Nummer 3.TXT",  // ... in case alone
        "Bericht Quartal 2026 Teil 1 Anhang Nummer 3.txu",
    };
    for (const char *name : names)
        Temp.MakeFile("w/" + QString::fromUtf8(name));
    Temp.MakeDir("w/Bericht Quartal 2026 Ordner");
    Make(Win("w"));
    const QStringList shown = Names();
    ASSERT_EQ(shown.size(), qsizetype(std::size(names)) + 1);
    EXPECT_EQ(shown.front(), "Bericht Quartal 2026 Ordner");  // folders first
    QStringList expected = shown.mid(1);
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return shellns::CompareNames(a, b) < 0; });
    expected.prepend(shown.front());
    EXPECT_EQ(shown, expected);
    ClickHeader(0);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

TEST_F(ListView, TypeAheadFindsTheLastItemAndMatchesUmlautsExactly)
{
    for (const char *name : {"Alpha.txt", "beta.txt", "Ärger.txt", "ärmel.txt", "zulu.txt"})
        Temp.MakeFile(QString("t/") + QString::fromUtf8(name));
    Make(Win("t"), TViewStyle::vsList);
    ASSERT_EQ(View->FolderCount(), 5);

    Type(Names().last().left(2));  // the last item is found too
    EXPECT_EQ(View->SelectedIndex(), View->FolderCount() - 1);
    Type("ZU");  // letters A to Z in either case
    EXPECT_EQ(Selected(), "zulu.txt");
    Type("BET");
    EXPECT_EQ(Selected(), "beta.txt");
    Type("bx");  // no name begins so: the selection stays
    EXPECT_EQ(Selected(), "beta.txt");
    Type(QString::fromUtf8("ä"));
    EXPECT_EQ(Selected(), QString::fromUtf8("ärmel.txt"));
    Type(QString::fromUtf8("Ä"));
    EXPECT_EQ(Selected(), QString::fromUtf8("Ärger.txt"));
    Type("al");
    EXPECT_EQ(Selected(), "Alpha.txt");
}

TEST_F(ListView, RefreshSelectsTheOldPosition)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        Temp.MakeFile(QString("r/") + name);
    Make(Win("r"));

    View->Refresh();  // nothing selected before: nothing after
    EXPECT_EQ(View->SelectedIndex(), -1);

    View->SetSelectedIndex(2);
    Temp.MakeFile("r/0.txt");  // sorts first: position 2 is another item now
    View->Refresh();
    EXPECT_EQ(View->FolderCount(), 4);
    EXPECT_EQ(View->SelectedIndex(), 2);
    EXPECT_EQ(Selected(), "b.txt");

    View->SetSelectedIndex(3);
    ASSERT_TRUE(QFile::remove(Temp.Root() + "/r/c.txt"));
    ASSERT_TRUE(QFile::remove(Temp.Root() + "/r/0.txt"));
    Key(Qt::Key_F5);
    EXPECT_EQ(View->FolderCount(), 2);
    EXPECT_EQ(View->SelectedIndex(), -1);
}

TEST_F(ListView, BackspaceGoesUpAndDoesNothingAtTheDesktop)
{
    Temp.MakeFile("u/sub/x.txt");
    Make(Win("u\\sub"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Shown(), Win("u"));
    EXPECT_EQ(View->Root(), Win("u\\sub"));  // Root keeps the setting
    EXPECT_EQ(Names(), QStringList({"sub"}));

    Make("rfDesktop");
    ASSERT_GT(View->FolderCount(), 0);  // Computer, Netzwerk, ...
    TShellFolder *desktop = View->RootFolder();
    const QStringList names = Names();
    Key(Qt::Key_Backspace);
    EXPECT_EQ(View->RootFolder(), desktop);  // not even read again
    EXPECT_EQ(Names(), names);
}

TEST_F(ListView, NavigationKeysAndDoubleClicksFollowAutoNavigate)
{
    Temp.MakeFile("n/dir/inner.txt");
    Temp.MakeFile("n/file.txt", "x");
    for (const bool autoNavigate : {true, false}) {
        SCOPED_TRACE(autoNavigate ? "AutoNavigate" : "no AutoNavigate");
        Launched.clear();
        auto &view = Make(Win("n"));
        view.SetAutoNavigate(autoNavigate);
        int dblClicks = 0;
        view.SetOnDblClick([&](TCustomShellListView *) { ++dblClicks; });
        ASSERT_EQ(Names(), QStringList({"dir", "file.txt"}));

        DoubleClickItem(0);  // a folder: shown in place
        EXPECT_EQ(dblClicks, 1);
        EXPECT_EQ(Shown(), autoNavigate ? Win("n\\dir") : Win("n"));
        view.SetRoot(Win("n\\dir"));
        view.SetRoot(Win("n"));

        DoubleClickItem(1);  // a file: opened in its folder
        ASSERT_EQ(Launched.size(), autoNavigate ? 1u : 0u);
        if (autoNavigate) {
            EXPECT_EQ(Launched[0].Target, Temp.Root() + "/n/file.txt");
            EXPECT_EQ(QDir(Launched[0].WorkingDirectory).canonicalPath(), QDir(Temp.Root() + "/n").canonicalPath());
        }

        view.SetSelectedIndex(0);
        Key(Qt::Key_Return);
        EXPECT_EQ(Shown(), autoNavigate ? Win("n\\dir") : Win("n"));
        Key(Qt::Key_Backspace);
        EXPECT_EQ(Shown(), Win("n"));

        Temp.MakeFile(QString("n/new%1.txt").arg(int(autoNavigate)));
        Key(Qt::Key_F5);
        EXPECT_EQ(view.FolderCount(), autoNavigate ? 3 : 2);
        View.reset();
        QFile::remove(Temp.Root() + QString("/n/new%1.txt").arg(int(autoNavigate)));
    }
}

TEST_F(ListView, AltEnterAsksForThePropertiesAndGoesNoFurther)
{
    Temp.MakeDir("p/dir");
    auto &view = Make<TRecordingListView>(Win("p"));
    int activated = 0;
    QObject::connect(view.ItemView(), &QAbstractItemView::activated, [&] { ++activated; });
    int keysSeen = 0;
    view.SetOnKeyDown(
        [&](TCustomShellListView *, int &key, Qt::KeyboardModifiers) { keysSeen += key == Qt::Key_Return; });

    view.SetSelectedIndex(0);
    Key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(view.PropertiesOf, std::vector<QString>({"dir"}));
    EXPECT_EQ(keysSeen, 1);        // OnKeyDown comes first
    EXPECT_EQ(Shown(), Win("p"));  // no navigation
    EXPECT_EQ(activated, 0);       // the base control never saw the key
}

TEST_F(ListView, OnAddFolderChoosesTheItems)
{
    for (const char *name : {"eins.lnk", "ZWEI.LNK", "drei.txt"})
        Temp.MakeFile(QString("f/") + name);
    auto *view = new TShellListView;
    View.reset(view);
    view->SetOnAddFolder([](TCustomShellListView *, TShellFolder *folder, bool &canAdd) {
        canAdd = folder->DisplayName().toLower().endsWith(".lnk");
    });
    view->SetRoot(Win("f"));
    EXPECT_EQ(Names(), QStringList({"eins.lnk", "ZWEI.LNK"}));

    view->SetOnAddFolder([](TCustomShellListView *, TShellFolder *, bool &canAdd) { canAdd = false; });
    view->Refresh();
    EXPECT_EQ(view->FolderCount(), 0);
    EXPECT_EQ(view->ItemCount(), 0);

    // A handler that raises: the exception passes, the control shows nothing and the
    // cursor is restored (checked in TearDown).
    view->SetOnAddFolder([](TCustomShellListView *, TShellFolder *, bool &) { throw Exception("kaputt"); });
    EXPECT_THROW(view->Refresh(), Exception);
    EXPECT_EQ(view->ItemCount(), 0);
}

TEST_F(ListView, SettingsMadeBeforeTheWindowShowTheDefaultRoot)
{
    // As a form sets its controls up: object types and filter first, the root left at
    // its default, then the window is shown.
    Temp.MakeFile("home/user/Desktop/Notiz.lnk");
    Temp.MakeDir("home/user/Desktop/Ordner");
    auto *view = new TShellListView;
    View.reset(view);
    view->SetObjectTypes(TShellObjectTypes{TShellObjectType::otNonFolders});
    view->show();
    ASSERT_TRUE(view->RootFolder());
    EXPECT_EQ(Names(), QStringList({"Notiz.lnk"}));
}

TEST_F(ListView, RootSettingsAndTheirFailures)
{
    Temp.MakeFile("w/a.txt");
    Make(Win("w"));
    TShellFolder *shown = View->RootFolder();
    View->SetRoot(Win("W"));  // only the case differs
    EXPECT_EQ(View->RootFolder(), shown);
    EXPECT_EQ(View->Root(), Win("w"));

    try {
        View->SetRoot(Win("fehlt"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString("Fehler beim Festlegen des Pfades: \"%1\"").arg(Win("fehlt")));
    }
    EXPECT_EQ(View->Root(), Win("w"));
    EXPECT_EQ(View->RootFolder(), shown);
    EXPECT_EQ(Names(), QStringList({"a.txt"}));

    View->SetObjectTypes({TShellObjectType::otFolders});
    EXPECT_EQ(View->FolderCount(), 0);

    // Only A to Z ignore case: two folders whose names differ in an umlaut's case.
    Temp.MakeFile(QString::fromUtf8("t/Ä/gross.txt"));
    Temp.MakeFile(QString::fromUtf8("t/ä/klein.txt"));
    View->SetObjectTypes({TShellObjectType::otNonFolders});
    View->SetRoot(Win(QString::fromUtf8("t\\Ä")));
    EXPECT_EQ(Names(), QStringList({"gross.txt"}));
    View->SetRoot(Win(QString::fromUtf8("t\\ä")));
    EXPECT_EQ(Names(), QStringList({"klein.txt"}));
}

TEST_F(ListView, FolderWithoutDetailsGetsTheStandardColumns)
{
    SetOsVersionQuery(&FixedOsVersion<4, 0>);  // no IShellFolder2: no detail description
    Temp.MakeFile("s/a.txt", "abc");
    Make(Win("s"));
    const int x = View->CharWidth();
    ASSERT_GT(x, 0);
    // The unit of every width is the width of a text of one X, in any font.
    for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans"}) {
        for (const int size : {6, 8, 9, 11, 14, 20, 31}) {
            for (const bool bold : {false, true}) {
                QFont font(QString::fromLatin1(family), size);
                font.setBold(bold);
                View->setFont(font);
                EXPECT_EQ(View->CharWidth(), QFontMetrics(font).horizontalAdvance(QStringLiteral("X")))
                    << family << ' ' << size << (bold ? " bold" : "");
            }
        }
    }
    View->setFont(QFont());
    ASSERT_EQ(View->CharWidth(), x);
    struct TExpected {
        const char *Caption;
        Qt::Alignment Alignment;
        int Chars;
    };
    auto check = [&](const std::vector<TExpected> &expected) {
        ASSERT_EQ(View->ColumnCount(), int(expected.size()));
        for (int i = 0; i < View->ColumnCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(View->Column(i).Caption, QString::fromUtf8(expected[i].Caption));
            EXPECT_EQ(View->Column(i).Alignment, expected[i].Alignment);
            EXPECT_EQ(View->Column(i).Width, expected[i].Chars * x);
        }
    };
    check({{"Name", Qt::AlignLeft, 25},
           {"Größe", Qt::AlignRight, 10},
           {"Typ", Qt::AlignLeft, 10},
           {"Geändert", Qt::AlignLeft, 14}});
    // The sub-items come from the item's find data.
    const QAbstractItemModel *model = View->ItemView()->model();
    EXPECT_EQ(model->index(0, 1).data().toString(), "3");
    EXPECT_EQ(model->index(0, 2).data().toString(), ".txt");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Größe"));

    View->SetColWidths({20, 10, 15, 15});
    check({{"Name", Qt::AlignLeft, 20},
           {"Größe", Qt::AlignRight, 10},
           {"Typ", Qt::AlignLeft, 15},
           {"Geändert", Qt::AlignLeft, 15}});
    View->SetColWidths({0, 12});  // 0 and missing entries: the standard widths
    check({{"Name", Qt::AlignLeft, 25},
           {"Größe", Qt::AlignRight, 12},
           {"Typ", Qt::AlignLeft, 10},
           {"Geändert", Qt::AlignLeft, 14}});
    auto *report = qobject_cast<QTreeView *>(View->ItemView());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->header()->sectionSize(1), 12 * x);

    View->SetRoot("rfPrinters");  // no file system: the name only
    check({{"Name", Qt::AlignLeft, 25}});
}

TEST_F(ListView, DetailColumnsFollowTheShellsDefaultsAndTheRoot)
{
    Temp.MakeFile("s/a.txt", "abc");
    Make(Win("s"));
    // The columns on by default, up to the first one that is not.
    QStringList captions;
    for (int i = 0; i < View->ColumnCount(); ++i)
        captions.append(View->Column(i).Caption);
    EXPECT_EQ(captions, QStringList({"Name", QString::fromUtf8("Größe"), "Typ", QString::fromUtf8("Änderungsdatum")}));
    EXPECT_EQ(View->Column(1).Alignment, Qt::AlignRight);
    const int x = View->CharWidth();
    const int proposedSize = View->Column(1).Width;
    View->SetColWidths({20, 0, 15});
    EXPECT_EQ(View->Column(0).Width, 20 * x);
    EXPECT_EQ(View->Column(1).Width, proposedSize);  // the shell's proposal
    EXPECT_EQ(View->Column(2).Width, 15 * x);
    EXPECT_FALSE(View->ItemView()->model()->index(0, 3).data().toString().isEmpty());

    // In list style a new root leaves the columns; switching to the report builds them.
    View->SetViewStyle(TViewStyle::vsList);
    View->SetRoot("rfMyComputer");
    EXPECT_EQ(View->Column(3).Caption, QString::fromUtf8("Änderungsdatum"));
    View->SetViewStyle(TViewStyle::vsReport);
    EXPECT_EQ(View->Column(1).Caption, "Typ");
    View->SetRoot(Win("s"));
    EXPECT_EQ(View->Column(1).Caption, QString::fromUtf8("Größe"));
}

TEST_F(ListView, FollowFolderShowsAFolderOnceAndTellsTheComboBox)
{
    Temp.MakeFile("l/sub/x.txt");
    auto &view = Make(Win("l"));
    TFakeComboBox combo;
    view.SetShellComboBox(&combo);
    EXPECT_EQ(combo.Root(), Win("l"));
    EXPECT_EQ(combo.ListLink, &view);

    TShellFolder *shown = view.RootFolder();
    const TIDListPtr same(CloneIDList(shown->AbsoluteID()));
    view.FollowFolder(same.get());  // already shown: nothing at all
    EXPECT_EQ(view.RootFolder(), shown);
    EXPECT_TRUE(combo.Followed.empty());

    ClickHeader(0);
    view.FollowFolder(view.Folders(0)->AbsoluteID());
    EXPECT_EQ(Shown(), Win("l\\sub"));
    EXPECT_EQ(view.Root(), Win("l"));
    EXPECT_EQ(combo.Followed, std::vector<QString>({Win("l\\sub")}));
    EXPECT_EQ(Names(), QStringList({"x.txt"}));

    view.SetRoot(Win("l\\sub"));  // a new root is passed on as text
    EXPECT_EQ(combo.Root(), Win("l\\sub"));
    EXPECT_EQ(combo.Followed.size(), 1u);

    auto *gone = new TFakeComboBox;
    view.SetShellComboBox(gone);
    delete gone;
    EXPECT_EQ(view.ShellComboBox(), nullptr);
}

TEST_F(ListView, LinkedTreeAndListShowTheSameFolder)
{
    Temp.MakeFile("k/eins/a.txt");
    Temp.MakeFile("k/zwei/b.txt");
    auto &list = Make(Win("k"));
    auto tree = std::make_unique<TShellTreeView>();
    tree->SetRoot("rfDesktop");
    list.SetShellTreeView(tree.get());
    EXPECT_EQ(tree->Root(), Win("k"));  // the tree takes the list's root
    EXPECT_EQ(tree->ShellListView(), &list);
    tree->show();

    tree->SetPath(Win("k\\zwei"));  // the tree tells the list
    EXPECT_EQ(Shown(), Win("k\\zwei"));
    EXPECT_EQ(Names(), QStringList({"b.txt"}));

    Key(Qt::Key_Backspace);  // the list tells the tree
    EXPECT_EQ(Shown(), Win("k"));
    EXPECT_EQ(tree->Path(), Win("k"));
    DoubleClickItem(0);
    EXPECT_EQ(tree->Path(), Win("k\\eins"));
    EXPECT_EQ(Shown(), Win("k\\eins"));

    tree.reset();
    EXPECT_EQ(list.ShellTreeView(), nullptr);
    Key(Qt::Key_Backspace);  // no tree to tell any more
    EXPECT_EQ(Shown(), Win("k"));
}

TEST_F(ListView, AutoRefreshReadsTheFolderAfterAChange)
{
    Temp.MakeFile("a/eins.txt");
    auto &view = Make(Win("a"));
    view.SetAutoRefresh(true);
    ASSERT_EQ(view.FolderCount(), 1);
    EXPECT_TRUE(TouchUntil("a", [&] { return view.FolderCount() > 1; }));

    EXPECT_THROW(view.SetRoot(Win("a\\neu")), Exception);  // does not exist yet
    Temp.MakeDir("a/neu");
    view.SetRoot(Win("a\\neu"));
    EXPECT_TRUE(view.AutoRefresh());
    EXPECT_EQ(view.FolderCount(), 0);
    EXPECT_TRUE(TouchUntil("a/neu", [&] { return view.FolderCount() > 0; }));  // the watch moved with the root
    view.SetAutoRefresh(false);  // no notifier, so no worker is left watching
    EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; }));
}

TEST_F(ListView, ShortcutsWhoseTargetIsMissingAreDrawnGreyWithTheBrokenOverlay)
{
    Temp.MakeFile("z/da.txt");
    Temp.MakeDir("z/ordner");
    Temp.MakeDir("l");
    ASSERT_TRUE(SUCCEEDED(CoInitialize()));
    CreateShortcut(Win("l\\da.lnk"), Win("z\\da.txt"), {}, {}, {});
    CreateShortcut(Win("l\\ordner.lnk"), Win("z\\ordner"), {}, {}, {});
    CreateShortcut(Win("l\\fehlt.lnk"), Win("z\\fehlt.txt"), {}, {}, {});
    CreateShortcut(Win("l\\weg.lnk"), Win("z\\weg"), {}, {}, {});
    auto &view = Make(Win("l"));
    ASSERT_EQ(Names(), QStringList({"da.lnk", "fehlt.lnk", "ordner.lnk", "weg.lnk"}));
    const QAbstractItemModel *model = view.ItemView()->model();
    const QBrush grey = view.palette().brush(QPalette::Disabled, QPalette::Text);
    auto broken = [&](int row) {
        const bool greyName = model->index(row, 0).data(Qt::ForegroundRole).value<QBrush>() == grey;
        const bool overlay = view.Folders(row)->OverlayIndex() == OVERLAY_BROKEN;
        EXPECT_EQ(greyName, overlay) << Names()[row].toStdString();
        return greyName && overlay;
    };
    EXPECT_FALSE(broken(0));
    EXPECT_TRUE(broken(1));
    EXPECT_FALSE(broken(2));
    EXPECT_TRUE(broken(3));
    // The drawn icon carries the mark: it is the plain icon with the overlay painted in.
    const int plain = view.Folders(1)->ImageIndex(false);
    const QImage drawn = model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    const QImage expected = TSystemImageList::Small()->Pixmap(plain | (OVERLAY_BROKEN << 24)).toImage();
    EXPECT_FALSE(expected.isNull());
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(drawn.convertToFormat(QImage::Format_ARGB32),
              TSystemImageList::Small()->Pixmap(plain).toImage().convertToFormat(QImage::Format_ARGB32));

    // The targets come (the shortcut files stay as they were): normal after a refresh.
    Temp.MakeFile("z/fehlt.txt");
    Temp.MakeDir("z/weg");
    view.Refresh();
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(broken(row));
    // And gone again.
    QFile::remove(Temp.Root() + "/z/da.txt");
    view.Refresh();
    EXPECT_TRUE(broken(0));
    CoUninitialize();
}
