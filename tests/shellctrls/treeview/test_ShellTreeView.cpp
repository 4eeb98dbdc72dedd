// The shell tree view on a temporary drive map: lazy filling and the expand button,
// Path and NavigateToID, Refresh, folder shortcuts, the root fallback, AutoRefresh
// through the change notifier, images and the links to a list view and a combo box.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "platform/shell/ShellExecute.h"
#include "shellctrls/ShellChangeNotifier.h"
#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/WaitFor.h"

namespace {

// Runs the shell tree view on real folders and files under a temporary root and checks its nodes,
// its selection and what it tells linked controls. A test makes its folders, sets the root, which
// builds the nodes at once unless the tree is loading, and then changes the disk or the tree.
// Nodes are looked up by text, a recording combo box keeps the messages in order, and changes
// reported by worker threads are waited for. A refresh may replace nodes, so pointers to them are
// fetched again afterwards. The module must outlive the workers, which the fixture waits for.
QString PathOf(PCIDLIST_ABSOLUTE id)
{
    return ItemDisplayName(DesktopIShellFolder().Get(), id, SHGDN_FORPARSING);
}

// The node's first child whose text begins with prefix, or none.
TShellTreeNode *ChildStartingWith(const QTreeWidgetItem *node, const QString &prefix)
{
    // A null node ends the loop at once, so the result of a failed search may be passed in.
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0).startsWith(prefix))
            return dynamic_cast<TShellTreeNode *>(node->child(i));
    }
    return nullptr;
}

QStringList ChildTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// Exact, case-sensitive match on the text of direct children. Both a null node and a missing text
// give null, so calls can be nested to go down several levels.
TShellTreeNode *Child(const QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == text)
            return TCustomShellTreeView::Node(node->child(i));
    }
    return nullptr;
}

// A combo box that records what the tree tells it, and can call back into the tree.
class TFakeCombo : public TCustomShellComboBox {
public:
    QString Root() const override { return FRootText; }
    void SetRoot(const QString &root) override
    {
        Calls << QStringLiteral("Root ") + root;
        FRootText = root;
    }
    void FollowFolder(PCIDLIST_ABSOLUTE id) override
    {
        // Recorded before the callback runs, so a message the callback provokes would appear after
        // this one in Calls.
        Calls << QStringLiteral("Follow ") + PathOf(id);
        if (OnFollow)
            OnFollow(id);
    }
    // Links both ways. The tree's setter calls back here, and the equality check ends that round
    // trip; for this Tree has to be set before the other side is told. When the link is cleared,
    // the old pointer is kept long enough to tell the former tree.
    void SetShellTreeView(TCustomShellTreeView *tree) override
    {
        if (tree == Tree)
            return;
        TCustomShellTreeView *old = Tree;
        Tree = tree;
        if (tree)
            tree->SetShellComboBox(this);
        else if (old)
            old->SetShellComboBox(nullptr);
    }
    void SetShellListView(TCustomShellListView *) override {}

    QStringList Calls;
    TCustomShellTreeView *Tree = nullptr;
    std::function<void(PCIDLIST_ABSOLUTE)> OnFollow;

private:
    QString FRootText = QStringLiteral("rfDesktop");
};

class ShellTreeViewTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        FModule = std::make_unique<TShellCtrlsModule>();
    }
    // Trees made in a test body are already destroyed here, but their notifier workers may end a
    // little later on their own threads, hence the wait.
    void TearDown() override
    {
        // Workers take the module's lock: they must be gone before it is.
        EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "a notifier worker did not end";
        FModule.reset();
        LeakCheckedTest::TearDown();
    }

    // Makes new files named prefix0, prefix1, ... in a folder until the condition
    // holds (the first files may come before the notifier's worker watches).
    bool TouchUntil(const QString &relativeFolder, const QString &prefix, const std::function<bool()> &condition)
    {
        // The condition is tested before a file is made, so none is added once it holds. Each
        // further poll makes another file, so that one still appears after the watch has begun.
        // The result is false if the wait gives up.
        int n = 0;
        return WaitFor([&] {
            if (condition())
                return true;
            Temp.MakeFile(relativeFolder + "/" + prefix + QString::number(n++));
            return false;
        });
    }

    // "C:\" + relative with backslashes (C: is the temporary root).
    static QString Win(QString relative) { return QStringLiteral("C:\\") + relative.replace('/', '\\'); }

    // A tree rooted at a folder of the temporary root, built at once.
    static std::unique_ptr<TShellTreeView> Tree(const QString &relative)
    {
        auto tree = std::make_unique<TShellTreeView>();
        // Low enough that forty rows cannot fit, which the test of the top node needs for
        // scrolling.
        tree->resize(260, 180);
        tree->SetRoot(Win(relative));
        return tree;
    }

private:
    std::unique_ptr<TShellCtrlsModule> FModule;
};

TEST_F(ShellTreeViewTest, ChildrenComeInNameOrderOnFirstExpansionAndEmptyFoldersLoseTheirButton)
{
    Temp.MakeDir("t/leer");
    Temp.MakeDir("t/Datei 10/innen");
    Temp.MakeDir("t/datei 2");
    Temp.MakeDir("t/Anton");
    Temp.MakeFile("t/notiz.txt");
    auto tree = Tree("t");

    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree->Selected(), root);
    EXPECT_EQ(tree->Path(), Win("t"));
    // Folders only, in the shell's name order (case-insensitive, numbers by value).
    EXPECT_EQ(ChildTexts(root), QStringList({"Anton", "datei 2", "Datei 10", "leer"}));

    // Nothing is enumerated ahead: every folder has a button and no children yet.
    TShellTreeNode *empty = Child(root, "leer");
    TShellTreeNode *full = Child(root, "Datei 10");
    ASSERT_TRUE(empty && full);
    EXPECT_TRUE(empty->HasChildren());
    EXPECT_TRUE(full->HasChildren());
    EXPECT_EQ(full->childCount(), 0);

    // Expanding reads the folder for the first time; finding nothing takes the button away and
    // leaves the node collapsed.
    empty->setExpanded(true);
    EXPECT_FALSE(empty->HasChildren());
    EXPECT_FALSE(empty->isExpanded());
    EXPECT_EQ(empty->childCount(), 0);

    full->setExpanded(true);
    EXPECT_TRUE(full->isExpanded());
    EXPECT_TRUE(full->HasChildren());
    EXPECT_EQ(ChildTexts(full), QStringList({"innen"}));
    // Nodes are numbered in display order, children included: t, Anton, datei 2, Datei 10, innen
    // and leer are 0 to 5, so the last index is leer. One past the end gives null instead of
    // raising.
    EXPECT_EQ(tree->Folders(tree->NodeCount() - 1)->PathName(), Win("t/leer"));
    EXPECT_EQ(tree->Folders(tree->NodeCount()), nullptr);
}

TEST_F(ShellTreeViewTest, RefusedExpansionLeavesANeverFilledNodeWithoutButton)
{
    Temp.MakeDir("t/a/b");
    auto tree = Tree("t");
    tree->SetOnExpanding([](TCustomShellTreeView *, TShellTreeNode *, bool &allow) { allow = false; });
    TShellTreeNode *a = Child(tree->topLevelItem(0), "a");
    ASSERT_NE(a, nullptr);
    a->setExpanded(true);
    EXPECT_FALSE(a->isExpanded());
    EXPECT_EQ(a->childCount(), 0);
    // The button goes although the folder does contain b: after the refusal the node has no
    // children loaded.
    EXPECT_FALSE(a->HasChildren());
}

TEST_F(ShellTreeViewTest, PathBelowNeverExpandedFoldersFillsEachAncestorTopDownAndTellsTheLinksOnce)
{
    Temp.MakeDir("t/a/b/c/d");
    Temp.MakeDir("t/a/b2");
    TFakeCombo combo;
    TShellListView list;
    auto tree = Tree("t");
    tree->SetShellComboBox(&combo);
    tree->SetShellListView(&list);
    QStringList expanded;
    // Set after the root was built, and the calls are cleared after linking, so the first
    // expansion and the Root message stay out of the records.
    tree->SetOnExpanding([&](TCustomShellTreeView *, TShellTreeNode *node, bool &) { expanded << node->text(0); });
    combo.Calls.clear();

    tree->SetPath(Win("t/a/b/c/d"));

    // Path refreshes the selected root first, which expands it again; then the
    // ancestors below the root, top down.
    EXPECT_EQ(expanded, QStringList({"t", "a", "b", "c"}));
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->text(0), "d");
    EXPECT_EQ(tree->Path(), Win("t/a/b/c/d"));
    EXPECT_EQ(combo.Calls, QStringList({"Follow " + Win("t/a/b/c/d")}));
    ASSERT_NE(list.RootFolder(), nullptr);
    EXPECT_EQ(list.RootFolder()->PathName(), Win("t/a/b/c/d"));
    // b2 is there too: an ancestor is filled with its other folders as well, not just with the
    // next step of the path.
    EXPECT_EQ(ChildTexts(Child(tree->topLevelItem(0), "a")), QStringList({"b", "b2"}));
    // The target itself is selected, not expanded.
    EXPECT_FALSE(tree->Selected()->isExpanded());
}

TEST_F(ShellTreeViewTest, PathOutsideTheRootSelectsNothingAndTellsNobody)
{
    Temp.MakeDir("t/a");
    Temp.MakeDir("draussen");
    TFakeCombo combo;
    auto tree = Tree("t");
    tree->SetShellComboBox(&combo);
    tree->SetPath(Win("t/a"));
    combo.Calls.clear();

    // A folder that exists but lies outside the root is no error: the selection is cleared and the
    // combo box hears nothing. A path that does not exist raises instead, as the next test shows.
    EXPECT_NO_THROW(tree->SetPath(Win("draussen")));
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Path(), QString());
    EXPECT_TRUE(combo.Calls.isEmpty()) << combo.Calls.join(", ").toStdString();
}

TEST_F(ShellTreeViewTest, InvalidPathRaisesAfterRefreshingTheSelectedNode)
{
    Temp.MakeDir("t/a");
    auto tree = Tree("t");
    // Made after the tree was built, so its node can come only from a refresh, which must have run
    // although the path is then refused.
    Temp.MakeDir("t/neu");
    try {
        tree->SetPath(Win("t/gibt es nicht"));
        FAIL() << "no exception";
    } catch (const EInvalidPath &e) {
        EXPECT_EQ(e.Message(), "Fehler beim Festlegen des Pfades: \"" + Win("t/gibt es nicht") + "\"");
    }
    EXPECT_EQ(ChildTexts(tree->topLevelItem(0)), QStringList({"a", "neu"}));
    EXPECT_EQ(tree->Selected(), tree->topLevelItem(0));
}

TEST_F(ShellTreeViewTest, RejectedItemsGetNoNodeAndPathToThemSelectsNothing)
{
    Temp.MakeDir("t/ja");
    Temp.MakeDir("t/nein");
    // Not made by the Tree helper: the handler has to be in place before the root is set, because
    // that is when the folders are offered.
    TShellTreeView tree;
    QStringList offered;
    tree.SetOnAddFolder([&](TCustomShellTreeView *sender, TShellFolder *folder, bool &canAdd) {
        EXPECT_EQ(sender, &tree);
        offered << folder->DisplayName();
        canAdd = folder->DisplayName() != "nein";
    });
    tree.SetRoot(Win("t"));
    EXPECT_EQ(offered, QStringList({"ja", "nein"}));
    EXPECT_EQ(ChildTexts(tree.topLevelItem(0)), QStringList({"ja"}));
    // The folder exists below the root, but a rejected item has no node that could be selected.
    tree.SetPath(Win("t/nein"));
    EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(ShellTreeViewTest, RootThatCannotBeResolvedFallsBackToThePreviousRoot)
{
    TFakeCombo combo;
    TShellTreeView tree;
    tree.SetShellComboBox(&combo);
    ASSERT_EQ(tree.NodeCount() > 0, true);  // the first need of the nodes builds the desktop
    QTreeWidgetItem *desktop = tree.topLevelItem(0);
    combo.Calls.clear();

    // Only the case of A to Z differs: nothing happens.
    tree.SetRoot("RFDESKTOP");
    // The old spelling stays and so does the node pointer, which shows that the tree was not
    // rebuilt.
    EXPECT_EQ(tree.Root(), "rfDesktop");
    EXPECT_EQ(tree.topLevelItem(0), desktop);

    try {
        tree.SetRoot(Win("fehlt"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Fehler beim Festlegen des Pfades: \"" + Win("fehlt") + "\"");
    }
    EXPECT_EQ(tree.Root(), "rfDesktop");
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(ItemIDCount(tree.Folders(0)->AbsoluteID()), 0);  // the desktop again
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree.Selected(), root);
    EXPECT_GT(root->childCount(), 0);
    for (int i = 0; i < root->childCount(); ++i)
        EXPECT_FALSE(root->child(i)->isExpanded()) << root->child(i)->text(0).toStdString();
    EXPECT_TRUE(combo.Calls.isEmpty()) << combo.Calls.join(", ").toStdString();

    // Without any earlier root the tree stays empty.
    TShellTreeView fresh;
    EXPECT_THROW(fresh.SetRoot(QString()), Exception);
    EXPECT_EQ(fresh.topLevelItemCount(), 0);
    EXPECT_EQ(fresh.Root(), "rfDesktop");
}

TEST_F(ShellTreeViewTest, RefreshShowsANewFolderInItsPlaceAndKeepsExpansionSelectionAndTopNode)
{
    // Forty rows, Ordner 00 to Ordner 39, so the tree has to scroll and the top node can be
    // something other than the root.
    for (int i = 0; i < 40; ++i)
        Temp.MakeDir(QStringLiteral("t/Ordner %1").arg(i, 2, 10, QChar('0')));
    Temp.MakeDir("t/Ordner 05/innen/tief");
    auto tree = Tree("t");
    tree->show();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    TShellTreeNode *o05 = Child(root, "Ordner 05");
    ASSERT_NE(o05, nullptr);
    o05->setExpanded(true);
    Child(o05, "innen")->setExpanded(true);
    tree->SetTopItem(Child(root, "Ordner 20"));
    ASSERT_EQ(tree->TopItem()->text(0), "Ordner 20");

    Temp.MakeDir("t/Ordner 07 neu");
    tree->Refresh(tree->Selected());

    // Fetched again, because a refresh may replace the nodes and leave earlier pointers dangling.
    root = tree->topLevelItem(0);
    const QStringList texts = ChildTexts(root);
    ASSERT_EQ(texts.size(), 41);
    EXPECT_EQ(texts.indexOf("Ordner 07 neu"), texts.indexOf("Ordner 07") + 1);
    o05 = Child(root, "Ordner 05");
    ASSERT_NE(o05, nullptr);
    EXPECT_TRUE(o05->isExpanded());
    ASSERT_NE(Child(o05, "innen"), nullptr);
    EXPECT_TRUE(Child(o05, "innen")->isExpanded());
    // Restoring the expansion of innen must not open tief, which was collapsed before.
    EXPECT_FALSE(Child(Child(o05, "innen"), "tief")->isExpanded());
    EXPECT_EQ(tree->Selected(), root);
    EXPECT_EQ(tree->TopItem()->text(0), "Ordner 20");

    tree->Refresh(nullptr);  // nothing
    EXPECT_EQ(tree->topLevelItem(0), root);
}

// Folders whose own entries did not change keep their nodes through a refresh; what
// changed below them must show all the same, as a rebuild shows it.
TEST_F(ShellTreeViewTest, RefreshOfSettledFoldersShowsWhatChangedBelowThem)
{
    // One attempt under its own top folder. False means that a time step made the nodes anew, so
    // the attempt has to be repeated; true means that the root node was kept and no further
    // attempt is needed.
    const auto round = [&](const QString &top) {
        for (int i = 0; i < 20; ++i)
            Temp.MakeDir((top + "/Ordner %1").arg(i, 2, 10, QChar('0')));
        Temp.MakeDir(top + "/Ordner 05/innen/tief");
        Temp.MakeDir(top + "/Ordner 10/alt");
        namespace fs = std::filesystem;
        const fs::path base = fs::path(Temp.Root().toStdString()) / top.toStdString();
        // Moves a folder's modification time an hour back. Adding an entry sets it to the present,
        // and settling again afterwards hides that change from the folder's identifier.
        const auto settle = [&](const fs::path &folder) {
            fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
        };
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(base))
            settle(entry.path());
        auto tree = Tree(top);
        tree->show();
        QTreeWidgetItem *root = tree->topLevelItem(0);
        TShellTreeNode *o05 = Child(root, "Ordner 05");
        o05->setExpanded(true);
        Child(o05, "innen")->setExpanded(true);
        TShellTreeNode *o10 = Child(root, "Ordner 10");
        // Filled and then collapsed: a state in which outdated children would stay unseen until
        // the next expansion.
        o10->setExpanded(true);
        o10->setExpanded(false);
        TShellTreeNode *o12 = Child(root, "Ordner 12");
        o12->setExpanded(true);  // empty: the button goes
        EXPECT_FALSE(o12->HasChildren());

        // The new names belong in the middle, beside an equal number with other zero padding (011
        // and 11), at the front and at the end.
        for (const char *name : {"Ordner 07 neu", "ordner 011", "Anfang", "Zuletzt"})
            Temp.MakeDir(top + "/" + name);
        EXPECT_TRUE(QDir(Temp.Root() + "/" + top + "/Ordner 15").removeRecursively());
        // Items below kept folders change while those folders' own entries (and so their
        // identifiers) stay as they were.
        Temp.MakeDir(top + "/Ordner 05/innen/neu");
        settle(base / "Ordner 05" / "innen");
        Temp.MakeDir(top + "/Ordner 10/alt2");
        settle(base / "Ordner 10");
        tree->Refresh(root);

        // A folder's identifier holds its times to two seconds, the access time too, which
        // reading a folder may set: when a step passed, the changed folders' nodes are made
        // anew, rightly, and this round shows nothing about keeping them.
        if (tree->topLevelItem(0) != root) {
            EXPECT_EQ(ChildTexts(tree->topLevelItem(0)), ChildTexts(Tree(top)->topLevelItem(0)));
            return false;
        }
        const QStringList texts = ChildTexts(root);
        // 20 folders plus 4 new ones, less the removed Ordner 15, make 23.
        EXPECT_EQ(texts.size(), 23);
        // The failure is already recorded, so true just ends the attempts before the checks that
        // rely on a complete list.
        if (texts.size() != 23)
            return true;
        EXPECT_EQ(texts.front(), "Anfang");
        EXPECT_EQ(texts.back(), "Zuletzt");
        EXPECT_EQ(texts.indexOf("Ordner 07 neu"), texts.indexOf("Ordner 07") + 1);
        EXPECT_EQ(texts, ChildTexts(Tree(top)->topLevelItem(0)));  // the order a tree made now has
        EXPECT_FALSE(texts.contains("Ordner 15"));
        // The same pointer as before, so this node was kept, and yet the new folder two levels
        // down has to appear in it.
        EXPECT_EQ(Child(root, "Ordner 05"), o05);
        EXPECT_TRUE(o05->isExpanded());
        EXPECT_EQ(ChildTexts(Child(o05, "innen")), QStringList({"neu", "tief"}));
        EXPECT_TRUE(Child(o05, "innen")->isExpanded());
        EXPECT_FALSE(o10->isExpanded());
        EXPECT_TRUE(o10->HasChildren());
        o10->setExpanded(true);
        EXPECT_EQ(ChildTexts(o10), QStringList({"alt", "alt2"}));
        // This node was found empty before the refresh and lost its button. It gets the button
        // back because its contents count as unknown again.
        EXPECT_TRUE(o12->HasChildren());
        EXPECT_EQ(tree->Selected(), root);
        return true;
    };
    bool kept = false;
    // Each attempt uses a new folder, t0 to t4, so what an earlier one left behind cannot
    // interfere. A recorded failure ends the loop as well.
    for (int i = 0; i < 5 && !kept && !HasFailure(); ++i)
        kept = round(QStringLiteral("t%1").arg(i));
    EXPECT_TRUE(kept) << "no refresh of five kept the folders' nodes";
}

TEST_F(ShellTreeViewTest, RefreshKeepsANodeWhoseFolderVanishedUntilItsParentIsRefreshed)
{
    Temp.MakeDir("t/weg/kind");
    Temp.MakeDir("t/bleibt");
    auto tree = Tree("t");
    tree->SetPath(Win("t/weg"));
    ASSERT_EQ(tree->Path(), Win("t/weg"));
    ASSERT_TRUE(QDir(Temp.Root() + "/t/weg").removeRecursively());

    // Refreshing the node reads its own folder, not the parent's, so the node stays though its
    // folder is gone; it merely has no children.
    tree->Refresh(tree->Selected());
    EXPECT_EQ(ChildTexts(tree->topLevelItem(0)), QStringList({"bleibt", "weg"}));
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->text(0), "weg");
    EXPECT_EQ(tree->Selected()->childCount(), 0);

    // Reading the parent drops the node and the selection with it; no neighbour is selected in its
    // place.
    tree->Refresh(tree->topLevelItem(0));
    EXPECT_EQ(ChildTexts(tree->topLevelItem(0)), QStringList({"bleibt"}));
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Path(), QString());
}

TEST_F(ShellTreeViewTest, FolderShortcutExpandsToItsTargetsItemsUnderItsOwnName)
{
    Temp.MakeDir("ziel/eins");
    Temp.MakeDir("ziel/zwei");
    Temp.MakeDir("t/Kurz");
    // The target.lnk inside makes Kurz a folder shortcut that leads to ziel.
    CreateShortcut(Win("t/Kurz/target.lnk"), Win("ziel"), QString(), QString(), QString());
    ASSERT_TRUE(QFile::exists(Temp.Root() + "/t/Kurz/target.lnk"));
    auto tree = Tree("t");
    TShellTreeNode *shortcut = Child(tree->topLevelItem(0), "Kurz");
    ASSERT_NE(shortcut, nullptr);
    // Kept to show that expansion swaps the folder object behind the node but changes neither its
    // text nor its icon.
    const int icon = shortcut->ImageIndex;

    shortcut->setExpanded(true);
    EXPECT_EQ(ChildTexts(shortcut), QStringList({"eins", "zwei"}));
    EXPECT_EQ(shortcut->text(0), "Kurz");
    EXPECT_EQ(shortcut->ImageIndex, icon);
    EXPECT_EQ(shortcut->Folder()->PathName(), Win("ziel"));
    EXPECT_EQ(Child(shortcut, "eins")->Folder()->PathName(), Win("ziel/eins"));

    // The target turning into a folder shortcut itself changes nothing for a filled node.
    Temp.MakeDir("ziel2/drei");
    CreateShortcut(Win("ziel/target.lnk"), Win("ziel2"), QString(), QString(), QString());
    // Collapsing and expanding a filled node does not read it again, so eins and zwei stay and
    // ziel2 is not followed.
    shortcut->setExpanded(false);
    shortcut->setExpanded(true);
    EXPECT_EQ(ChildTexts(shortcut), QStringList({"eins", "zwei"}));
    EXPECT_EQ(shortcut->Folder()->PathName(), Win("ziel"));

    // Read again, the node still names the target and its items, under its own name.
    tree->Refresh(shortcut);
    shortcut = Child(tree->topLevelItem(0), "Kurz");
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->Folder()->PathName(), Win("ziel"));
    // Exactly the target's list: not joined below the shortcut's parent.
    PIDLIST_RELATIVE target = nullptr;
    // ParseDisplayName allocates the list for the caller, so it gets an owner as soon as the call
    // is known to have succeeded. Wrongly joined below t, the node's list would have more items
    // than this one.
    ULONG eaten = 0;
    ASSERT_EQ(DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, Win("ziel"), &eaten, &target, nullptr), S_OK);
    const TIDListPtr owned(target);
    EXPECT_EQ(ItemIDCount(shortcut->Folder()->AbsoluteID()), ItemIDCount(target));
    EXPECT_TRUE(SameIDList(shortcut->Folder()->AbsoluteID(), target));
    ASSERT_NE(Child(shortcut, "zwei"), nullptr);
    EXPECT_EQ(Child(shortcut, "zwei")->Folder()->PathName(), Win("ziel/zwei"));
}

TEST_F(ShellTreeViewTest, SettingPathToTheSelectedFolderRefreshesItAndObjectTypesRebuild)
{
    Temp.MakeDir("t/a");
    auto tree = Tree("t");
    tree->SetPath(Win("t/a"));
    Temp.MakeDir("t/a/neu");
    // The same path a second time is no empty step: the selected folder is read again and neu
    // appears.
    tree->SetPath(Win("t/a"));
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Path(), Win("t/a"));
    EXPECT_EQ(ChildTexts(tree->Selected()), QStringList({"neu"}));
    Child(tree->topLevelItem(0), "a")->setExpanded(true);

    // Even an unchanged value rebuilds the tree from the root: the selection returns there and the
    // folder opened above is collapsed, whereas Refresh keeps both.
    tree->SetObjectTypes(tree->ObjectTypes());
    EXPECT_EQ(tree->Selected(), tree->topLevelItem(0));
    EXPECT_FALSE(Child(tree->topLevelItem(0), "a")->isExpanded());
}

TEST_F(ShellTreeViewTest, AutoRefreshFollowsTheSelectedFolderThroughTheNotifier)
{
    Temp.MakeDir("t/w");
    auto tree = Tree("t");
    tree->SetObjectTypes({TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    tree->SetAutoRefresh(true);
    TShellTreeNode *w = Child(tree->topLevelItem(0), "w");
    ASSERT_NE(w, nullptr);
    tree->SetSelected(w);
    ASSERT_EQ(tree->Path(), Win("t/w"));

    // The selected node is looked up at each poll, since an automatic refresh may have replaced
    // it. TouchUntil makes files, which is why the tree was set to show non-folders too.
    EXPECT_TRUE(TouchUntil("t/w", "neu", [&] { return ChildStartingWith(tree->Selected(), "neu") != nullptr; }));
    EXPECT_EQ(tree->Path(), Win("t/w"));
    // A file has no button.
    ASSERT_NE(ChildStartingWith(tree->Selected(), "neu"), nullptr);
    EXPECT_FALSE(ChildStartingWith(tree->Selected(), "neu")->HasChildren());

    // The next selection change moves the watch.
    tree->SetSelected(tree->topLevelItem(0));
    EXPECT_TRUE(
        TouchUntil("t", "zweite", [&] { return ChildStartingWith(tree->topLevelItem(0), "zweite") != nullptr; }));
    EXPECT_EQ(tree->Selected(), tree->topLevelItem(0));

    tree->SetAutoRefresh(false);
}

TEST_F(ShellTreeViewTest, AutoRefreshWatchesANewRootFromItsRebuildOn)
{
    Temp.MakeDir("t/w");
    auto tree = Tree("t");
    tree->SetObjectTypes({TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    tree->SetAutoRefresh(true);
    // The test makes no selection of its own: setting the root with AutoRefresh on must be enough
    // to start the watch there.
    tree->SetRoot(Win("t/w"));
    EXPECT_TRUE(TouchUntil("t/w", "neu", [&] { return ChildStartingWith(tree->topLevelItem(0), "neu") != nullptr; }));
}

TEST_F(ShellTreeViewTest, AutoRefreshMovesToTheNearestFolderLeftWhenTheWatchedOneGoes)
{
    Temp.MakeDir("t/a/b/c");
    // A file, which the tree does not show, so folder a has no child nodes once b is deleted.
    Temp.MakeFile("t/a/x.lnk");
    auto tree = Tree("t");
    TShellListView list;
    tree->SetShellListView(&list);
    tree->SetAutoRefresh(true);
    tree->SetPath(Win("t/a/b"));
    tree->Selected()->setExpanded(true);
    tree->SetSelected(Child(tree->Selected(), "c"));  // as the user selects: watched
    ASSERT_EQ(tree->Path(), Win("t/a/b/c"));

    // Two levels deleted at once: the tree, its watch and the linked list move to the
    // nearest folder that is left, which no longer lists the deleted one.
    ASSERT_TRUE(QDir(Temp.Root() + "/t/a/b").removeRecursively());
    EXPECT_TRUE(WaitFor([&] { return tree->Path() == Win("t/a"); })) << tree->Path().toStdString();
    EXPECT_EQ(ChildTexts(tree->Selected()), QStringList());
    ASSERT_NE(list.RootFolder(), nullptr);
    EXPECT_EQ(list.RootFolder()->PathName(), Win("t/a"));

    // The folder moved to is watched; a folder renamed away counts as gone too.
    Temp.MakeDir("t/a/d");
    ASSERT_TRUE(WaitFor([&] { return Child(tree->Selected(), "d") != nullptr; }));
    tree->SetSelected(Child(tree->Selected(), "d"));
    ASSERT_EQ(tree->Path(), Win("t/a/d"));
    // After the rename the watched path is gone. The tree goes up to a and does not follow the
    // folder to its new name, which it lists as an ordinary child.
    ASSERT_TRUE(QDir(Temp.Root() + "/t/a").rename("d", "e"));
    EXPECT_TRUE(WaitFor([&] { return tree->Path() == Win("t/a"); })) << tree->Path().toStdString();
    EXPECT_NE(Child(tree->Selected(), "e"), nullptr);
    tree->SetAutoRefresh(false);
}

TEST_F(ShellTreeViewTest, SelectionTellsTheLinkedControlsWithoutBouncingBack)
{
    Temp.MakeDir("t/a");
    Temp.MakeDir("t/b");
    Temp.MakeFile("t/datei.txt");
    auto tree = Tree("t");
    TFakeCombo combo;
    tree->SetShellComboBox(&combo);
    // Linking passes the root text at once, and nothing about the selection.
    EXPECT_EQ(combo.Calls, QStringList({"Root " + Win("t")}));
    EXPECT_EQ(combo.Tree, tree.get());
    EXPECT_EQ(tree->ShellComboBox(), &combo);

    // A combo box that answers by moving the tree changes nothing while it is told.
    QTreeWidgetItem *root = tree->topLevelItem(0);
    // Runs while the tree is still telling the combo box. The navigation to the root must have no
    // effect, or the selection would jump back from b and a further message would follow.
    combo.OnFollow = [&](PCIDLIST_ABSOLUTE) {
        tree->NavigateToID(TCustomShellTreeView::Node(root)->Folder()->AbsoluteID());
    };
    combo.Calls.clear();
    tree->SetSelected(Child(root, "b"));
    EXPECT_EQ(combo.Calls, QStringList({"Follow " + Win("t/b")}));
    EXPECT_EQ(tree->Path(), Win("t/b"));
    combo.OnFollow = nullptr;

    // A refused change keeps the selection and tells nobody.
    tree->SetOnChanging([](TCustomShellTreeView *, TShellTreeNode *, bool &allow) { allow = false; });
    combo.Calls.clear();
    tree->SetSelected(Child(root, "a"));
    EXPECT_EQ(tree->Path(), Win("t/b"));
    EXPECT_TRUE(combo.Calls.isEmpty());
    tree->SetOnChanging(nullptr);

    // An item that is no folder: the linked controls get its folder.
    tree->SetObjectTypes({TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    // Cleared after SetObjectTypes, whose rebuild selects the root again, so that the record holds
    // just the message for the file.
    combo.Calls.clear();
    tree->SetSelected(Child(tree->topLevelItem(0), "datei.txt"));
    EXPECT_EQ(combo.Calls, QStringList({"Follow " + Win("t")}));

    // The combo box was declared after the tree and is destroyed first, so the link is taken off
    // here.
    tree->SetShellComboBox(nullptr);
    EXPECT_EQ(combo.Tree, nullptr);
}

TEST_F(ShellTreeViewTest, ListViewLinkPassesTheRootFollowsTheSelectionAndClearsOnDestruction)
{
    Temp.MakeDir("t/a");
    Temp.MakeFile("t/a/x.lnk");
    auto tree = Tree("t");
    {
        // Lives in an inner block so that it is destroyed while the tree still exists; its end has
        // to clear the tree's pointer to it.
        TShellListView list;
        tree->SetShellListView(&list);
        EXPECT_EQ(list.Root(), Win("t"));
        EXPECT_EQ(list.ShellTreeView(), tree.get());
        EXPECT_EQ(tree->ShellListView(), &list);

        tree->SetSelected(Child(tree->topLevelItem(0), "a"));
        ASSERT_NE(list.RootFolder(), nullptr);
        EXPECT_EQ(list.RootFolder()->PathName(), Win("t/a"));
        EXPECT_EQ(tree->Path(), Win("t/a"));
    }
    EXPECT_EQ(tree->ShellListView(), nullptr);
    tree->SetSelected(tree->topLevelItem(0));  // no dangling list is told
    EXPECT_EQ(tree->Path(), Win("t"));
}

TEST_F(ShellTreeViewTest, LoadingWaitsUntilLoadedThenBuildsAndTellsTheLinks)
{
    Temp.MakeDir("t/a");
    TFakeCombo combo;
    TShellTreeView tree;
    // Holds back the building of nodes while the settings arrive. Reading NodeCount, which
    // otherwise builds them on first need, gives 0 until Loaded is called.
    tree.BeginLoading();
    tree.SetObjectTypes({TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    tree.SetShellComboBox(&combo);
    tree.SetRoot(Win("t"));
    tree.SetAutoRefresh(true);
    EXPECT_EQ(tree.NodeCount(), 0);
    // The root text still reaches the linked control while loading.
    EXPECT_EQ(combo.Calls, QStringList({"Root rfDesktop", "Root " + Win("t")}));
    combo.Calls.clear();

    // The postponed build happens here with the settings made above. Selecting the root then sends
    // a Follow, but the root text is not sent a second time.
    tree.Loaded();
    EXPECT_EQ(tree.Path(), Win("t"));
    EXPECT_EQ(ChildTexts(tree.topLevelItem(0)), QStringList({"a"}));
    EXPECT_EQ(combo.Calls, QStringList({"Follow " + Win("t")}));
    // The notifier set up by that first selection watches the root.
    EXPECT_TRUE(TouchUntil("t", "b", [&] { return ChildStartingWith(tree.topLevelItem(0), "b") != nullptr; }));
}

TEST_F(ShellTreeViewTest, IconsComeFromTheChosenListOnly)
{
    Temp.MakeDir("t/a");
    auto tree = Tree("t");
    TShellTreeNode *a = Child(tree->topLevelItem(0), "a");
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->ImageIndex, 0);
    const QImage shell = a->icon(0).pixmap(16).toImage();
    ASSERT_FALSE(shell.isNull());

    // An icon set on the item from outside never replaces the chosen list's.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    a->setIcon(0, QIcon(red));
    EXPECT_EQ(a->icon(0).pixmap(16).toImage(), shell);

    tree->SetUseShellImages(false);
    // With the shell's list off and no other list set there is nothing to draw, and the red icon
    // set from outside does not step in.
    EXPECT_TRUE(a->icon(0).isNull());

    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    int asked = 0;
    tree->SetOnGetImageIndex([&](TCustomShellTreeView *, TShellTreeNode *node) {
        ++asked;
        // Index 1 of the list set below is the blue icon, so blue shows that the handler's choice
        // is used; index 0 would give red.
        node->ImageIndex = 1;
    });
    tree->SetImages({QIcon(red), QIcon(blue)});
    EXPECT_EQ(a->icon(0).pixmap(16).toImage(), blue.toImage());
    EXPECT_GT(asked, 0);

    tree->ClearImages();
    tree->SetUseShellImages(true);
    EXPECT_EQ(a->icon(0).pixmap(16).toImage(), shell);
}

TEST_F(ShellTreeViewTest, SharedFoldersCarryTheShareOverlay)
{
    const QString daten = Temp.MakeDir("mnt/daten");
    // One line of a mount table with source, mount point and type cifs. Rooted at rfNetwork, the
    // tree is to show it as a server srv with a share Daten. The variable has to be set before the
    // tree reads the network.
    qputenv("VELTRANE_MOUNTS", Temp.MakeFile("mounts", "//srv/Daten " + daten.toUtf8() + " cifs rw 0 0\n").toUtf8());
    // A guard, since a failed ASSERT leaves the function early and the variable would then reach
    // later tests.
    const auto restore = qScopeGuard([] { qunsetenv("VELTRANE_MOUNTS"); });
    auto tree = std::make_unique<TShellTreeView>();
    tree->SetRoot("rfNetwork");
    TShellTreeNode *server = Child(tree->topLevelItem(0), "srv");
    ASSERT_NE(server, nullptr);
    // -1 means no overlay: the server itself is not a share, in contrast to Daten below it.
    EXPECT_EQ(server->OverlayIndex, -1);
    server->setExpanded(true);
    TShellTreeNode *share = Child(server, "Daten");
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->OverlayIndex, 0);
    const QImage withOverlay = share->icon(0).pixmap(16).toImage();
    const QImage plain = TSystemImageList::Small()->Icon(share->ImageIndex).pixmap(16).toImage();
    // Without a share overlay image there is nothing to tell the two icons apart, so the
    // comparison is left out.
    if (!TSystemImageList::Small()->Overlay(OVERLAY_SHARE).isNull()) {
        EXPECT_NE(withOverlay, plain);
    }
}

TEST_F(ShellTreeViewTest, FailedRefreshRestoresCursorAndUpdatesAndLeavesTheTreeAsItWas)
{
    Temp.MakeDir("t/a");
    Temp.MakeDir("t/b");
    auto tree = Tree("t");
    // Created after the build, so the handler, set below, meets c during the refresh and throws in
    // the middle of it.
    Temp.MakeDir("t/c");
    tree->SetOnAddFolder([](TCustomShellTreeView *, TShellFolder *folder, bool &) {
        if (folder->DisplayName() == "c")
            throw Exception("Abbruch");
    });
    EXPECT_THROW(tree->Refresh(tree->topLevelItem(0)), Exception);
    // Cleaning up must happen on the way out of the exception too, or the application would keep a
    // wait cursor and the tree would no longer paint.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(tree->updatesEnabled());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(ChildTexts(tree->topLevelItem(0)), QStringList({"a", "b"}));
    EXPECT_EQ(tree->Selected(), tree->topLevelItem(0));
}

TEST_F(ShellTreeViewTest, ExpandingAnItemThatIsNoFolderOpensItHidden)
{
    Temp.MakeFile("t/brief.txt");
    QList<TLaunchRequest> opened;
    const TLauncher previous = SetShellLauncher([&](const TLaunchRequest &request) {
        opened << request;
        return true;
    });
    // Declared after the variables the launcher uses, so it runs before they are destroyed, on an
    // early return too.
    const auto restore = qScopeGuard([&] { SetShellLauncher(previous); });
    auto tree = Tree("t");
    tree->SetObjectTypes({TShellObjectType::otNonFolders});
    TShellTreeNode *file = Child(tree->topLevelItem(0), "brief.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->HasChildren());

    // Expanding from code works without a button. On a file it launches the item once, and the
    // node stays closed and empty.
    file->setExpanded(true);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Target, Temp.Root() + "/t/brief.txt");
    // Compared as QDir so that a trailing slash makes no difference.
    EXPECT_EQ(QDir(opened[0].WorkingDirectory), QDir(Temp.Root() + "/t"));
    EXPECT_FALSE(file->isExpanded());
    EXPECT_EQ(file->childCount(), 0);
}

}  // namespace
