#pragma once
// Types of the shell-controls module: root names, the object types a control
// enumerates, capability and property sets of an item, and the sortable list of
// folder objects.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include <QString>

#include "platform/framework/Classes.h"

class TShellFolder;

// A set over an enumeration of at most eight members, stored in one byte: member k
// (counted from 0 in declaration order) is bit k.
template<typename E>
class TByteSet {
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<E> members)
    {
        for (E m : members)
            FBits |= Bit(m);
    }
    static constexpr TByteSet FromBits(std::uint8_t bits)
    {
        TByteSet s;
        s.FBits = bits;
        return s;
    }

    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr std::uint8_t Bits() const { return FBits; }
    constexpr TByteSet &Include(E m)
    {
        FBits |= Bit(m);
        return *this;
    }
    constexpr TByteSet &Exclude(E m)
    {
        FBits &= std::uint8_t(~Bit(m));
        return *this;
    }

    friend constexpr TByteSet operator+(TByteSet a, TByteSet b) { return FromBits(a.FBits | b.FBits); }
    friend constexpr TByteSet operator-(TByteSet a, TByteSet b) { return FromBits(a.FBits & ~b.FBits); }
    friend constexpr TByteSet operator*(TByteSet a, TByteSet b) { return FromBits(a.FBits & b.FBits); }
    friend constexpr bool operator==(TByteSet, TByteSet) = default;

private:
    static constexpr std::uint8_t Bit(E m) { return std::uint8_t(1u << static_cast<unsigned>(m)); }
    std::uint8_t FBits = 0;
};

// A root setting: one of the names of TRootFolder ("rfDesktop", any letter case) or a path.
using TRoot = QString;

// The special folders a control can take as its root, in the order of the root table.
enum class TRootFolder : std::uint8_t {
    rfDesktop,
    rfMyComputer,
    rfNetwork,
    rfRecycleBin,
    rfAppData,
    rfCommonDesktopDirectory,
    rfCommonPrograms,
    rfCommonStartMenu,
    rfCommonStartup,
    rfControlPanel,
    rfDesktopDirectory,
    rfFavorites,
    rfFonts,
    rfInternet,
    rfPersonal,
    rfPrinters,
    rfPrintHood,
    rfPrograms,
    rfRecent,
    rfSendTo,
    rfStartMenu,
    rfStartup,
    rfTemplates,
};
constexpr int RootFolderCount = 23;

enum class TShellObjectType : std::uint8_t { otFolders, otNonFolders, otHidden };
using TShellObjectTypes = TByteSet<TShellObjectType>;

enum class TShellFolderCapability : std::uint8_t {
    fcCanCopy,
    fcCanDelete,
    fcCanLink,
    fcCanMove,
    fcCanRename,
    fcDropTarget,
    fcHasPropSheet,
};
using TShellFolderCapabilities = TByteSet<TShellFolderCapability>;

enum class TShellFolderProperty : std::uint8_t {
    fpCut,
    fpIsLink,
    fpReadOnly,
    fpShared,
    fpFileSystem,
    fpFileSystemAncestor,
    fpRemovable,
    fpValidate,
};
using TShellFolderProperties = TByteSet<TShellFolderProperty>;

static_assert(sizeof(TShellObjectTypes) == 1 && sizeof(TShellFolderCapabilities) == 1
              && sizeof(TShellFolderProperties) == 1);

// Negative when Item1 goes first, positive when Item2 goes first, 0 when equal.
using TShellListSortCompare = std::function<int(int ACol, bool Reverse, TShellFolder *Item1, TShellFolder *Item2)>;

// The folder objects of a list view, in display order. Does not own its entries.
class TShellList : public TList {
public:
    // Entry index as a folder object; EListError outside the list.
    TShellFolder *Folders(int index) const { return static_cast<TShellFolder *>(Items(index)); }

    // Quicksorts the entries in place; the pivot is always Compare's second item, and
    // ACol and ARev reach every call unchanged. An empty list calls no comparison.
    void Sort(int ACol, bool ARev, const TShellListSortCompare &Compare);

private:
    void QuickSort(int L, int R, int ACol, bool ARev, const TShellListSortCompare &Compare);
};
