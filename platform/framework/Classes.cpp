/*
 * Implements the string lists and the pointer list, plus the integer parsing and text comparison
 * that go with them. TStrings builds its general operations on a few virtual primitives, which
 * TStringList supplies over two parallel lists. Changes to a TStringList end in Changed, which
 * calls OnChange at once or, while an update is open, leaves a mark for the outermost EndUpdate. A
 * sorted TStringList relies on its entries being in CompareStrings order, because lookups and
 * insert positions come from a binary search. TList has no notification at all.
 */
#include "Classes.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

const char *const KListIndexError = "Listenindex überschreitet das Maximum (%s)";

[[noreturn]] void ThrowListIndex(int index, bool strings)
{
    const QString text = FormatMessage(QString::fromUtf8(KListIndexError), {QString::number(index)});
    if (strings)
        throw EStringListError(text);
    throw EListError(text);
}

// The order of indexes 0 .. n-1 sorted stably by before(a, b).
template<typename Less>
QList<int> StableOrder(int n, Less before)
{
    // Sorts indexes instead of entries, so that one permutation can be applied to several parallel
    // lists. The strings c, a, b give the order 1, 2, 0. The comparison receives positions in the
    // unsorted data, which must not change while the sort runs.
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}

}  // namespace

void RaiseListIndexError(int index)
{
    ThrowListIndex(index, false);
}

int StrToInt(const QString &s)
{
    const auto fail = [&s]() -> int {
        throw EConvertError(FormatMessage(QString::fromUtf8("'%s' ist kein gültiger Integerwert"), {s}));
    };
    qsizetype i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // The sign comes before the prefix, so "-$10" is read as -16.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Reached without a digit by an empty or blank text, a lone sign, "$" or "0x".
    if (i >= s.size())
        return fail();
    // Hexadecimal is a 32-bit pattern, decimal must fit the signed range.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return fail();
        value = value * base + digit;
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot overflow however long the text is.
        if (value > limit)
            return fail();
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating as unsigned avoids signed overflow for the lowest value: "-2147483648" gives the
    // bits 0x80000000, which are their own negation and convert to the smallest int.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

int CompareTextLocale(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}

int CompareStrLocale(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a, b);
}

// --- TStrings ---------------------------------------------------------------

TStrings::~TStrings() = default;

int TStrings::AddObject(const QString &s, void *object)
{
    // The count before the insert is the index of the appended entry. This holds only where the
    // insert position is free to choose, so TStringList takes another path when sorted.
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TStrings::AddStrings(const TStrings &strings)
{
    const TStringsUpdate update(*this);
    // Count taken once: adding a list to itself doubles it instead of looping.
    const int n = strings.Count();
    for (int i = 0; i < n; ++i)
        AddObject(strings.Strings(i), strings.Objects(i));
}

void TStrings::AddStrings(const QStringList &strings)
{
    const TStringsUpdate update(*this);
    for (const QString &s : strings)
        Add(s);
}

void TStrings::Assign(const TStrings &source)
{
    // Without this check Clear would empty the source before it is copied.
    if (&source == this)
        return;
    const TStringsUpdate update(*this);
    Clear();
    AddStrings(source);
}

void TStrings::Exchange(int index1, int index2)
{
    const TStringsUpdate update(*this);
    // Text and object of the first entry are saved before Put overwrites them. Both indexes are
    // also read before the first write, so an index refused by the getters leaves the list as it
    // was.
    const QString s1 = Strings(index1);
    void *o1 = Objects(index1);
    Put(index1, Strings(index2));
    PutObject(index1, Objects(index2));
    Put(index2, s1);
    PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    const TStringsUpdate update(*this);
    const QString s = Strings(curIndex);
    void *o = Objects(curIndex);
    // Checked before Delete, so a bad target cannot cost the entry. newIndex is the final
    // position: moving 0 to 2 in a, b, c gives b, c, a, where the insert after the removal is an
    // append.
    if (newIndex < 0 || newIndex >= Count())
        IndexError(newIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, o);
}

int TStrings::IndexOf(const QString &s) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(void *object) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

QString TStrings::Text() const
{
    QString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Get(i);
        text += QLatin1String("\r\n");
    }
    return text;
}

void TStrings::SetText(const QString &text)
{
    const TStringsUpdate update(*this);
    Clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        Add(text.mid(start, i - start));
        // CR LF counts as one break, so "a\r\n\r\nb" gives the three lines a, empty and b.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Keeps a last line that has no break after it. For "a\r\n" start already equals the size, so
    // no empty line is added, and an empty text leaves an empty list.
    if (start < text.size())
        Add(text.mid(start));
}

QStringList TStrings::ToStringList() const
{
    QStringList list;
    const int n = Count();
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(Get(i));
    return list;
}

void TStrings::BeginUpdate()
{
    // Only the outermost call reports the state change; nested calls just raise the count.
    if (FUpdateCount++ == 0)
        SetUpdateState(true);
}

void TStrings::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going
    // negative.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0) {
        SetUpdateState(false);
        if (FChangePending) {
            // Cleared before the handler runs, so a handler that throws or opens its own update
            // does not leave an old mark behind. The count is already 0 here, so changes the
            // handler makes outside an update notify again immediately.
            FChangePending = false;
            if (FOnChange)
                FOnChange(this);
        }
    }
}

// --- TStringsUpdate ---------------------------------------------------------

TStringsUpdate::TStringsUpdate(TStrings &Strings) : FStrings(Strings), FUncaught(std::uncaught_exceptions())
{
    FStrings.BeginUpdate();
}

TStringsUpdate::~TStringsUpdate() noexcept(false)
{
    // EndUpdate runs the OnChange handler, which may throw. Comparing with the count taken at
    // construction, not with zero, lets that exception through when this scope ends normally, even
    // if the guard was created while another exception was unwinding.
    if (std::uncaught_exceptions() == FUncaught) {
        FStrings.EndUpdate();
        return;
    }
    try {
        FStrings.EndUpdate();
    } catch (...) {
        // Unwinding already: a second exception would end the program.
    }
}

void TStrings::Put(int index, const QString &s)
{
    const TStringsUpdate update(*this);
    // Fetched first, because Delete drops the object pointer together with the string.
    void *object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

int TStrings::CompareStrings(const QString &a, const QString &b) const
{
    return CompareTextLocale(a, b);
}

// Does nothing by default; a subclass overrides it to react when the outermost update opens or
// closes.
void TStrings::SetUpdateState(bool) {}

void TStrings::Changed()
{
    if (FUpdateCount > 0) {
        FChangePending = true;
        return;
    }
    if (FOnChange)
        FOnChange(this);
}

void TStrings::IndexError(int index)
{
    ThrowListIndex(index, true);
}

// --- TStringList ------------------------------------------------------------

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

int TStringList::AddObject(const QString &s, void *object)
{
    if (!FSorted)
        return TStrings::AddObject(s, object);
    int index = 0;
    // Find also delivers the insert position when there is no match: adding b to a, c gives index
    // 1. With dupAccept a duplicate goes in front of its equals. With dupIgnore the existing index
    // is returned, the object passed in is not stored and no change is reported.
    if (Find(s, index)) {
        switch (FDuplicates) {
        case TDuplicates::dupIgnore:
            return index;
        case TDuplicates::dupError:
            throw EStringListError(QStringLiteral("Stringliste erlaubt keine Duplikate"));
        case TDuplicates::dupAccept:
            break;
        }
    }
    FStrings.insert(index, s);
    FObjects.insert(index, object);
    Changed();
    return index;
}

void TStringList::InsertObject(int index, const QString &s, void *object)
{
    // A sorted list chooses positions itself, since a free insert could break the order Find
    // depends on.
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation bei sortierten Listen nicht erlaubt"));
    if (index < 0 || index > Count())
        IndexError(index);
    FStrings.insert(index, s);
    FObjects.insert(index, object);
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    FStrings.removeAt(index);
    FObjects.removeAt(index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list changes nothing, so OnChange stays silent.
    if (FStrings.isEmpty())
        return;
    FStrings.clear();
    FObjects.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    FStrings.swapItemsAt(index1, index2);
    FObjects.swapItemsAt(index1, index2);
    Changed();
}

int TStringList::IndexOf(const QString &s) const
{
    if (!FSorted)
        return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const QString &s, int &index) const
{
    // Narrows the half-open range low .. high to the first entry not less than s. In a, b, b, c a
    // search for b probes 2, 1 and 0 and ends at 1, the first match. If s is beyond the last
    // entry, low ends at Count(), so the final test must check the range before reading.
    int low = 0;
    int high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (CompareStrings(FStrings[mid], s) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < Count() && CompareStrings(FStrings[low], s) == 0;
}

void TStringList::ApplyOrder(const QList<int> &order)
{
    QStringList strings;
    QList<void *> objects;
    strings.reserve(order.size());
    objects.reserve(order.size());
    // order[k] is the old index of the entry that goes to position k. It must contain each index
    // once, or entries would be lost or doubled. Both lists are built in full before either is
    // replaced, so strings and objects stay paired.
    for (int i : order) {
        strings.append(FStrings[i]);
        objects.append(FObjects[i]);
    }
    FStrings = std::move(strings);
    FObjects = std::move(objects);
    Changed();
}

void TStringList::Sort()
{
    if (Count() < 2)
        return;
    ApplyOrder(StableOrder(Count(), [this](int a, int b) { return CompareStrings(FStrings[a], FStrings[b]) < 0; }));
}

void TStringList::CustomSort(const std::function<int(const TStringList &, int, int)> &compare)
{
    if (Count() < 2)
        return;
    // The callback sees the list in its old order throughout, because only the separate index list
    // is rearranged during the sort.
    ApplyOrder(StableOrder(Count(), [this, &compare](int a, int b) { return compare(*this, a, b) < 0; }));
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == FCaseSensitive)
        return;
    FCaseSensitive = value;
    // The comparison has just changed, so the old order may no longer suit the binary search.
    if (FSorted)
        Sort();
}

void TStringList::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    // Sorting comes before the flag is set, so an OnChange handler fired by Sort still sees
    // Sorted() as false. Switching sorting off keeps the present order.
    if (value)
        Sort();
    FSorted = value;
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return FStrings[index];
}

void *TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return FObjects[index];
}

void TStringList::Put(int index, const QString &s)
{
    if (FSorted)
        throw EStringListError(QStringLiteral("Operation bei sortierten Listen nicht erlaubt"));
    CheckIndex(index);
    // Replaces the text in place, so the object at this index is untouched without the delete and
    // insert of the base version.
    FStrings[index] = s;
    Changed();
}

void TStringList::PutObject(int index, void *object)
{
    // Allowed on a sorted list too, because object pointers play no part in the order.
    CheckIndex(index);
    FObjects[index] = object;
    Changed();
}

int TStringList::CompareStrings(const QString &a, const QString &b) const
{
    return FCaseSensitive ? CompareStrLocale(a, b) : CompareTextLocale(a, b);
}

// --- TList ------------------------------------------------------------------

TList::~TList() = default;

void TList::CheckIndex(int index) const
{
    // Also covers First and Last on an empty list, which ask for index 0 and -1 and therefore
    // throw.
    if (index < 0 || index >= Count())
        ThrowListIndex(index, false);
}

void *TList::Items(int index) const
{
    CheckIndex(index);
    return FList[index];
}

void TList::SetItems(int index, void *item)
{
    CheckIndex(index);
    FList[index] = item;
}

int TList::Add(void *item)
{
    FList.append(item);
    return Count() - 1;
}

void TList::Insert(int index, void *item)
{
    if (index < 0 || index > Count())
        ThrowListIndex(index, false);
    FList.insert(index, item);
}

void TList::Delete(int index)
{
    CheckIndex(index);
    FList.removeAt(index);
}

int TList::Remove(void *item)
{
    const int index = IndexOf(item);
    // The index comes from IndexOf and needs no range check; an absent item gives -1 and leaves
    // the list unchanged.
    if (index >= 0)
        FList.removeAt(index);
    return index;
}

void *TList::Extract(void *item)
{
    // A stored null pointer that is removed also returns null, so only Remove can tell that case
    // from an absent item.
    return Remove(item) >= 0 ? item : nullptr;
}

void TList::Clear()
{
    FList.clear();
}

void TList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    FList.swapItemsAt(index1, index2);
}

void TList::Move(int curIndex, int newIndex)
{
    CheckIndex(curIndex);
    // Unlike in Insert, Count() is refused here, because newIndex is the item's final position and
    // the length does not change.
    CheckIndex(newIndex);
    FList.move(curIndex, newIndex);
}

void TList::Sort(const std::function<int(void *, void *)> &compare)
{
    // Turns the three-way result into the "goes before" test stable_sort needs. A result of 0
    // counts as not before, which keeps equal items in their present order; compare must be
    // consistent for the same pair.
    std::stable_sort(FList.begin(), FList.end(), [&compare](void *a, void *b) { return compare(a, b) < 0; });
}
