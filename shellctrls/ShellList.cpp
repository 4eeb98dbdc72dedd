/*
 * Sorts the list's entries in place by quicksort, ordered by the caller's Compare; entries that
 * compare equal may change places.
 */
#include "ShellTypes.h"

void TShellList::Sort(int ACol, bool ARev, const TShellListSortCompare &Compare)
{
    // An empty list would give R = -1 and read entry 0 as the pivot.
    if (Count() > 0)
        QuickSort(0, Count() - 1, ACol, ARev, Compare);
}

void TShellList::QuickSort(int L, int R, int ACol, bool ARev, const TShellListSortCompare &Compare)
{
    int I = L;
    do {
        I = L;
        int J = R;
        // The pivot is the entry itself, not its position: swaps may move it.
        TShellFolder *P = Folders((L + R) / 2);
        do {
            while (Compare(ACol, ARev, Folders(I), P) < 0)
                ++I;
            while (Compare(ACol, ARev, Folders(J), P) > 0)
                --J;
            // I == J must step too, or the loop would never end.
            if (I <= J) {
                Exchange(I, J);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            QuickSort(L, J, ACol, ARev, Compare);
        L = I;
    } while (I < R);
}
