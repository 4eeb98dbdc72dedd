// The hourglass: shown over the program's windows for the work's lifetime, back to
// the previous cursor however the work ends, and not set while no window is shown.

#include "platform/framework/WaitCursor.h"

#include <stdexcept>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

Qt::CursorShape Override()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BlankCursor;  // blank: none set
}

TEST(WaitCursor, ShowsTheHourglassOnlyWhileAWindowIsShownAndRestoresThePrevious)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        TWaitCursor wait;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no window, nothing to show it over";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        TWaitCursor outer;
        EXPECT_EQ(Override(), Qt::WaitCursor);
        try {
            TWaitCursor inner;
            throw std::runtime_error("work failed");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(Override(), Qt::WaitCursor) << "the inner one took back only its own";
    }
    EXPECT_EQ(Override(), Qt::CrossCursor) << "the previous cursor is back";
    QGuiApplication::restoreOverrideCursor();
    window.hide();
    {
        TWaitCursor wait;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the window was hidden again";
    }
}

}  // namespace
