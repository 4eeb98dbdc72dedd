#pragma once
// Window placement on the work area of a monitor, and the positioned message boxes
// (question, information, error) that stay on top of other windows. GUI thread only;
// nothing here raises.

#include <QPoint>
#include <QString>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Screen.h"

class QWidget;

// A position whose X and Y are both negative centres the box.
constexpr QPoint DefaultDialogPos{-1, -1};

// Moves (left, top) so that a window of that size lies on the work area of the
// monitor nearest to (left, top): 20 pixels inside the right edge, then at least 20
// inside the left edge, 30 inside the bottom edge, then at least 20 inside the top
// edge. A window larger than the work area ends 20 pixels inside its left/top edge.
void FitToWorkArea(const TScreen &screen, int &left, int &top, int width, int height);
// FitToWorkArea with the form's frame position and size; then moves the form there.
void PlaceOnWorkArea(const TScreen &screen, QWidget &form);

// Shows a TMessageForm with msg, the type's icon and the buttons, on top of other
// windows. Both coordinates of pos negative: centred on the work area of the monitor
// `monitor` names; else its top-left corner at pos, fitted to the work area. An
// empty title keeps the type's caption. timeout 0: modal, the pressed button's
// result. timeout > 0 (seconds): shown without blocking while a nested loop runs in
// steps of 100 ms, up to timeout * 10 steps; the pressed button's result, or mrOk
// when none was pressed in time (the box is then closed). The box is freed in every
// case.
TModalResult PositionedMessageDialog(const QString &title, const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons,
                                     QPoint pos, int timeout, TDefaultMonitor monitor);

// Yes/no question on the active form's monitor; true exactly when "&Ja" was pressed.
bool ConfirmDialog(const QString &title, const QString &msg, QPoint pos);
// Untitled ("Bestätigen"), centred.
bool ConfirmDialog(const QString &msg);
// Information box with "OK" on the active form's monitor.
TModalResult InfoDialog(const QString &title, const QString &msg, QPoint pos);
// Error box with "OK" on the active form's monitor.
TModalResult ErrorDialog(const QString &title, const QString &msg, QPoint pos);
// Untitled ("Fehler"), centred.
TModalResult ErrorDialog(const QString &msg);
