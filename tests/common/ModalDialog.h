#pragma once
// Drives a dialog that `action` opens and waits in: a timer looks every 20 ms for
// the active modal widget of type T (or, for a box shown without blocking, a visible
// top-level window of type T) and hands it to `act`, which must close it. When none
// comes up within about 5 s, whatever is modal is closed, so the test fails instead
// of hanging. Returns whether the dialog was seen.

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

template<typename T>
T *FindDialog()
{
    if (auto *modal = qobject_cast<T *>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

template<typename T>
bool WithDialog(const std::function<void()> &action, const std::function<void(T *)> &act)
{
    bool seen = false;
    int tries = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (T *dialog = FindDialog<T>()) {
            timer.stop();
            seen = true;
            act(dialog);
        } else if (++tries > 250) {
            timer.stop();
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->done(QDialog::Rejected);
        }
    });
    timer.start();
    action();
    return seen;
}
