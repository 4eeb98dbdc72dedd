#pragma once
// The hourglass for the lifetime of the object: long work shows it, and the previous
// cursor comes back however the work ends.

#include <QGuiApplication>
#include <QWindow>

class TWaitCursor {
public:
    // Only while a window of the program is on the screen: before the first one is
    // shown nobody could see it, and the first hourglass costs the start-up a load of
    // the cursor theme.
    TWaitCursor() : FSet(AnyWindowShown())
    {
        if (FSet)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    static bool AnyWindowShown()
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (const QWindow *window : windows)
            if (window->isVisible())
                return true;
        return false;
    }

    bool FSet;
};
