/*
 * Answers questions about monitors from a list that is either fixed at construction or read anew
 * from Qt on each call. Monitors makes that choice, and the other monitor lookups build on it.
 * They return copies, which do not follow later changes of the desktop.
 */
#include "Screen.h"

#include <limits>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Squared distance from a point to the nearest pixel of a rectangle; 0 inside it.
qint64 DistanceSquared(const QRect &rect, QPoint point)
{
    // QRect's right and bottom are the last pixels inside. For a 1920 x 1080 monitor at 0,0 and
    // the point 1930,1085, dx is 1930 - 1919 = 11, dy is 1085 - 1079 = 6 and the result 157.
    const qint64 dx = point.x() < rect.left()    ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top()      ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

}  // namespace

TScreen::TScreen(QList<TMonitor> monitors) : FFixed(true), FMonitors(std::move(monitors)) {}

QList<TMonitor> TScreen::Monitors() const
{
    if (FFixed)
        return FMonitors;
    QList<TMonitor> monitors;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return monitors;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry(), screen == primary});
    return monitors;
}

TMonitor TScreen::PrimaryMonitor() const
{
    const QList<TMonitor> monitors = Monitors();
    for (const TMonitor &monitor : monitors) {
        if (monitor.Primary)
            return monitor;
    }
    return monitors.isEmpty() ? TMonitor{} : monitors.first();
}

TMonitor TScreen::MonitorFromPoint(QPoint point) const
{
    const QList<TMonitor> monitors = Monitors();
    if (monitors.isEmpty())
        return {};
    // Points into the local list, which lives until the return has copied the monitor.
    const TMonitor *nearest = &monitors.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const TMonitor &monitor : monitors) {
        const qint64 distance = DistanceSquared(monitor.BoundsRect, point);
        // Strictly less, so of two equally near monitors the earlier in the list wins.
        if (distance < best) {
            best = distance;
            nearest = &monitor;
        }
    }
    return *nearest;
}

TMonitor TScreen::MonitorFromWindow(const QWidget *window) const
{
    if (!window)
        return PrimaryMonitor();
    // window() climbs to the top-level widget, so a control yields the monitor of its whole form.
    return MonitorFromPoint(window->window()->frameGeometry().center());
}

TMonitor TScreen::MonitorFor(TDefaultMonitor choice) const
{
    switch (choice) {
    case TDefaultMonitor::dmActiveForm:
        // Active windows exist only with a QApplication; under a plain QGuiApplication the null
        // leads to the primary monitor.
        return MonitorFromWindow(
            qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr);
    case TDefaultMonitor::dmPrimary:
        return PrimaryMonitor();
    case TDefaultMonitor::dmDesktop:
        break;
    }
    // Starts with null rectangles, which a union ignores. Two 1920 x 1080 monitors side by side
    // give 3840 x 1080; gaps between monitors are included.
    TMonitor desktop;
    for (const TMonitor &monitor : Monitors()) {
        desktop.BoundsRect |= monitor.BoundsRect;
        desktop.WorkareaRect |= monitor.WorkareaRect;
        desktop.Primary = desktop.Primary || monitor.Primary;
    }
    return desktop;
}

int TScreen::PixelsPerInch() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return 96;
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

const TScreen &Screen()
{
    // Made on the first call; being default-constructed, it still reads the current monitors each
    // time.
    static const TScreen screen;
    return screen;
}
