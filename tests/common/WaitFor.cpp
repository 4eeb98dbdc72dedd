/*
 * Alternates between testing the condition, handling events and a 2 ms sleep, so the loop does not
 * spin.
 */
#include "tests/common/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    while (!condition()) {
        // Tested after the condition, so even a zero bound checks it once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running event loop deleteLater() alone frees nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}
