/*
 * Drives the modal input box from inside: WithDialog runs InputQuery and hands the open dialog to
 * a callback, which inspects it, types into it and closes it. The first test checks the texts and
 * the German buttons. The second goes through the ways of closing the box and checks both the
 * returned result and whether the caller's string was changed.
 */
#include "platform/framework/Dialogs.h"

#include <functional>

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/common/ModalDialog.h"

namespace {

// Gives null when no button bears the text. The match is exact, so a shortcut mark or another
// language in the caption would count as absent.
QPushButton *ButtonWithText(QInputDialog *d, const QString &text)
{
    for (QPushButton *b : d->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

TEST(InputQuery, GermanBoxWithCaptionPromptAndText)
{
    QString caption, prompt, text;
    // These are only compared with null afterwards and must not be dereferenced once the dialog
    // has ended.
    QPushButton *ok = nullptr, *cancel = nullptr;
    QString value = "Neu";
    const bool seen = WithDialog<QInputDialog>([&] { InputQuery("C:\\Daten", "Neues Unterverzeichnis:", value); },
                                               [&](QInputDialog *d) {
                                                   caption = d->windowTitle();
                                                   prompt = d->findChild<QLabel *>()->text();
                                                   text = d->findChild<QLineEdit *>()->text();
                                                   ok = ButtonWithText(d, "OK");
                                                   cancel = ButtonWithText(d, "Abbrechen");
                                                   // The callback has to end the dialog itself, because
                                                   // InputQuery does not return while the box is open.
                                                   d->reject();
                                               });
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, "C:\\Daten");
    EXPECT_EQ(prompt, "Neues Unterverzeichnis:");
    EXPECT_EQ(text, "Neu");
    EXPECT_NE(ok, nullptr);
    EXPECT_NE(cancel, nullptr);
}

TEST(InputQuery, ValueChangesOnlyWhenConfirmed)
{
    // Two ways confirm and three cancel. Closing the window counts as cancelling, just like
    // Escape.
    struct {
        const char *how;
        std::function<void(QInputDialog *)> finish;
        bool confirmed;
    } cases[] = {
        {"OK", [](QInputDialog *d) { ButtonWithText(d, "OK")->click(); }, true},
        {"Enter", [](QInputDialog *d) { QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return); }, true},
        {"Abbrechen", [](QInputDialog *d) { ButtonWithText(d, "Abbrechen")->click(); }, false},
        {"Escape", [](QInputDialog *d) { QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Escape); }, false},
        {"closed", [](QInputDialog *d) { d->close(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        QString value = "alt";
        // Starts as the opposite of what is expected, so a result that was never assigned fails
        // the check.
        bool result = !c.confirmed;
        const bool seen = WithDialog<QInputDialog>([&] { result = InputQuery("Titel", "Name:", value); },
                                                   [&](QInputDialog *d) {
                                                       QLineEdit *edit = d->findChild<QLineEdit *>();
                                                       // With the old text selected, typing replaces "alt"
                                                       // instead of adding to it.
                                                       edit->selectAll();
                                                       QTest::keyClicks(edit, "Projekte 2");
                                                       c.finish(d);
                                                   });
        ASSERT_TRUE(seen);
        EXPECT_EQ(result, c.confirmed);
        // The new text was typed in each case, so an unchanged "alt" shows that cancelling
        // discards the edit.
        EXPECT_EQ(value, c.confirmed ? "Projekte 2" : "alt");
    }
}

}  // namespace
