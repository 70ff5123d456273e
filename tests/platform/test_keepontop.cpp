#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <vector>

#include "platform/KeepOnTop.h"

namespace {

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
    for (const bool on : {true, true, false, false}) {
        platform::setKeepOnTop(&window_, on);
        EXPECT_EQ(onTop(window_), on);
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

// Records whether each show of the window asked not to be activated.
class ShowWatcher : public QObject {
  public:
    explicit ShowWatcher(QWidget* window) : window_(window) { window->installEventFilter(this); }
    std::vector<bool> quietShows;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show)
            quietShows.push_back(window_->testAttribute(Qt::WA_ShowWithoutActivating));
        return false;
    }

  private:
    QWidget* window_;
};

TEST_F(KeepOnTopTest, ShowsAgainWithoutActivating) {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ShowWatcher watcher(&window_);
    platform::setKeepOnTop(&window_, true);
    platform::setKeepOnTop(&window_, false);
    EXPECT_EQ(watcher.quietShows, (std::vector<bool>{true, true}));
    EXPECT_FALSE(window_.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(KeepOnTopTest, OtherWindowStaysActive) {
    QWidget probe;
    probe.setAttribute(Qt::WA_ShowWithoutActivating);
    probe.show();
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
    const Qt::WindowFlags flags = window_.windowFlags();
    platform::setKeepOnTop(&window_, true);
    EXPECT_EQ(window_.windowFlags(), flags | Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window_.testAttribute(Qt::WA_ShowWithoutActivating));
    platform::setKeepOnTop(&window_, false);
    EXPECT_EQ(window_.windowFlags(), flags);
}

}  // namespace
