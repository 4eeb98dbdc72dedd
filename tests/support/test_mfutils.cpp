/*
 * Checks how windows are fitted into a monitor's work area and how message boxes look, behave and
 * answer. The FitToWorkArea table uses made-up monitors, so it does not depend on the real
 * display. The box tests open real boxes whose calls return only once the box is closed: Answer
 * starts such a call, records the look of the box while it is up, then closes it through a
 * callback. The timeout test lets the box run out on its own instead.
 */
#include "support/MfUtils.h"

#include <functional>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/common/ModalDialog.h"

namespace {

// QRect takes x, y, width and height. The first rectangle is the whole monitor, the second its
// work area, and the last value marks the primary one; here nothing takes space away, so both
// rectangles are equal.
const TMonitor KFullHd{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), true};
// A monitor with a 40-pixel panel along its top edge.
const TMonitor KPanelOnTop{QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040), true};
// A second monitor to the right of KFullHd, with a task bar at its bottom.
const TMonitor KRight{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984), false};

// A box that overshoots is set back from the edge by a margin, 20 at the sides and top and 30 at
// the bottom; one that just touches stays. So 300 by 200 at (5000, 5000) lands at 1920 - 300 - 20
// = 1600 and 1080 - 200 - 30 = 850. On the right-hand monitor the limit for a width of 400 is 1920
// + 1280 - 400 - 20 = 2780. The two axes are corrected independently, and left and top win when
// the box is larger than the area.
TEST(MfUtils, FitToWorkArea)
{
    struct {
        QList<TMonitor> monitors;
        int left, top, width, height;
        int expectedLeft, expectedTop;
        const char *what;
    } cases[] = {
        {{KFullHd}, 5000, 5000, 300, 200, 1600, 850, "far outside: 20 inside the right, 30 inside the bottom edge"},
        {{KFullHd}, -50, 100, 400, 300, 20, 100, "negative left: 20 from the left edge"},
        {{KFullHd}, -1, 200, 300, 200, 20, 200, "(-1, 200) is no centring request: X moves, Y stays"},
        {{KFullHd}, 100, 100, 300, 200, 100, 100, "fits: unchanged"},
        {{KFullHd}, 1620, 880, 300, 200, 1620, 880, "touches the right and bottom edges exactly: unchanged"},
        {{KFullHd}, 0, 0, 2500, 1500, 20, 20, "larger than the work area: 20 inside its left and top edges"},
        {{KPanelOnTop}, 100, 10, 300, 200, 100, 60, "under a panel: 20 below the work area's top"},
        {{KFullHd, KRight}, 2000, 100, 400, 300, 2000, 100, "on the second monitor: fits there"},
        {{KFullHd, KRight}, 3500, 100, 400, 300, 2780, 100, "right of the second monitor: its edge"},
        {{KFullHd, KRight},
         1900,
         900,
         400,
         300,
         1500,
         750,
         "the monitor holding the point counts, not the one the box spills onto"},
        {{KFullHd, KRight}, 2500, 2000, 400, 300, 2500, 654, "below the second monitor: its task bar"},
        {{KFullHd, KRight}, -3000, 500, 400, 300, 20, 500, "left of everything: the nearest monitor"},
    };
    for (const auto &c : cases) {
        // left and top are both input and output, so the values of the constant table row are
        // copied first.
        int left = c.left;
        int top = c.top;
        FitToWorkArea(TScreen(c.monitors), left, top, c.width, c.height);
        EXPECT_EQ(QPoint(left, top), QPoint(c.expectedLeft, c.expectedTop)) << c.what;
    }
}

TEST(MfUtils, PlaceOnWorkAreaMovesTheForm)
{
    QWidget form;
    form.setGeometry(-100, 2000, 300, 200);
    PlaceOnWorkArea(TScreen({KFullHd}), form);
    // Uses the frame height because a window system may add a title bar to the 200 of the form
    // itself; pos() counts the frame too.
    EXPECT_EQ(form.pos(), QPoint(20, 1080 - form.frameGeometry().height() - 30));
    EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST(MfUtils, ScreenReadsTheWindowSystemsMonitors)
{
    const QList<TMonitor> monitors = Screen().Monitors();
    ASSERT_EQ(monitors.size(), QGuiApplication::screens().size());
    // Stops here on an empty list, as the checks below need a primary monitor.
    ASSERT_FALSE(monitors.isEmpty());
    EXPECT_EQ(Screen().PrimaryMonitor().WorkareaRect, QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_TRUE(Screen().PrimaryMonitor().Primary);
    EXPECT_GT(Screen().PixelsPerInch(), 0);
}

// What a shown box looked like.
struct TSeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    bool onTop = false;
    bool modal = false;
    QPoint pos;
    QSize size;
};

// Has to run while the box is up: whether it is modal can no longer be read once it has closed.
TSeenBox Look(TMessageForm *box)
{
    TSeenBox seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        seen.buttons << b->text();
    // Button order differs between platform styles, so the labels are compared sorted. Expected
    // lists have to be sorted too: &Nein comes before OK because & sorts before letters.
    seen.buttons.sort();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.modal = QApplication::activeModalWidget() == box;
    seen.pos = box->pos();
    seen.size = box->frameGeometry().size();
    return seen;
}

// Runs show while answering its box with answer; returns what the box looked like.
TSeenBox Answer(const std::function<void()> &show, const std::function<void(TMessageForm *)> &answer)
{
    TSeenBox seen;
    // The look is taken before answer runs, since answering closes the box.
    const bool shown = WithDialog<TMessageForm>(show, [&](TMessageForm *box) {
        seen = Look(box);
        answer(box);
    });
    EXPECT_TRUE(shown) << "no message box came up";
    return seen;
}

void PressEnter(TMessageForm *box)
{
    // Return presses the default button, so the result shows which button really is the default.
    QTest::keyClick(box, Qt::Key_Return);
}

TEST(MessageBoxes, TypesCaptionsButtonsAndDefaults)
{
    const QString yes = "&Ja", no = "&Nein", ok = "OK";
    struct {
        const char *what;
        // ConfirmDialog returns a bool; mapping it to mrYes or mrNo lets one table hold it
        // together with the dialogs that return a result code.
        std::function<TModalResult()> show;
        const char *caption;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString defaultButton;
        TModalResult enterResult;
    } cases[] = {
        {"untitled question",
         [] { return ConfirmDialog("Frage?") ? mrYes : mrNo; },
         "Bestätigen",
         QMessageBox::Question,
         {yes, no},
         yes,
         mrYes},
        {"titled question",
         [] { return ConfirmDialog("Titel", "Frage?", QPoint(10, 10)) ? mrYes : mrNo; },
         "Titel",
         QMessageBox::Question,
         {yes, no},
         yes,
         mrYes},
        {"untitled information",
         [] { return InfoDialog("", "Frage?", DefaultDialogPos); },
         "Informationen",
         QMessageBox::Information,
         {ok},
         ok,
         mrOk},
        {"titled information",
         [] { return InfoDialog("Veltrane 1.0", "Frage?", DefaultDialogPos); },
         "Veltrane 1.0",
         QMessageBox::Information,
         {ok},
         ok,
         mrOk},
        {"untitled error", [] { return ErrorDialog("Frage?"); }, "Fehler", QMessageBox::Critical, {ok}, ok, mrOk},
        {"warning",
         [] {
             // OK is the default here although No sorts first, and the timeout of 0 leaves the box
             // modal, unlike the timed box further down.
             return PositionedMessageDialog("", "Frage?", TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK | TMsgDlgBtn::mbNo,
                                            DefaultDialogPos, 0, TDefaultMonitor::dmPrimary);
         },
         "Warnung",
         QMessageBox::Warning,
         {no, ok},
         ok,
         mrOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // If show never delivers a result, mrNone remains, which matches no row.
        TModalResult result = mrNone;
        const TSeenBox seen = Answer([&] { result = c.show(); }, PressEnter);
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.text, "Frage?");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_TRUE(seen.onTop);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(result, c.enterResult);
    }
}

TEST(MessageBoxes, OnlyYesConfirms)
{
    struct {
        const char *how;
        std::function<void(TMessageForm *)> answer;
        bool confirmed;
    } cases[] = {
        {"yes", [](TMessageForm *b) { b->Button(mrYes)->click(); }, true},
        {"no", [](TMessageForm *b) { b->Button(mrNo)->click(); }, false},
        {"Escape", [](TMessageForm *b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"the window's close button", [](TMessageForm *b) { b->close(); }, false},
        {"closed from outside", [](TMessageForm *b) { b->done(0); }, false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so a call that never delivers an answer
        // fails.
        bool confirmed = !c.confirmed;
        Answer([&] { confirmed = ConfirmDialog("Das Verzeichnis ist nicht leer, trotzdem löschen?"); }, c.answer);
        EXPECT_EQ(confirmed, c.confirmed) << c.how;
    }
}

TEST(MessageBoxes, CarriageReturnsBreakLines)
{
    // A lone \r and the pair \r\n each become a single \n; treating the pair as two breaks would
    // leave an empty line.
    const TSeenBox seen = Answer([] { InfoDialog("", "Veltrane 1.0 - \rCopyright\r\nE-Mail: x", DefaultDialogPos); },
                                 PressEnter);
    EXPECT_EQ(seen.text, "Veltrane 1.0 - \nCopyright\nE-Mail: x");
}

TEST(MessageBoxes, PositionOnTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct {
        QPoint pos;
        // A function, because the size of the box is known only once it is shown. QRect::right()
        // and bottom() name the last pixel inside, one less than the start plus the extent, so the
        // + 1 restores the true edge before the margins come off.
        std::function<QPoint(QSize)> expected;
        const char *what;
    } cases[] = {
        {QPoint(5000, 5000),
         [&](QSize s) { return QPoint(area.right() + 1 - s.width() - 20, area.bottom() + 1 - s.height() - 30); },
         "outside: moved onto the work area"},
        {QPoint(-1, 200), [&](QSize) { return QPoint(area.left() + 20, 200); },
         "one negative coordinate: fitted, not centred"},
        {QPoint(30, 40), [&](QSize) { return QPoint(30, 40); }, "fits: there"},
        {DefaultDialogPos,
         [&](QSize s) {
             return area.topLeft() + QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2);
         },
         "both negative: centred"},
    };
    for (const auto &c : cases) {
        const TSeenBox seen = Answer(
            [&] { ErrorDialog("", "Fehler beim Löschen des Verzeichnisses:\r\nC:\\x!", c.pos); }, PressEnter);
        EXPECT_EQ(seen.pos, c.expected(seen.size)) << c.what;
    }
}

TEST(MessageBoxes, TimeoutClosesTheBoxAndAnswersOk)
{
    // Watches without pressing anything: the box must be up, not modal, while the
    // program's own timers keep running.
    int ticks = 0;
    bool sawBox = false, sawModal = false;
    QTimer watch;
    // These ticks come only if PositionedMessageDialog keeps the event loop running while it
    // waits.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        if (FindDialog<TMessageForm>())
            sawBox = true;
        if (QApplication::activeModalWidget())
            sawModal = true;
    });
    watch.start(20);
    const TModalResult result = PositionedMessageDialog("", "Gleich vorbei", TMsgDlgType::mtConfirmation,
                                                        TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, DefaultDialogPos, 1,
                                                        TDefaultMonitor::dmActiveForm);
    watch.stop();
    // The box offers just Yes and No, so mrOk tells the timeout apart from a pressed button.
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(sawBox);
    EXPECT_FALSE(sawModal);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(FindDialog<TMessageForm>(), nullptr) << "the box is still shown";
}

TEST(MessageBoxes, ButtonPressedBeforeTheTimeout)
{
    TModalResult result = mrNone;
    Answer(
        [&] {
            result = PositionedMessageDialog("", "Frage", TMsgDlgType::mtConfirmation,
                                             TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, QPoint(50, 50), 5,
                                             TDefaultMonitor::dmActiveForm);
        },
        [](TMessageForm *b) { b->Button(mrNo)->click(); });
    // The answer is the pressed button's own, not the mrOk of a timeout.
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(FindDialog<TMessageForm>(), nullptr);
}

}  // namespace
