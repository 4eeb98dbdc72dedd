#pragma once
// What the view benchmarks of both processes share: pumping events under a bound,
// touching every row as a drawing view would, and the heap in use.

#include <chrono>
#include <cstddef>
#include <string>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "BenchSupport.h"

// Pumps events until cond holds; false after bound. The watchdog ends the process when
// one event handler alone outlasts the bound by far.
template<typename F>
bool PumpUntil(F cond, std::chrono::seconds bound, const char *what)
{
    const TBoundedWait wait(bound + std::chrono::seconds(60), what);
    QDeadlineTimer deadline(bound);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lets the events of the previous change drain, so each timing sees one change only.
inline void Settle()
{
    const TBoundedWait wait(std::chrono::seconds(120), "settling");
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Every row's name and icon, as a view drawing it would ask for them; the number of
// rows that had both.
std::size_t TouchRows(const QAbstractItemModel &model, const QModelIndex &parent);

std::size_t HeapInUse();
