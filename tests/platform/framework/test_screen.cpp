/*
 * Checks which monitor TScreen picks from a list given to it, so the real display layout plays no
 * part in the choice. The two sample monitors stand side by side and meet at x = 0, where the edge
 * cases lie.
 */
#include "platform/framework/Screen.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The work area loses 1024 - 984 = 40 rows at the bottom here, and 30 rows at the top on the main
// monitor.
const TMonitor KLeft{QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 984), false};
const TMonitor KMain{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), true};

TEST(Screen, ChoosesMonitors)
{
    const TScreen screen({KLeft, KMain});
    EXPECT_EQ(screen.PrimaryMonitor().BoundsRect, KMain.BoundsRect);  // the marked one, not the first
    EXPECT_EQ(screen.MonitorFor(TDefaultMonitor::dmPrimary).BoundsRect, KMain.BoundsRect);
    // The whole desktop is the union: 1280 + 1920 = 3200 wide and as high as the taller monitor.
    EXPECT_EQ(screen.MonitorFor(TDefaultMonitor::dmDesktop).BoundsRect, QRect(-1280, 0, 3200, 1080));
    EXPECT_EQ(screen.MonitorFor(TDefaultMonitor::dmDesktop).WorkareaRect, QRect(-1280, 0, 3200, 1080));
    EXPECT_EQ(screen.MonitorFromWindow(nullptr).BoundsRect, KMain.BoundsRect);

    QWidget window;
    window.setGeometry(-900, 100, 400, 300);  // wholly on the left monitor
    EXPECT_EQ(screen.MonitorFromWindow(&window).BoundsRect, KLeft.BoundsRect);

    const struct {
        QPoint point;
        QRect bounds;
        const char *what;
    } points[] = {
        {QPoint(-1, 500), KLeft.BoundsRect, "the last column of the left monitor"},
        {QPoint(0, 500), KMain.BoundsRect, "the first column of the main monitor"},
        {QPoint(-5000, -5000), KLeft.BoundsRect, "outside: the nearest"},
        {QPoint(100, 1500), KMain.BoundsRect, "below the main monitor"},
    };
    for (const auto &p : points)
        EXPECT_EQ(screen.MonitorFromPoint(p.point).BoundsRect, p.bounds) << p.what;

    // An empty list must give an empty monitor.
    const TScreen none(QList<TMonitor>{});
    EXPECT_EQ(none.MonitorFromPoint(QPoint(1, 1)).WorkareaRect, QRect());
    const TScreen unmarked({KLeft});
    EXPECT_EQ(unmarked.PrimaryMonitor().BoundsRect, KLeft.BoundsRect);  // none marked: the first
}

}  // namespace
