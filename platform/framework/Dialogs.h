#pragma once
// The framework's standard dialogs: the message box (a QMessageBox with the
// framework's German button texts, captions and modal results) and the one-line
// input box. GUI thread only.

#include <QFlags>
#include <QMessageBox>
#include <QString>

// The result a form or box ends with; mrNone while it is still open.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// Box types; each brings its icon and its caption ("Warnung", "Fehler",
// "Informationen", "Bestätigen").
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons and their results: "&Ja" (mrYes), "&Nein" (mrNo), "OK" (mrOk).
enum class TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The caption a box of that type has when nobody sets one.
QString MessageDialogCaption(TMsgDlgType type);

// The standard message box; msg is plain text whose CR LF or lone CR break lines.
// The default button is OK when present, else Yes, else
// the first. Escape and the window's close button press "&Nein" when present, else
// the single button of a one-button box; a box with Yes and OK only cannot be closed
// without a button. ModalResult() is the pressed button's result, mrNone before.
class TMessageForm : public QMessageBox {
    Q_OBJECT
public:
    TMessageForm(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, QWidget *parent = nullptr);

    TModalResult ModalResult() const { return FModalResult; }
    // The button with that result; null when the box has none.
    QAbstractButton *Button(TModalResult result) const;

private:
    TModalResult FModalResult = mrNone;
};

// Shows a modal box with `caption` as the window title, `prompt` above an edit
// field holding `value`, and the buttons "OK" and "Abbrechen". True when the user
// confirmed (OK or Enter); `value` then holds the edited text. False on "Abbrechen",
// Escape or closing; `value` is then unchanged.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);
