#include "history/HListBox.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include "platform/framework/IniFiles.h"
#include "tests/common/TempHome.h"

namespace {

QStringList Entries(const TStrings &list)
{
    return list.ToStringList();
}

QStringList Captions(const TMenuItem &menu)
{
    QStringList out;
    for (int i = 0; i < menu.Count(); ++i)
        out.append(menu.Items(i)->Caption());
    return out;
}

// A list holding "e1" (newest) .. "en" (oldest).
void Fill(THistoryList &list, int n)
{
    for (int i = n; i >= 1; --i)
        list.AddString(QStringLiteral("e%1").arg(i));
}

// A menu with two items of its own, as a window would make it.
struct TOwnMenu {
    TMenuItem Root;
    TOwnMenu()
    {
        for (const char *caption : {"&Neu", "&Ende"}) {
            auto *item = new TMenuItem(&Root);
            item->SetCaption(caption);
            Root.Add(item);
        }
    }
};

class HistoryIniTest : public TempHomeTest {
protected:
    // "C:\home\user\test.ini" is Temp.Home() + "/test.ini".
    const QString IniName = QStringLiteral("C:\\home\\user\\test.ini");

    QByteArray FileBytes() const
    {
        QFile f(Temp.Home() + "/test.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

}  // namespace

TEST(HistoryList, AddingPutsNewestFirstIgnoringCase)
{
    THistoryList list;
    for (const char *s : {"c:\\temp", "D:\\Daten", "E:\\", "F:\\x"})
        list.AddString(s);
    ASSERT_EQ(Entries(list), QStringList({"F:\\x", "E:\\", "D:\\Daten", "c:\\temp"}));

    list.AddString("C:\\Temp");
    EXPECT_EQ(Entries(list),
              QStringList({"C:\\Temp", "F:\\x", "E:\\", "D:\\Daten"}));  // count unchanged, new case kept
    list.AddString(QString::fromUtf8("ÄRGER"));
    list.AddString(QString::fromUtf8("ärger"));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list[0], QString::fromUtf8("ärger"));

    int tag = 0;
    list.AddStringObject("E:\\", &tag);  // moves up, now with the object
    EXPECT_EQ(list[0], "E:\\");
    EXPECT_EQ(list.Objects(0), &tag);

    list.AddString("");
    EXPECT_EQ(list.Count(), 5);
    list.RemString("d:\\daten");
    list.RemString("nicht da");
    EXPECT_EQ(Entries(list), QStringList({"E:\\", QString::fromUtf8("ärger"), "C:\\Temp", "F:\\x"}));
}

TEST(HistoryList, MaxLenBoundsTheList)
{
    THistoryList list;
    EXPECT_EQ(list.MaxLen(), 15);
    Fill(list, 15);
    list.AddString("e16");  // the sixteenth entry drops the oldest
    EXPECT_EQ(list.Count(), 15);
    EXPECT_EQ(list[0], "e16");
    EXPECT_EQ(list[14], "e14");
    EXPECT_EQ(list.IndexOf("e15"), -1);

    TMenuItem menu;
    list.SetMenu(&menu);
    for (int ignored : {0, -1, 101}) {
        list.SetMaxLen(ignored);
        EXPECT_EQ(list.MaxLen(), 15) << ignored;
        EXPECT_EQ(list.Count(), 15) << ignored;
    }
    list.SetMaxLen(5);  // the 5 newest stay; the menu is not rebuilt
    EXPECT_EQ(Entries(list), QStringList({"e16", "e1", "e2", "e3", "e4"}));
    EXPECT_EQ(menu.Count(), 15);
    list.SetMaxLen(100);
    EXPECT_EQ(list.MaxLen(), 100);
    EXPECT_EQ(list.Count(), 5);
    list.SetMaxLen(1);
    list.AddString("neu");
    EXPECT_EQ(Entries(list), QStringList({"neu"}));
}

TEST(HistoryList, MenuCaptionsAndClicks)
{
    THistoryList list;
    list.SetMaxLen(16);
    Fill(list, 16);
    TMenuItem menu;
    list.SetMenu(&menu);
    ASSERT_EQ(menu.Count(), 16);  // no own items: no separator
    EXPECT_EQ(menu.Items(0)->Caption(), "&1 e1");
    EXPECT_EQ(menu.Items(9)->Caption(), "&A e10");
    EXPECT_EQ(menu.Items(10)->Caption(), "&B e11");
    EXPECT_EQ(menu.Items(15)->Caption(), "&10 e16");
    EXPECT_EQ(menu.Items(3)->GroupIndex(), 99);
    EXPECT_FALSE(menu.Items(3)->RadioItem());

    QList<int> indexes;
    QList<QObject *> senders;
    list.SetOnAutoItemClickIndex([&](QObject *sender, int index) {
        senders.append(sender);
        indexes.append(index);
    });
    menu.Items(10)->Click();
    menu.Items(15)->Click();  // "&10": two hexadecimal digits
    EXPECT_EQ(indexes, QList<int>({10, 15}));
    EXPECT_EQ(senders, QList<QObject *>({&menu, &menu}));  // the menu, not the clicked item
    EXPECT_TRUE(menu.Items(10)->Checked());

    // With both events set only the one with the text runs.
    QStringList texts;
    list.SetOnAutoItemClick([&](QObject *, const QString &text) { texts.append(text); });
    menu.AsQMenu()->actions()[10]->trigger();  // through Qt's menu
    EXPECT_EQ(texts, QStringList({"e11"}));
    EXPECT_EQ(indexes.size(), 2);

    // A caption changed from outside is no number.
    menu.Items(2)->SetCaption("&Z e3");
    try {
        menu.Items(2)->Click();
        ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'$Z' ist kein gültiger Integerwert"));
    }
    menu.Items(2)->SetCaption("&1e3");  // no blank at all
    EXPECT_THROW(menu.Items(2)->Click(), EConvertError);
}

TEST(HistoryList, SeparatorBelowOwnItems)
{
    TOwnMenu own;
    THistoryList list;
    for (const char *s : {"c", "b", "a"})
        list.AddString(s);
    list.SetMenu(&own.Root);
    EXPECT_EQ(Captions(own.Root), QStringList({"&Neu", "&Ende", "-", "&1 a", "&2 b", "&3 c"}));
    EXPECT_TRUE(own.Root.Items(2)->IsLine());

    list.AddString("b");
    list.RemString("c");
    EXPECT_EQ(Captions(own.Root), QStringList({"&Neu", "&Ende", "-", "&1 b", "&2 a"}));

    list.ClearAll();
    EXPECT_EQ(Captions(own.Root), QStringList({"&Neu", "&Ende"}));
    EXPECT_EQ(list.Count(), 0);
    list.RemString("x");  // an empty list still gets the separator
    EXPECT_EQ(Captions(own.Root), QStringList({"&Neu", "&Ende", "-"}));

    // Attaching elsewhere takes the history items out of the first menu.
    list.AddString("z");
    TMenuItem other;
    list.SetMenu(&other);
    EXPECT_EQ(Captions(own.Root), QStringList({"&Neu", "&Ende"}));
    EXPECT_EQ(Captions(other), QStringList({"&1 z"}));
}

TEST(HistoryList, RadioMenuRemembersTheCheckedEntry)
{
    TOwnMenu own;
    THistoryList list;
    list.SetRadioMenu(true);
    list.SetMenu(&own.Root);
    for (const char *s : {"c", "b", "a"})
        list.AddString(s);
    // The entry added last is the checked one; the items are radio items of group 99.
    const auto checked = [&] {
        QStringList out;
        for (int i = 0; i < own.Root.Count(); ++i)
            if (own.Root.Items(i)->Checked())
                out.append(own.Root.Items(i)->Caption());
        return out;
    };
    EXPECT_EQ(checked(), QStringList({"&1 a"}));
    EXPECT_TRUE(own.Root.Items(3)->RadioItem());

    own.Root.Items(5)->Click();  // "c": the others of the group go off
    EXPECT_EQ(checked(), QStringList({"&3 c"}));
    list.RemString("b");  // rebuilt with the entry the menu showed checked
    EXPECT_EQ(checked(), QStringList({"&2 c"}));
    list.AddString("");  // nothing at all, not even the check
    EXPECT_EQ(checked(), QStringList({"&2 c"}));

    EXPECT_TRUE(list.SelectMenuItem("A"));
    EXPECT_EQ(checked(), QStringList({"&1 a"}));
    EXPECT_FALSE(list.SelectMenuItem("nicht da"));
    EXPECT_EQ(checked(), QStringList({"&1 a"}));
}

TEST(HistoryList, SecondMenuCopiesTheWholeMenu)
{
    TOwnMenu own;
    TMenuItem copy;
    auto *stale = new TMenuItem(&copy);
    stale->SetCaption("alt");
    copy.Add(stale);
    QPointer<TMenuItem> staleAlive(stale);

    THistoryList list;
    list.SetRadioMenu(true);
    list.SetMenu2(&copy);  // takes effect at the next rebuild
    EXPECT_EQ(Captions(copy), QStringList({"alt"}));
    list.SetMenu(&own.Root);
    list.AddString("b");
    list.AddString("a");
    EXPECT_EQ(Captions(copy), Captions(own.Root));
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_FALSE(staleAlive);
    EXPECT_TRUE(copy.Items(3)->Checked());
    EXPECT_TRUE(copy.Items(3)->RadioItem());
    EXPECT_TRUE(copy.Items(2)->IsLine());

    // The copies carry the same click handler.
    QList<int> indexes;
    list.SetOnAutoItemClickIndex([&](QObject *, int index) { indexes.append(index); });
    copy.Items(4)->Click();
    EXPECT_EQ(indexes, QList<int>({1}));
    EXPECT_TRUE(copy.Items(4)->Checked());

    list.AddString("c");  // rebuilt, not appended
    EXPECT_EQ(Captions(copy), Captions(own.Root));
    EXPECT_EQ(copy.Count(), 6);
}

TEST(HistoryList, StringListMirror)
{
    TStringList outside;
    outside.SetText("eigene 1\neigene 2");
    THistoryList list;
    list.AddString("b");
    list.AddString("a");
    list.SetStrList(&outside);
    EXPECT_EQ(Entries(outside), QStringList({"eigene 1", "eigene 2", "a", "b"}));
    list.AddString("B");
    EXPECT_EQ(Entries(outside), QStringList({"eigene 1", "eigene 2", "B", "a"}));

    // LoadFromIni, AssignList and MaxLen leave the mirror alone.
    TStringList source;
    source.SetText("x\ny\nz");
    list.AssignList(source);
    EXPECT_EQ(Entries(outside), QStringList({"eigene 1", "eigene 2", "B", "a"}));
    list.RemString("y");
    EXPECT_EQ(Entries(outside), QStringList({"eigene 1", "eigene 2", "x", "z"}));

    TStringList second;
    list.SetStrList(&second);
    EXPECT_EQ(Entries(outside), QStringList({"eigene 1", "eigene 2"}));
    EXPECT_EQ(Entries(second), QStringList({"x", "z"}));
    list.ClearAll();
    EXPECT_EQ(second.Count(), 0);
}

TEST(HistoryList, AssignListTakesTheFirstLinesAsTheyAre)
{
    TStringList source;
    int tag = 0;
    for (int i = 0; i < 20; ++i)
        source.AddObject(i % 2 ? "Gleich" : "gleich", &tag);
    THistoryList list;
    list.AddString("alt");
    list.AssignList(source);
    EXPECT_EQ(list.Count(), 15);  // MaxLen; no duplicate removal
    EXPECT_EQ(list[1], "Gleich");
    EXPECT_EQ(list.Objects(0), nullptr);
    list.AssignList(list);  // itself: unchanged
    EXPECT_EQ(list.Count(), 15);
}

TEST(HistoryList, MenuOutlivesTheListAndTheOtherWayRound)
{
    TMenuItem menu;
    {
        THistoryList list;
        list.SetOnAutoItemClickIndex([](QObject *, int) { ADD_FAILURE() << "list is gone"; });
        list.SetMenu(&menu);
        list.AddString("a");
    }
    ASSERT_EQ(menu.Count(), 1);  // destroying the list leaves its items
    menu.Items(0)->Click();      // and their clicks reach nothing

    THistoryList list;
    {
        TMenuItem shortLived;
        list.SetMenu(&shortLived);
        list.SetMenu2(&shortLived);
        list.AddString("b");
    }
    list.AddString("c");  // both menus are forgotten
    EXPECT_EQ(list.Count(), 2);
}

TEST(HistoryList, ClickHandlerMayRebuildTheMenu)
{
    THistoryList list;
    TMenuItem menu;
    list.SetMenu(&menu);
    Fill(list, 3);
    // The usual handler: the chosen entry moves up, which replaces the clicked item.
    list.SetOnAutoItemClick([&](QObject *, const QString &text) { list.AddString(text); });
    menu.AsQMenu()->actions()[2]->trigger();
    EXPECT_EQ(Captions(menu), QStringList({"&1 e3", "&2 e1", "&3 e2"}));
}

TEST(HistoryList, StaleMenuAfterLoadingDoesNotFail)
{
    // A radio menu checked on its last item, then a shorter list loaded behind its back.
    THistoryList list;
    list.SetRadioMenu(true);
    TMenuItem menu;
    list.SetMenu(&menu);
    Fill(list, 5);
    menu.Items(4)->Click();
    TStringList two;
    two.SetText("x\ny");
    list.AssignList(two);
    list.AddString("neu");  // the checked item names entry 4 of 2
    EXPECT_EQ(Captions(menu), QStringList({"&1 neu", "&2 x", "&3 y"}));

    // Now the menu is shorter than the list.
    TStringList five;
    five.SetText("a\nb\nc\nd\ne");
    list.AssignList(five);
    EXPECT_TRUE(list.SelectMenuItem("e"));  // no item 4 to check
    EXPECT_TRUE(list.SelectMenuItem("b"));
    EXPECT_TRUE(menu.Items(1)->Checked());
    EXPECT_FALSE(list.SelectMenuItem("nope"));

    THistoryList bare;  // no menu at all
    bare.AddString("a");
    EXPECT_TRUE(bare.SelectMenuItem("A"));
}

TEST_F(HistoryIniTest, BlankAndQuestionMarkThroughSaveAndLoad)
{
    THistoryList list;
    for (const char *s : {"x", "?", " "})
        list.AddString(s);
    list.SaveToIni(IniName, "Hist", false);
    EXPECT_EQ(FileBytes(), QByteArray("[Hist]\r\nHistory0=?\r\nHistory1=?\r\nHistory2=x\r\n"));
    EXPECT_EQ(list[0], " ");  // saving leaves the entries as they are

    THistoryList loaded;
    loaded.LoadFromIni(IniName, "hist");
    EXPECT_EQ(Entries(loaded), QStringList({" ", " ", "x"}));  // no duplicate removal on loading
}

TEST_F(HistoryIniTest, SavingFewerWithoutEraseKeepsOldKeys)
{
    THistoryList ten;
    Fill(ten, 10);
    ten.SaveToIni(IniName, "Directories", false);

    THistoryList three;
    for (const char *s : {"c", "b", "a"})
        three.AddString(s);
    three.SaveToIni(IniName, "Directories", false);
    THistoryList loaded;
    loaded.LoadFromIni(IniName, "Directories");
    EXPECT_EQ(Entries(loaded), QStringList({"a", "b", "c", "e4", "e5", "e6", "e7", "e8", "e9", "e10"}));

    three.SaveToIni(IniName, "Directories", true);
    loaded.LoadFromIni(IniName, "Directories");
    EXPECT_EQ(Entries(loaded), QStringList({"a", "b", "c"}));
    EXPECT_EQ(TIniFile(IniName).ReadString("Directories", "History3", "<missing>"), "<missing>");
}

TEST_F(HistoryIniTest, LoadingSkipsGapsAndStopsAtMaxLen)
{
    TIniFile ini(IniName);
    ini.WriteString("LinkNames", "History0", "null");
    ini.WriteString("LinkNames", "History2", "zwei");
    ini.WriteString("LinkNames", "History3", "   ");  // blanks only: empty, skipped
    ini.WriteString("LinkNames", "History4", "Zwei");
    for (int i = 5; i < 20; ++i)
        ini.WriteString("LinkNames", QStringLiteral("History%1").arg(i), QString::number(i));

    THistoryList list;
    TMenuItem menu;
    list.SetMenu(&menu);
    list.AddString("vorher");
    list.LoadFromIni(IniName, "LinkNames");
    EXPECT_EQ(Entries(list),
              QStringList({"null", "zwei", "Zwei", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}));
    EXPECT_EQ(Captions(menu), QStringList({"&1 vorher"}));  // the menu is not touched

    list.SetMaxLen(3);
    list.LoadFromIni(IniName, "LinkNames");
    EXPECT_EQ(Entries(list), QStringList({"null", "zwei"}));  // keys 0 to 2 only

    for (const char *missing : {"Fehlt", ""}) {
        list.LoadFromIni(IniName, missing);
        EXPECT_EQ(list.Count(), 0) << missing;
    }
    list.AddString("a");
    list.LoadFromIni("C:\\home\\user\\nicht-da.ini", "LinkNames");
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(HistoryIniTest, RefusedWriteRaisesWithTheFileName)
{
    Temp.MakeFile("home/user/datei", "kein Ordner");
    THistoryList list;
    list.AddString("a");
    const QString name = "C:\\home\\user\\datei\\test.ini";
    try {
        list.SaveToIni(name, "S", true);
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException &e) {
        EXPECT_EQ(e.Message(), "In " + name + " kann nicht geschrieben werden");
    }
}
