/*
 * Builds message boxes with German texts and a modal one-line input box. The message box creates
 * its buttons from a table and stores each one's modal result on the button as a property. That
 * property then serves to find the default and escape buttons and to record the result of a click,
 * so buttons must exist before the lookups.
 */
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

struct TButtonText {
    TMsgDlgBtn Button;
    const char16_t *Text;
    QMessageBox::ButtonRole Role;
    TModalResult Result;
};

// The flags asked for select rows; the ampersand in a text marks the access key.
constexpr TButtonText KButtons[] = {
    {TMsgDlgBtn::mbYes, u"&Ja", QMessageBox::YesRole, mrYes},
    {TMsgDlgBtn::mbNo, u"&Nein", QMessageBox::NoRole, mrNo},
    {TMsgDlgBtn::mbOK, u"OK", QMessageBox::AcceptRole, mrOk},
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration; the box then has no icon, and
    // MessageDialogCaption likewise gives an empty title.
    return QMessageBox::NoIcon;
}

}  // namespace

QString MessageDialogCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warnung");
    case TMsgDlgType::mtError:
        return QStringLiteral("Fehler");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Informationen");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Bestätigen");
    }
    return {};
}

TMessageForm::TMessageForm(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, QWidget *parent)
    : QMessageBox(parent)
{
    setIcon(IconOf(type));
    setWindowTitle(MessageDialogCaption(type));
    // Keeps Qt from reading a message with angle brackets as markup.
    setTextFormat(Qt::PlainText);
    // Messages break lines with CR LF or a lone CR, as Windows boxes show them.
    setText(QString(msg).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n'));
    for (const TButtonText &b : KButtons) {
        if (!buttons.testFlag(b.Button))
            continue;
        QPushButton *button = addButton(QString::fromUtf16(b.Text), b.Role);
        button->setProperty("ModalResult", b.Result);
    }
    // Read after the loop so that the new buttons are in it. With these three kinds, the fallback
    // to the first button is met only by a box with No alone.
    const QList<QAbstractButton *> all = QMessageBox::buttons();
    if (QAbstractButton *ok = Button(mrOk))
        setDefaultButton(qobject_cast<QPushButton *>(ok));
    else if (QAbstractButton *yes = Button(mrYes))
        setDefaultButton(qobject_cast<QPushButton *>(yes));
    else if (!all.isEmpty())
        setDefaultButton(qobject_cast<QPushButton *>(all.first()));
    if (QAbstractButton *no = Button(mrNo))
        setEscapeButton(no);
    else if (all.size() == 1)
        setEscapeButton(all.first());
    // For custom buttons the return value of exec() is opaque in Qt, so the result is taken from
    // the property.
    connect(this, &QMessageBox::buttonClicked, this,
            [this](QAbstractButton *button) { FModalResult = button->property("ModalResult").toInt(); });
}

// A button without the property reads as 0, the value of mrNone, and so never matches a real
// result.
QAbstractButton *TMessageForm::Button(TModalResult result) const
{
    for (QAbstractButton *button : QMessageBox::buttons()) {
        if (button->property("ModalResult").toInt() == result)
            return button;
    }
    return nullptr;
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    // The active window becomes the parent; with none active the dialog stands alone.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // Wide enough for a folder path as caption or text, as such boxes usually are.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 45);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after acceptance, which keeps the caller's text intact on cancel.
    value = dialog.textValue();
    return true;
}
