#include "MfUtils.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int KTimeoutStepMs = 100;

// Puts the box where the caller asked before it is shown: centred on the chosen
// monitor's work area, or with its top-left corner at pos, kept on a work area.
void PlaceBox(TMessageForm &box, QPoint pos, TDefaultMonitor monitor)
{
    box.ensurePolished();
    box.adjustSize();
    box.winId();  // the native window, so that the frame's size is known where the platform tells it
    const QSize size = box.frameGeometry().size();
    if (pos.x() < 0 && pos.y() < 0) {
        const QRect area = Screen().MonitorFor(monitor).WorkareaRect;
        box.move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
        return;
    }
    int left = pos.x();
    int top = pos.y();
    FitToWorkArea(Screen(), left, top, size.width(), size.height());
    box.move(left, top);
}

// Shows the box without blocking and lets the program's events run in steps of
// 100 ms until a button is pressed or the steps are used up.
TModalResult RunWithTimeout(TMessageForm &box, int timeout)
{
    box.setModal(false);
    box.show();
    const qint64 steps = qint64(timeout) * 1000 / KTimeoutStepMs;
    for (qint64 step = 0; step < steps && box.ModalResult() == mrNone; ++step) {
        QEventLoop loop;
        QTimer::singleShot(KTimeoutStepMs, &loop, &QEventLoop::quit);
        QObject::connect(&box, &QMessageBox::buttonClicked, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (box.ModalResult() != mrNone)
        return box.ModalResult();
    box.hide();  // not close(): that would press the escape button
    return mrOk;
}

}  // namespace

void FitToWorkArea(const TScreen &screen, int &left, int &top, int width, int height)
{
    const QRect area = screen.MonitorFromPoint(QPoint(left, top)).WorkareaRect;
    const int right = area.left() + area.width();
    const int bottom = area.top() + area.height();
    if (left + width > right)
        left = right - width - 20;
    if (left < area.left())
        left = area.left() + 20;
    if (top + height > bottom)
        top = bottom - height - 30;
    if (top < area.top())
        top = area.top() + 20;
}

void PlaceOnWorkArea(const TScreen &screen, QWidget &form)
{
    const QRect frame = form.frameGeometry();
    int left = frame.left();
    int top = frame.top();
    FitToWorkArea(screen, left, top, frame.width(), frame.height());
    form.move(left, top);
}

TModalResult PositionedMessageDialog(const QString &title, const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons,
                                     QPoint pos, int timeout, TDefaultMonitor monitor)
{
    TMessageForm box(msg, type, buttons);
    if (!title.isEmpty())
        box.setWindowTitle(title);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    PlaceBox(box, pos, monitor);
    if (timeout > 0)
        return RunWithTimeout(box, timeout);
    box.exec();
    // A box that ended without any button (closed from outside) answers "cancel".
    return box.ModalResult() == mrNone ? mrCancel : box.ModalResult();
}

bool ConfirmDialog(const QString &title, const QString &msg, QPoint pos)
{
    return PositionedMessageDialog(title, msg, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, pos,
                                   0, TDefaultMonitor::dmActiveForm)
           == mrYes;
}

bool ConfirmDialog(const QString &msg)
{
    return ConfirmDialog(QString(), msg, DefaultDialogPos);
}

TModalResult InfoDialog(const QString &title, const QString &msg, QPoint pos)
{
    return PositionedMessageDialog(title, msg, TMsgDlgType::mtInformation, TMsgDlgBtn::mbOK, pos, 0,
                                   TDefaultMonitor::dmActiveForm);
}

TModalResult ErrorDialog(const QString &title, const QString &msg, QPoint pos)
{
    return PositionedMessageDialog(title, msg, TMsgDlgType::mtError, TMsgDlgBtn::mbOK, pos, 0,
                                   TDefaultMonitor::dmActiveForm);
}

TModalResult ErrorDialog(const QString &msg)
{
    return ErrorDialog(QString(), msg, DefaultDialogPos);
}
