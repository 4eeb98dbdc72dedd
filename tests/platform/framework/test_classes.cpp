/*
 * Exercises number conversion, the string list and the pointer list, including the German messages
 * of their exceptions. Most list tests run one list through a chain of edits, so each expectation
 * depends on the calls before it and reordering them changes the indices. Lines turns a list into
 * a value that can be compared whole, and MessageOf turns a thrown exception into its text. Change
 * reporting is checked by counting handler calls around plain, nested and failing updates.
 */
#include "platform/framework/Classes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Lines(const TStrings &list)
{
    return list.ToStringList();
}

// The message of the exception that f throws, or "<none>".
template<typename E, typename F>
QString MessageOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<none>");
}

}  // namespace

TEST(StrToInt, DecimalAndHexadecimal)
{
    // Decimal text must fit a signed int, but hexadecimal text may use all 32 bits: $FFFFFFFF sets
    // each bit and so reads as -1.
    const struct {
        const char *Text;
        int Value;
    } good[] = {
        {"12", 12},
        {"  -5", -5},  // leading blanks are skipped
        {"+7", 7},
        {"$1F", 31},
        {"$b", 11},  // either letter case
        {"0x10", 16},
        {"$FFFFFFFF", -1},  // hexadecimal is a 32-bit pattern
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto &c : good)
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;

    // Blanks are accepted in front but not behind, hence "12 " is here. 2147483648 is one above
    // the largest int, $100000000 needs 33 bits, and a sign or prefix without digits is no number.
    for (const char *bad : {"", "$", "-", "xyz", "12 ", "1.5", "$G", "2147483648", "$100000000", "0x"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt("xyz"); }),
              QString::fromUtf8("'xyz' ist kein gültiger Integerwert"));
    // Arabic-Indic digits are digits to Unicode, not to a conversion of numbers.
    EXPECT_THROW(StrToInt(QString::fromUtf8("\u0661")), EConvertError);
}

TEST(StringList, CaseInsensitiveLookupKeepsObjects)
{
    TStringList list;
    int a = 1, b = 2, c = 3;
    // The order builds up as Alpha, Ärger; then beta goes between them at 1; then gamma goes in
    // front and shifts the other three by one.
    list.AddObject("Alpha", &a);
    list.AddObject(QString::fromUtf8("Ärger"), &b);
    list.Insert(1, "beta");
    list.InsertObject(0, "gamma", &c);
    EXPECT_EQ(Lines(list), QStringList({"gamma", "Alpha", "beta", QString::fromUtf8("Ärger")}));

    EXPECT_EQ(list.IndexOf("ALPHA"), 1);
    EXPECT_EQ(list.IndexOf(QString::fromUtf8("ärger")), 3);  // beyond ASCII too
    EXPECT_EQ(list.IndexOf("Alph"), -1);
    EXPECT_EQ(list.IndexOfObject(&b), 3);
    EXPECT_EQ(list.Objects(2), nullptr);

    // Text and object travel together: &b comes to 0 with "Ärger", and &c goes to 3 with "gamma".
    list.Exchange(0, 3);
    EXPECT_EQ(list[0], QString::fromUtf8("Ärger"));
    EXPECT_EQ(list.Objects(0), &b);
    EXPECT_EQ(list.Objects(3), &c);
    // The entry is taken out at 3 and put back at 1, so "Alpha" and "beta" each move one place
    // down.
    list.Move(3, 1);
    EXPECT_EQ(Lines(list), QStringList({QString::fromUtf8("Ärger"), "gamma", "Alpha", "beta"}));
    EXPECT_EQ(list.Objects(1), &c);
    list.SetStrings(1, "delta");  // replacing the text keeps the object
    EXPECT_EQ(list.Objects(1), &c);
    list.Delete(0);
    EXPECT_EQ(list.Objects(0), &c);

    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_EQ(list.IndexOf("Alpha"), 1);
}

TEST(StringList, IndexErrors)
{
    TStringList list;
    list.Add("a");
    // The number in the message is the index asked for, here 1, although 0 is the last valid one.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Strings(1); }),
              QString::fromUtf8("Listenindex überschreitet das Maximum (1)"));
    EXPECT_THROW(list.Strings(-1), EStringListError);
    EXPECT_THROW(list.Objects(1), EStringListError);
    EXPECT_THROW(list.Delete(1), EStringListError);
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    EXPECT_THROW(list.Exchange(0, 1), EStringListError);
    EXPECT_THROW(list.Move(0, 1), EStringListError);
    list.Insert(1, "b");  // Count itself appends
    EXPECT_EQ(Lines(list), QStringList({"a", "b"}));
}

TEST(StringList, SortedListFindsAndRefuses)
{
    TStringList list;
    list.SetText("delta\r\nBravo\r\ncharlie\r\nalpha\r\n");
    list.SetSorted(true);
    // Ignoring case: a codepoint order would put "Bravo" first.
    EXPECT_EQ(Lines(list), QStringList({"alpha", "Bravo", "charlie", "delta"}));

    // Find gives its position through index in both cases. "beta" is absent but belongs between
    // "alpha" and "Bravo", so index becomes 1.
    int index = -1;
    EXPECT_TRUE(list.Find("CHARLIE", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("beta", index));
    EXPECT_EQ(index, 1);  // where it would go
    EXPECT_EQ(list.IndexOf("DELTA"), 3);

    EXPECT_EQ(list.Add("bravo"), 1);  // dupIgnore: the existing index, nothing added
    EXPECT_EQ(list.Count(), 4);
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("Alpha"); }), "Stringliste erlaubt keine Duplikate");
    list.SetDuplicates(TDuplicates::dupAccept);
    // With dupAccept the second "alpha" is stored, making five entries. All of them sort before
    // "echo", which therefore lands at 5.
    list.Add("Alpha");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Add("echo"), 5);

    // A caller may not choose the position or replace a text while the list is sorted, since
    // either could break the order that Find relies on.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "zulu"); }),
              "Operation bei sortierten Listen nicht erlaubt");
    EXPECT_THROW(list.SetStrings(0, "zulu"), EStringListError);

    // Switching sorting off lifts the ban, and "zulu" may then stand first, out of order.
    list.SetSorted(false);
    list.Insert(0, "zulu");
    EXPECT_EQ(list[0], "zulu");
}

TEST(StringList, TextSplitsEveryLineBreak)
{
    TStringList list;
    // "\r\n" counts as one break, not two, so just one empty line stands between "d" and "e".
    // Text() writes "\r\n" after each line, the last included, whatever break was read.
    list.SetText("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(Lines(list), QStringList({"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Text(), "");
}

TEST(StringList, OnChangeOncePerUpdate)
{
    TStringList list;
    int changes = 0;
    list.SetOnChange([&](TStrings *sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    });
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(changes, 2);

    // Two levels are open, so the add and the delete are reported together when the second
    // EndUpdate closes the outer one.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("c");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changes, 2);  // still inside the outer update
    list.EndUpdate();
    EXPECT_EQ(changes, 3);

    list.BeginUpdate();  // nothing changed: nothing reported
    list.EndUpdate();
    list.EndUpdate();  // unbalanced: ignored
    EXPECT_EQ(changes, 3);

    list.SetText("x\ny\nz");  // one change for a bulk replacement
    EXPECT_EQ(changes, 4);
    list.Clear();
    list.Clear();  // already empty: no change
    EXPECT_EQ(changes, 5);
}

TEST(StringList, AFailedBulkChangeClosesItsUpdate)
{
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupError);
    list.Add("b");
    int changes = 0;
    // Set after "b" was added, so the count covers the bulk call alone.
    list.SetOnChange([&](TStrings *) { ++changes; });

    // "a" goes in, then the duplicate "b" raises: the update ends and reports "a".
    EXPECT_THROW(list.AddStrings(QStringList({"a", "b", "c"})), EStringListError);
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Lines(list), QStringList({"a", "b"}));

    // The handler's own error passes on when the change itself succeeded ...
    list.SetOnChange([](TStrings *) { throw EConvertError(QStringLiteral("handler")); });
    EXPECT_EQ(MessageOf<EConvertError>([&] { list.AddStrings(QStringList({"d"})); }), "handler");
    EXPECT_EQ(list.UpdateCount(), 0);
    // ... and gives way to the change's error, which is the one to report.
    EXPECT_THROW(list.AddStrings(QStringList({"e", "a"})), EStringListError);
    EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringList, AssignAndAddStringsCopyObjects)
{
    TStringList source;
    int x = 0;
    source.AddObject("one", &x);
    source.Add("two");

    TStringList dest;
    dest.Add("old");
    dest.Assign(source);
    EXPECT_EQ(Lines(dest), QStringList({"one", "two"}));
    EXPECT_EQ(dest.Objects(0), &x);

    dest.AddStrings(dest);  // into itself: doubled once, not forever
    EXPECT_EQ(Lines(dest), QStringList({"one", "two", "one", "two"}));
    dest.Assign(dest);
    EXPECT_EQ(dest.Count(), 4);

    // A custom order that keeps equal keys in their order.
    TStringList words;
    // The lengths are 3, 1, 2 and 1. "a" and "d" compare as equal, and "a" stays ahead because it
    // came first.
    words.SetText("ccc\na\nbb\nd");
    words.CustomSort([](const TStringList &l, int i, int j) { return int(l[i].size()) - int(l[j].size()); });
    EXPECT_EQ(Lines(words), QStringList({"a", "d", "bb", "ccc"}));
}

TEST(List, PointersWithIndexErrors)
{
    int a = 1, b = 2, c = 3;
    TList list;
    // The four calls give a, b, c, a, with the same pointer at both ends.
    list.Add(&b);
    list.Insert(0, &a);
    list.Add(&c);
    list.Add(&a);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &a);
    // Remove returns the index at which it found the pointer. This leaves b, c, a, so the second
    // &a is now at 2.
    EXPECT_EQ(list.Remove(&a), 0);  // the first occurrence only
    EXPECT_EQ(list.IndexOf(&a), 2);
    EXPECT_EQ(list.Remove(&a), 2);
    EXPECT_EQ(list.Remove(&a), -1);
    // Extract hands back the pointer itself, or null when it is absent, where Remove answers -1.
    EXPECT_EQ(list.Extract(&a), nullptr);
    EXPECT_EQ(list.Extract(&c), &c);
    EXPECT_EQ(list.Count(), 1);

    // Only b is left, so the list becomes b, c, a, b. The comparison looks at the ints pointed to,
    // which puts the two entries for b side by side.
    for (int *p : {&c, &a, &b})
        list.Add(p);
    list.Sort([](void *l, void *r) { return *static_cast<int *>(l) - *static_cast<int *>(r); });
    EXPECT_EQ(list.List(), (QList<void *>{&a, &b, &b, &c}));
    // Moving a to the end gives b, b, c, a. The exchange then swaps two equal pointers and leaves
    // that order as it is.
    list.Move(0, 3);
    list.Exchange(0, 1);
    EXPECT_EQ(list.List(), (QList<void *>{&b, &b, &c, &a}));

    EXPECT_EQ(MessageOf<EListError>([&] { list.Items(4); }),
              QString::fromUtf8("Listenindex überschreitet das Maximum (4)"));
    // With four entries an insert may go up to index 4, which appends; 5 would leave a gap.
    EXPECT_THROW(list.Insert(5, &a), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Clear();
    EXPECT_THROW(list.First(), EListError);
}
