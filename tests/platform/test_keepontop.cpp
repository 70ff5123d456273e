/*
 * Checks that setKeepOnTop switches a window's stays-on-top flag and leaves the rest as it was:
 * place, size, visibility, native window, activation, focus and the other flags. The tests use
 * real top-level widgets and wait for them to be exposed or active before comparing, because the
 * window system does that work asynchronously.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/KeepOnTop.h"

namespace {

// Reads the widget's own flags; the native window keeps a separate set, which
// KeepsItsNativeWindowActivationAndFocus checks.
bool onTop(const QWidget& w) { return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

class KeepOnTopTest : public ::testing::Test {
  protected:
    void SetUp() override { window_.setGeometry(120, 80, 418, 231); }

    QWidget window_;
};

TEST_F(KeepOnTopTest, SetsAndClearsTheFlagKeepingGeometryAndVisibility) {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    const QRect before = window_.geometry();
    // Each value comes twice, so a call that has nothing to change is covered as well.
    for (const bool on : {true, true, false, false}) {
        platform::setKeepOnTop(&window_, on);
        EXPECT_EQ(onTop(window_), on);
        // QWidget::setWindowFlags hides a shown window, so a change made through it without
        // showing the window again would fail here.
        EXPECT_TRUE(window_.isVisible());
        EXPECT_EQ(window_.geometry(), before);
    }
}

TEST_F(KeepOnTopTest, HiddenWindowStaysHidden) {
    platform::setKeepOnTop(&window_, true);
    EXPECT_TRUE(onTop(window_));
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(window_.geometry(), QRect(120, 80, 418, 231));
    // Once shown it is where it was put and still on top.
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    EXPECT_TRUE(onTop(window_));
    EXPECT_EQ(window_.geometry(), QRect(120, 80, 418, 231));
}

// The window keeps its native window, so it stays active with the focus where
// it was, and the next keys reach it.
TEST_F(KeepOnTopTest, KeepsItsNativeWindowActivationAndFocus) {
    QLineEdit* edit = new QLineEdit(&window_);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    edit->setFocus();
    // Taken only after the window is shown, since a widget has no window handle before its native
    // window is created.
    const QWindow* native = window_.windowHandle();
    const WId id = window_.winId();
    for (const bool on : {true, false}) {
        platform::setKeepOnTop(&window_, on);
        // Delivers pending activation and focus events, so that a loss of either shows up in the
        // checks below.
        QApplication::processEvents();
        EXPECT_EQ(window_.windowHandle(), native);
        EXPECT_EQ(window_.winId(), id);
        EXPECT_TRUE(window_.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) == on);
        EXPECT_EQ(QApplication::activeWindow(), &window_);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(QApplication::focusWidget(), "ab");
    }
    // Two keys in each of the two rounds: text missing here means that keys went elsewhere.
    EXPECT_EQ(edit->text(), QStringLiteral("abab"));
}

// A window placed by its frame before it is shown opens there, also when it
// is put on top first, so that a saved position comes back exactly.
TEST(KeepOnTop, AWindowPlacedBeforeItIsShownOpensWhereItWasPut) {
    QWidget window;
    // move() and pos() count from the window frame, while setGeometry() and geometry() leave the
    // frame out.
    window.move(140, 90);
    window.resize(418, 231);
    platform::setKeepOnTop(&window, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.pos(), QPoint(140, 90));
    EXPECT_EQ(window.size(), QSize(418, 231));
}

TEST_F(KeepOnTopTest, OtherWindowStaysActive) {
    QWidget probe;
    probe.setAttribute(Qt::WA_ShowWithoutActivating);
    probe.show();
    // Where even a window shown without activation becomes active, the test could not tell whose
    // doing an activation was.
    if (QTest::qWaitForWindowActive(&probe, 200))
        GTEST_SKIP() << "this platform activates every window it shows";
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QWidget other;
    other.setGeometry(600, 80, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    platform::setKeepOnTop(&window_, true);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST_F(KeepOnTopTest, LeavesTheOtherFlagsAndAttributesAlone) {
    window_.setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Read back rather than spelled out, so that flags Qt sets by itself belong to the baseline.
    const Qt::WindowFlags flags = window_.windowFlags();
    platform::setKeepOnTop(&window_, true);
    EXPECT_EQ(window_.windowFlags(), flags | Qt::WindowStaysOnTopHint);
    // If left set, this attribute would keep later calls of show() from activating the window.
    EXPECT_FALSE(window_.testAttribute(Qt::WA_ShowWithoutActivating));
    platform::setKeepOnTop(&window_, false);
    EXPECT_EQ(window_.windowFlags(), flags);
}

}  // namespace
