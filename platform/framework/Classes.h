#pragma once
// The framework's lists: TStrings (ordered strings, each with an optional object
// pointer the list does not own), TStringList (its QStringList-backed form, with
// case-insensitive, locale-aware comparison by default, optional sorting) and TList
// (untyped pointers). Index errors raise the framework's list exceptions.

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/framework/Exceptions.h"

// A text that is no number ("'%s' ist kein gültiger Integerwert").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Index out of range, an insert into a sorted list, a refused duplicate.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// Index out of range in a TList.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Raises EListError "Listenindex überschreitet das Maximum (index)", for lists of
// the framework's controls that check their own indexes.
[[noreturn]] void RaiseListIndexError(int index);

// Decimal with an optional sign, or hexadecimal after "$" or "0x" (a 32-bit pattern:
// "$FFFFFFFF" is -1); leading blanks are skipped. Throws EConvertError for anything
// else, an empty text or a value beyond int.
int StrToInt(const QString &s);

// Compares ignoring case, locale-aware (case-folded texts in the locale's order):
// negative, zero or positive.
int CompareTextLocale(const QString &a, const QString &b);
// Compares with case, locale-aware.
int CompareStrLocale(const QString &a, const QString &b);

class TStrings {
public:
    using TNotifyEvent = std::function<void(TStrings *Sender)>;

    TStrings() = default;
    TStrings(const TStrings &) = delete;
    TStrings &operator=(const TStrings &) = delete;
    virtual ~TStrings();

    virtual int Count() const = 0;
    // Throw EStringListError for an index outside 0 .. Count()-1.
    QString Strings(int index) const { return Get(index); }
    QString operator[](int index) const { return Get(index); }
    void SetStrings(int index, const QString &s) { Put(index, s); }
    void *Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, void *object) { PutObject(index, object); }

    // The index the string went to (a sorted list may put it anywhere).
    int Add(const QString &s) { return AddObject(s, nullptr); }
    virtual int AddObject(const QString &s, void *object);
    void AddStrings(const TStrings &strings);
    void AddStrings(const QStringList &strings);
    // Replaces the contents with a copy of source (strings and object pointers).
    virtual void Assign(const TStrings &source);
    // index may be Count() (append); throws EStringListError beyond.
    void Insert(int index, const QString &s) { InsertObject(index, s, nullptr); }
    virtual void InsertObject(int index, const QString &s, void *object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);

    // First index whose string compares equal (CompareStrings), or -1.
    virtual int IndexOf(const QString &s) const;
    int IndexOfObject(void *object) const;

    // Every line followed by CR LF.
    QString Text() const;
    // Replaces the contents with the lines of text (split at CR LF, CR or LF; a line
    // break at the end adds no empty line).
    virtual void SetText(const QString &text);
    QStringList ToStringList() const;

    // Changes between BeginUpdate and the matching EndUpdate fire OnChange once, at the end.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    const TNotifyEvent &OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

protected:
    virtual QString Get(int index) const = 0;
    virtual void *GetObject(int index) const = 0;
    // Default: delete and insert again, keeping the object.
    virtual void Put(int index, const QString &s);
    virtual void PutObject(int index, void *object) = 0;
    // Default: ignoring case, locale-aware.
    virtual int CompareStrings(const QString &a, const QString &b) const;
    virtual void SetUpdateState(bool updating);
    // Fires OnChange unless an update is open.
    void Changed();
    [[noreturn]] static void IndexError(int index);

private:
    int FUpdateCount = 0;
    bool FChangePending = false;  // a change happened during the open update
    TNotifyEvent FOnChange;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const override { return int(FStrings.size()); }
    int AddObject(const QString &s, void *object) override;
    void InsertObject(int index, const QString &s, void *object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const QString &s) const override;

    // Binary search of a sorted list: true and the first matching index when found,
    // else false and the index where s would go. Meaningless on an unsorted list.
    bool Find(const QString &s, int &index) const;
    // Stable sort by CompareStrings.
    virtual void Sort();
    // Stable sort by compare (negative: first goes before second).
    void CustomSort(const std::function<int(const TStringList &list, int index1, int index2)> &compare);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    // Only consulted by Add on a sorted list.
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }

    const QStringList &StringList() const { return FStrings; }

protected:
    QString Get(int index) const override;
    void *GetObject(int index) const override;
    void Put(int index, const QString &s) override;
    void PutObject(int index, void *object) override;
    int CompareStrings(const QString &a, const QString &b) const override;

private:
    void CheckIndex(int index) const;
    void ApplyOrder(const QList<int> &order);

    QStringList FStrings;
    QList<void *> FObjects;  // parallel to FStrings; not owned
    bool FCaseSensitive = false;
    bool FSorted = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

// A list of untyped pointers; it owns none of them.
class TList {
public:
    TList() = default;
    TList(const TList &) = delete;
    TList &operator=(const TList &) = delete;
    virtual ~TList();

    int Count() const { return int(FList.size()); }
    // Throw EListError for an index outside the list.
    void *Items(int index) const;
    void *operator[](int index) const { return Items(index); }
    void SetItems(int index, void *item);
    void *First() const { return Items(0); }
    void *Last() const { return Items(Count() - 1); }

    int Add(void *item);
    // index may be Count() (append).
    void Insert(int index, void *item);
    void Delete(int index);
    // Removes the first occurrence; its former index, or -1.
    int Remove(void *item);
    // Removes the first occurrence and returns it, or null when absent.
    void *Extract(void *item);
    void Clear();
    int IndexOf(void *item) const { return int(FList.indexOf(item)); }
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Stable sort (negative: first goes before second).
    void Sort(const std::function<int(void *item1, void *item2)> &compare);

    const QList<void *> &List() const { return FList; }

protected:
    void CheckIndex(int index) const;

    QList<void *> FList;
};
