#pragma once
// The screen object: the monitors of the desktop with their bounds and work areas
// (the monitor without task bars and panels), the monitor nearest to a point or a
// window, and the pixels per inch. Read from the window system at each call, or a
// fixed set of monitors for tests.

#include <QList>
#include <QRect>

class QWidget;

// Where a form that centres itself appears.
enum class TDefaultMonitor { dmDesktop, dmPrimary, dmActiveForm };

struct TMonitor {
    QRect BoundsRect;
    QRect WorkareaRect;
    bool Primary = false;
};

class TScreen {
public:
    // The window system's monitors (QGuiApplication::screens()).
    TScreen() = default;
    // Exactly these monitors; the first marked Primary (else the first) is the primary one.
    explicit TScreen(QList<TMonitor> monitors);

    // Empty when there is no window system (no QGuiApplication).
    QList<TMonitor> Monitors() const;
    // The primary monitor; an empty one when there are none.
    TMonitor PrimaryMonitor() const;
    // The monitor holding the point, else the one whose bounds lie closest to it.
    TMonitor MonitorFromPoint(QPoint point) const;
    // The monitor nearest to the centre of a window's frame; the primary for null.
    TMonitor MonitorFromWindow(const QWidget *window) const;
    // The monitor `choice` names: the active form's (QApplication::activeWindow(),
    // the primary when none is active), the primary, or the whole desktop (the union
    // of all monitors).
    TMonitor MonitorFor(TDefaultMonitor choice) const;
    // Logical pixels per inch of the primary monitor; 96 without a window system.
    int PixelsPerInch() const;

private:
    bool FFixed = false;
    QList<TMonitor> FMonitors;
};

// The application's screen object (the window system's monitors).
const TScreen &Screen();
