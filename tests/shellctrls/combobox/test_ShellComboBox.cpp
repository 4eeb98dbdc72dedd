// The shell combo box on a temporary drive map: the items of each root in tree order
// with their indents, the chain added by a navigation, Path and its errors, the root
// fallback, Folders, and the links with a tree view and a list view both ways.

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"
#include "tests/shellctrls/ShellCtrlsTest.h"

namespace {

// Each item as its indent in blanks (two a step) and its caption.
QStringList Outline(const TCustomShellComboBox &combo)
{
    QStringList lines;
    for (int i = 0; i < combo.Count(); ++i) {
        const TComboExItem *item = combo.ItemsEx()->ComboItems(i);
        lines << QString(item->Indent() * 2, ' ') + item->Caption();
    }
    return lines;
}

QString SelectedCaption(const TCustomShellComboBox &combo)
{
    return combo.ItemIndex() < 0 ? QString() : combo.ItemsEx()->ComboItems(combo.ItemIndex())->Caption();
}

int RowOf(const TCustomShellComboBox &combo, const QString &caption)
{
    for (int i = 0; i < combo.Count(); ++i) {
        if (combo.ItemsEx()->ComboItems(i)->Caption() == caption)
            return i;
    }
    return -1;
}

// Picks the item with the caption as a user does: open the list, move to it, Enter.
void Pick(TCustomShellComboBox &combo, const QString &caption)
{
    const int row = RowOf(combo, caption);
    ASSERT_GE(row, 0) << caption.toStdString();
    combo.showPopup();
    QAbstractItemView *view = combo.view();
    view->setCurrentIndex(combo.model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// The combo box with its platform hook in reach, as a user's change of the text or
// selection reaches it.
class TTestComboBox : public TCustomShellComboBox {
public:
    using TCustomShellComboBox::Change;
    using TCustomShellComboBox::TCustomShellComboBox;
};

// C: is the temporary folder, Z: the whole file system.
const QString Drive = QStringLiteral("Lokaler Datenträger (C:)");
const QString DriveZ = QStringLiteral("Lokaler Datenträger (Z:)");

}  // namespace

class ShellComboBoxTest : public ShellCtrlsTest {
protected:
    void SetUp() override
    {
        ShellCtrlsTest::SetUp();
        // C:\t with folders in an order the shell's name order changes, and a file.
        for (const char *dir : {"t/b", "t/a/a1/a2", "t/Datei 10", "t/Datei 2", "x/y/z"})
            Temp.MakeDir(QString::fromUtf8(dir));
        Temp.MakeFile("t/notiz.txt", "n");
        Temp.MakeDir("home/user/Desktop/Ablage");
    }
};

// --- The items of a root -------------------------------------------------------

struct TRootCase {
    const char *Name;
    QString Before;  // the root set first (empty: none)
    QString Root;
    QStringList Outline;
};

TEST_F(ShellComboBoxTest, EachRootListsItsChildrenInNameOrderIndentedByDepth)
{
    const TRootCase cases[] = {
        // The desktop's items, with the drives right below Computer.
        {"desktop",
         {},
         "rfDesktop",
         {"Desktop", "  user", "  Computer", "    " + Drive, "    " + DriveZ, "  Netzwerk", "  Papierkorb",
          "  Systemsteuerung", "  Ablage"}},
        // The desktop's name in other letters is the same root, without the drives.
        {"desktop in lower case",
         Win("t"),
         "rfdesktop",
         {"Desktop", "  user", "  Computer", "  Netzwerk", "  Papierkorb", "  Systemsteuerung", "  Ablage"}},
        {"my computer", {}, "rfMyComputer", {"Computer", "  " + Drive, "  " + DriveZ}},
        // Folders only, "Datei 2" before "Datei 10".
        {"path", {}, Win("t"), {"t", "  a", "  b", "  Datei 2", "  Datei 10"}},
    };
    for (const TRootCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCustomShellComboBox combo;
        if (!c.Before.isEmpty())
            combo.SetRoot(c.Before);
        combo.SetRoot(c.Root);
        combo.HandleNeeded();
        EXPECT_EQ(Outline(combo), c.Outline);
        EXPECT_EQ(combo.ItemIndex(), 0);
        EXPECT_EQ(combo.Root(), c.Root);
    }
}

TEST_F(ShellComboBoxTest, ItemsCarryTheirShellIconsAndOnGetImageIndexOnlyWithShellImages)
{
    TCustomShellComboBox combo;
    QList<int> asked;
    combo.SetOnGetImageIndex([&](TCustomShellComboBox *, int index, int &image) {
        asked << index;
        image = 0;
    });
    combo.SetRoot(Win("t"));
    ASSERT_EQ(combo.Count(), 5);
    EXPECT_EQ(asked, QList<int>({1, 2, 3, 4}));
    const TComboExItem *a = combo.ItemsEx()->ComboItems(1);
    EXPECT_EQ(a->ImageIndex(), 0);
    // The selected image keeps the shell's index.
    EXPECT_EQ(a->SelectedImageIndex(), SystemImageIndex(combo.Folders(1)->AbsoluteID(), false, false));
    EXPECT_EQ(combo.ItemsEx()->ComboItems(0)->ImageIndex(),
              SystemImageIndex(combo.Folders(0)->AbsoluteID(), false, false));
    EXPECT_EQ(combo.ImageList(), TSystemImageList::Small());

    asked.clear();
    combo.SetUseShellImages(false);
    EXPECT_EQ(combo.ImageList(), nullptr);
    combo.SetObjectTypes({TShellObjectType::otFolders});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(combo.ItemsEx()->ComboItems(1)->ImageIndex(), -1);
}

TEST_F(ShellComboBoxTest, ObjectTypesChooseTheEnumeratedItems)
{
    TCustomShellComboBox combo;
    combo.SetRoot(Win("t"));
    combo.SetObjectTypes({TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "  b", "  Datei 2", "  Datei 10", "  notiz.txt"}));
}

// --- Path and navigation ---------------------------------------------------------

TEST_F(ShellComboBoxTest, PathAddsExactlyTheChainOfTheFolderAndTheNextPathDropsIt)
{
    TCustomShellComboBox combo;
    combo.HandleNeeded();
    const QStringList standard = Outline(combo);

    // Selected three levels below the drive in the linked tree.
    TShellTreeView tree;
    tree.SetShellComboBox(&combo);
    tree.SetPath(Win("x/y/z"));
    QStringList withChain = standard;
    withChain.insert(withChain.indexOf("    " + Drive) + 1, "      x");
    withChain.insert(withChain.indexOf("      x") + 1, "        y");
    withChain.insert(withChain.indexOf("        y") + 1, "          z");
    EXPECT_EQ(Outline(combo), withChain);
    EXPECT_EQ(SelectedCaption(combo), "z");
    EXPECT_EQ(combo.Path(), Win("x/y/z"));

    combo.SetPath(Win("t/b"));
    QStringList other = standard;
    other.insert(other.indexOf("    " + Drive) + 1, "      t");
    other.insert(other.indexOf("      t") + 1, "        b");
    EXPECT_EQ(Outline(combo), other);
    EXPECT_EQ(combo.Path(), Win("t/b"));

    // A path root: the chain starts below the root's child.
    combo.SetRoot(Win("t"));
    combo.SetPath(Win("t/a/a1/a2"));
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "    a1", "      a2", "  b", "  Datei 2", "  Datei 10"}));
    // A child of the root is in the list already: nothing is added.
    combo.SetPath(Win("t/b"));
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "  b", "  Datei 2", "  Datei 10"}));
    EXPECT_EQ(SelectedCaption(combo), "b");
}

TEST_F(ShellComboBoxTest, PathTheShellCannotParseRaisesAndChangesNothing)
{
    TCustomShellComboBox combo;
    combo.SetRoot(Win("t"));
    combo.SetPath(Win("t/a/a1"));
    const QStringList before = Outline(combo);
    for (const QString &bad : {Win("fehlt/nirgends"), QStringLiteral("::{kaputt"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            combo.SetPath(bad);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidPath &e) {
            EXPECT_EQ(e.Message(), "Fehler beim Festlegen des Pfades: \"" + bad + "\"");
        }
        EXPECT_EQ(Outline(combo), before);
        EXPECT_EQ(combo.Path(), Win("t/a/a1"));
    }
}

TEST_F(ShellComboBoxTest, PathOutsideTheRootSelectsTheRootAndMovesTheLinkedControlsThere)
{
    TCustomShellComboBox combo;
    TShellTreeView tree;
    TShellListView list;
    tree.SetRoot(Win("t"));
    tree.SetShellListView(&list);
    tree.SetShellComboBox(&combo);
    tree.SetPath(Win("t/a/a1"));
    ASSERT_EQ(combo.Path(), Win("t/a/a1"));

    combo.SetPath(Win("x/y"));
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "  b", "  Datei 2", "  Datei 10"}));
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(tree.Path(), Win("t"));
    EXPECT_EQ(list.RootFolder()->PathName(), Win("t"));
}

// --- Root ------------------------------------------------------------------------

TEST_F(ShellComboBoxTest, RootThatCannotBeResolvedIsSetBackAndTheListShowsThePreviousRoot)
{
    TCustomShellComboBox combo;
    TShellTreeView tree;
    tree.SetShellComboBox(&combo);
    combo.SetRoot(Win("t"));
    ASSERT_EQ(tree.Root(), Win("t"));
    const QStringList before = Outline(combo);

    const QString bad = Win("fehlt");
    try {
        combo.SetRoot(bad);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Fehler beim Festlegen des Pfades: \"" + bad + "\"");
    }
    EXPECT_EQ(combo.Root(), Win("t"));
    EXPECT_EQ(Outline(combo), before);
    EXPECT_EQ(combo.ItemIndex(), 0);
    // The linked tree was never told.
    EXPECT_EQ(tree.Root(), Win("t"));
    // The text put back counts as the current one.
    combo.SetRoot(Win("T"));
    EXPECT_EQ(combo.Root(), Win("t"));
}

// --- Folders -----------------------------------------------------------------------

TEST_F(ShellComboBoxTest, FoldersTakesAnIndexAboveTheLastItemAsTheLast)
{
    TCustomShellComboBox combo;
    // Settings made while loading build nothing until Loaded.
    combo.BeginLoading();
    combo.SetRoot(Win("t"));
    EXPECT_THROW(combo.Folders(0), EListError);
    combo.Loaded();
    ASSERT_EQ(combo.Count(), 5);
    EXPECT_EQ(combo.Folders(0)->PathName(), Win("t"));
    EXPECT_EQ(combo.Folders(4)->PathName(), Win("t/Datei 10"));
    EXPECT_EQ(combo.Folders(5), combo.Folders(4));
    EXPECT_EQ(combo.Folders(1000), combo.Folders(4));
    EXPECT_THROW(combo.Folders(-1), EListError);
    // The root item's object is its own, not the root folder's parentless copy.
    EXPECT_EQ(combo.Folders(0)->Level(), 0);
    EXPECT_EQ(combo.Folders(1)->Level(), 1);
    EXPECT_EQ(combo.Folders(1)->Parent()->PathName(), Win("t"));
}

// --- Links ---------------------------------------------------------------------------

TEST_F(ShellComboBoxTest, PickingAnItemMovesTheLinkedTreeAndListOnce)
{
    TCustomShellComboBox combo;
    TShellTreeView tree;
    TShellListView list;
    tree.SetRoot(Win("t"));
    tree.SetShellListView(&list);
    tree.SetShellComboBox(&combo);
    list.SetShellComboBox(&combo);
    EXPECT_EQ(combo.ShellTreeView(), &tree);
    EXPECT_EQ(combo.ShellListView(), &list);
    EXPECT_EQ(combo.Root(), Win("t"));

    // The tree leads: the combo box shows the chain.
    tree.SetPath(Win("t/a/a1/a2"));
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "    a1", "      a2", "  b", "  Datei 2", "  Datei 10"}));
    EXPECT_EQ(SelectedCaption(combo), "a2");

    int changes = 0;
    int clicks = 0;
    combo.SetOnChange([&](TCustomComboBoxEx *) { ++changes; });
    combo.SetOnClick([&](TCustomComboBoxEx *) { ++clicks; });
    QSignalSpy rebuilds(combo.ItemsEx(), &QAbstractItemModel::modelReset);
    // A tree that, while it is being moved, sends the combo box somewhere else.
    const TIDListPtr elsewhere = Parse(Win("t/Datei 2"));
    tree.SetOnChanging([&](TCustomShellTreeView *, TShellTreeNode *, bool &) { combo.FollowFolder(elsewhere.get()); });

    Pick(combo, "b");
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(tree.Path(), Win("t/b"));
    EXPECT_EQ(list.RootFolder()->PathName(), Win("t/b"));
    EXPECT_EQ(Outline(combo), QStringList({"t", "  a", "  b", "  Datei 2", "  Datei 10"}));
    EXPECT_EQ(combo.Path(), Win("t/b"));
    // The tree's and the list's calls back while they were told changed nothing:
    // one rebuild (the pick's), one change.
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 1);
    tree.SetOnChanging(nullptr);

    // The list leads: it moves the tree and the combo box.
    changes = 0;
    list.NavigateToID(Parse(Win("t/a/a1")).get());
    EXPECT_EQ(combo.Path(), Win("t/a/a1"));
    EXPECT_EQ(tree.Path(), Win("t/a/a1"));
    EXPECT_EQ(changes, 1);
}

TEST_F(ShellComboBoxTest, AChangeWithTheListOpenRaisesOnChangeButMovesNothing)
{
    TTestComboBox combo;
    TShellTreeView tree;
    tree.SetRoot(Win("t"));
    tree.SetShellComboBox(&combo);
    int changes = 0;
    combo.SetOnChange([&](TCustomComboBoxEx *) { ++changes; });

    combo.SetDroppedDown(true);
    ASSERT_TRUE(combo.DroppedDown());
    combo.SetItemIndex(RowOf(combo, "b"));
    combo.Change();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tree.Path(), Win("t"));

    combo.SetDroppedDown(false);
    combo.Change();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tree.Path(), Win("t/b"));
}

TEST_F(ShellComboBoxTest, RootTravelsAlongTheLinksAndLinksEndWithTheOtherControl)
{
    TCustomShellComboBox combo;
    auto tree = std::make_unique<TShellTreeView>();
    auto list = std::make_unique<TShellListView>();
    combo.SetRoot(Win("t"));
    // Linked from the combo box's side, the others take its root.
    combo.SetShellTreeView(tree.get());
    combo.SetShellListView(list.get());
    EXPECT_EQ(tree->ShellComboBox(), &combo);
    EXPECT_EQ(list->ShellComboBox(), &combo);
    EXPECT_EQ(tree->Root(), Win("t"));
    EXPECT_EQ(list->Root(), Win("t"));

    // A root set on the combo box reaches both; one set on the tree comes back once.
    QSignalSpy rebuilds(combo.ItemsEx(), &QAbstractItemModel::modelReset);
    combo.SetRoot("rfMyComputer");
    EXPECT_EQ(tree->Root(), "rfMyComputer");
    EXPECT_EQ(list->Root(), "rfMyComputer");
    EXPECT_EQ(rebuilds.count(), 1);
    tree->SetRoot(Win("x"));
    EXPECT_EQ(combo.Root(), Win("x"));
    EXPECT_EQ(list->Root(), Win("x"));
    EXPECT_EQ(Outline(combo), QStringList({"x", "  y"}));
    EXPECT_EQ(rebuilds.count(), 2);

    combo.SetShellListView(nullptr);
    EXPECT_EQ(list->ShellComboBox(), nullptr);
    tree.reset();
    EXPECT_EQ(combo.ShellTreeView(), nullptr);
    combo.SetPath(Win("x/y"));  // nobody to tell
    EXPECT_EQ(combo.Path(), Win("x/y"));
}

TEST_F(ShellComboBoxTest, ThousandRebuildsLeaveNoListOrObjectBehind)
{
    auto combo = std::make_unique<TCustomShellComboBox>();
    combo->SetPath(Win("t/a/a1/a2"));
    const long blocks = LiveMallocBlocks();
    const long objects = LiveComObjects();
    for (int i = 0; i < 500; ++i) {
        combo->SetPath(Win("x/y/z"));
        combo->SetPath(Win("t/a/a1/a2"));
    }
    EXPECT_EQ(LiveMallocBlocks(), blocks);
    EXPECT_EQ(LiveComObjects(), objects);
    combo.reset();  // the fixture checks that the rest goes with the box
}
