// The extended combo box: its items as model rows and as strings, the drop-down's
// indent, begin/end update, and which user actions reach the Change and Click hooks.

#include <QAbstractItemView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/framework/ComboBoxEx.h"

namespace {

// The hooks in the order the control calls them.
class TRecordingComboBox : public TCustomComboBoxEx {
public:
    using TCustomComboBoxEx::TCustomComboBoxEx;
    QStringList Calls;

protected:
    void Change() override { Calls << QStringLiteral("Change %1").arg(ItemIndex()); }
    void Click() override { Calls << QStringLiteral("Click %1").arg(ItemIndex()); }
};

int FolderIcon()
{
    SHFILEINFOW info;
    SHGetFileInfoW(QStringLiteral("C:\\"), 0, &info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

// The first column from the left in which the delegate drew anything for row.
int FirstDrawnColumn(const TCustomComboBoxEx &combo, int row)
{
    QImage image(240, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        option.decorationSize = QSize(16, 16);
        option.widget = combo.view();
        combo.view()->itemDelegate()->paint(&painter, option, combo.model()->index(row, 0));
    }
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return x;
        }
    }
    return -1;
}

}  // namespace

TEST(ComboBoxEx, ItemsAreTheRowsAndTheStringsOfTheControl)
{
    TCustomComboBoxEx combo;
    int data = 0;
    combo.ItemsEx()->AddItem("zwei", 1, 2, -1, 1, &data);
    combo.ItemsEx()->Insert(0)->SetCaption("eins");
    combo.Items().Add("drei");
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "eins");
    EXPECT_EQ(combo.Items().Text(), "eins\r\nzwei\r\ndrei\r\n");
    EXPECT_EQ(combo.Items().Objects(1), &data);
    const TComboExItem *two = combo.ItemsEx()->ComboItems(1);
    EXPECT_EQ(two->Index(), 1);
    EXPECT_EQ(two->SelectedImageIndex(), 2);
    EXPECT_EQ(two->Indent(), 1);
    // Inserted items start empty.
    EXPECT_EQ(combo.ItemsEx()->ComboItems(0)->ImageIndex(), -1);
    EXPECT_EQ(combo.ItemsEx()->ComboItems(0)->Data(), nullptr);

    combo.Items().SetStrings(2, "vier");
    EXPECT_EQ(combo.itemText(2), "vier");
    combo.ItemsEx()->Delete(0);
    EXPECT_EQ(combo.itemText(0), "zwei");
    EXPECT_THROW(combo.ItemsEx()->ComboItems(2), EListError);
    EXPECT_THROW(combo.ItemsEx()->Insert(3), EListError);
    EXPECT_THROW(combo.Items().Strings(-1), EStringListError);
    combo.ItemsEx()->Clear();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ComboBoxEx, IconsComeFromTheImageListAndTheDropDownIndentsEachStep)
{
    TCustomComboBoxEx combo;
    const int icon = FolderIcon();
    combo.ItemsEx()->AddItem("a", icon, icon, -1, 0, nullptr);
    combo.ItemsEx()->AddItem("a", icon, icon, -1, 3, nullptr);
    // No list, no icons.
    EXPECT_TRUE(combo.itemIcon(0).isNull());
    EXPECT_EQ(combo.SetImageList(TSystemImageList::Small()), nullptr);
    EXPECT_FALSE(combo.itemIcon(0).isNull());
    EXPECT_EQ(combo.iconSize(), TSystemImageList::Small()->IconSize());

    const int flat = FirstDrawnColumn(combo, 0);
    ASSERT_GE(flat, 0);
    EXPECT_EQ(FirstDrawnColumn(combo, 1), flat + 3 * ComboExIndentWidth);
    EXPECT_EQ(combo.SetImageList(nullptr), TSystemImageList::Small());
    EXPECT_TRUE(combo.itemIcon(0).isNull());
}

TEST(ComboBoxEx, NestedUpdatesHoldTheDrawingUntilTheLastEnds)
{
    TCustomComboBoxEx combo;
    combo.Items().Add("eins");
    combo.Items().Add("zwei");
    QSignalSpy changed(combo.ItemsEx(), &QAbstractItemModel::dataChanged);
    combo.ItemsEx()->BeginUpdate();
    combo.Items().BeginUpdate();
    combo.ItemsEx()->ComboItems(0)->SetCaption("Eins");
    combo.ItemsEx()->ComboItems(1)->SetIndent(2);
    EXPECT_EQ(combo.ItemsEx()->UpdateCount(), 2);
    EXPECT_FALSE(combo.updatesEnabled());
    combo.Items().EndUpdate();
    EXPECT_FALSE(combo.updatesEnabled());
    EXPECT_EQ(changed.count(), 0);
    combo.ItemsEx()->EndUpdate();
    EXPECT_TRUE(combo.updatesEnabled());
    // The changed items are told once, at the end.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(combo.itemText(0), "Eins");
    combo.ItemsEx()->EndUpdate();  // one too many changes nothing
    EXPECT_EQ(combo.ItemsEx()->UpdateCount(), 0);
}

TEST(ComboBoxEx, UserActionsReachClickAndChangeAndSettingTheIndexNeither)
{
    TRecordingComboBox combo;
    for (const char *text : {"eins", "zwei", "drei"})
        combo.ItemsEx()->AddItem(QString::fromUtf8(text), -1, -1, -1, 0, nullptr);
    combo.SetItemIndex(0);
    combo.SetItemIndex(7);  // outside: none selected
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetItemIndex(0);
    EXPECT_TRUE(combo.Calls.isEmpty());
    ASSERT_EQ(combo.Style(), TComboBoxExStyle::csExDropDown);

    // A key on the closed box: the pick first, then the change, with the new item.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Calls, QStringList({"Click 1", "Change 1"}));
    // Typing in the edit field is a change only, and never adds an item.
    combo.Calls.clear();
    QTest::keyClicks(combo.lineEdit(), "x");
    EXPECT_EQ(combo.Calls, QStringList({"Change 1"}));
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.count(), 3);
    // Picked in the open list; the list is closed when the hooks run.
    combo.Calls.clear();
    combo.SetDroppedDown(true);
    EXPECT_TRUE(combo.DroppedDown());
    combo.view()->setCurrentIndex(combo.model()->index(2, 0));
    QTest::keyClick(combo.view(), Qt::Key_Return);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Calls, QStringList({"Click 2", "Change 2"}));

    combo.SetStyle(TComboBoxExStyle::csExDropDownList);
    EXPECT_EQ(combo.lineEdit(), nullptr);
}
