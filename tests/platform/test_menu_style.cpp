/*
 * Checks the look FlatMenuStyle gives a menu, by its measurements and by pixels read from a
 * grabbed image. The fixture fills one menu with a short, a long, a checked and a disabled entry
 * and then applies the style. The tests take row rectangles from the menu and expected colours
 * from the style's own functions and the menu's palette, so no colour value is fixed here.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <memory>

#include "platform/FlatMenuStyle.h"

namespace {

using platform::FlatMenuStyle;

class FlatMenuStyleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        menu_ = std::make_unique<QMenu>();
        open_ = menu_->addAction(QStringLiteral("打开网站"));
        menu_->addSeparator();
        longest_ = menu_->addAction(QStringLiteral("添加到收藏夹 (a longer entry)"));
        longest_->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
        checked_ = menu_->addAction(QStringLiteral("最前面"));
        checked_->setCheckable(true);
        checked_->setChecked(true);
        disabled_ = menu_->addAction(QStringLiteral("不可用"));
        disabled_->setEnabled(false);
        FlatMenuStyle::apply(menu_.get());
    }

    // popup() returns at once, where exec() would block until the menu closes. The checks are
    // EXPECT because ASSERT returns without a value and cannot be used in a function that returns
    // an image; callers see a failed grab as a null image.
    QImage shownImage() {
        menu_->popup(QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu_.get()));
        const QPixmap pixmap = menu_->grab();
        EXPECT_FALSE(pixmap.isNull());
        return pixmap.toImage();
    }

    // A spot in the action's row that no text or mark covers.
    static QPoint blankSpot(const QRect& row) { return {row.right() - 4, row.top() + 2}; }

    std::unique_ptr<QMenu> menu_;
    // The menu owns the actions, so these pointers dangle once menu_ is reset.
    QAction* open_ = nullptr;
    QAction* longest_ = nullptr;
    QAction* checked_ = nullptr;
    QAction* disabled_ = nullptr;
};

TEST_F(FlatMenuStyleTest, MenuOwnsItsStyleAndUsesTheMenuFont) {
    // QPointer turns null when its object is destroyed, which is how the end of the test sees that
    // the style went with the menu.
    const QPointer<QStyle> style = menu_->style();
    ASSERT_TRUE(qobject_cast<FlatMenuStyle*>(style.data()));
    EXPECT_EQ(style->parent(), menu_.get());
    EXPECT_EQ(menu_->font().pixelSize(), 11);
    menu_.reset();
    EXPECT_TRUE(style.isNull());
}

TEST_F(FlatMenuStyleTest, WidthMakesRoomForTheIconColumn) {
    const QFontMetrics fm(menu_->font());
    const int text = fm.horizontalAdvance(longest_->text());
    const int shortcut =
        fm.horizontalAdvance(longest_->shortcut().toString(QKeySequence::NativeText));
    EXPECT_GE(menu_->sizeHint().width(), FlatMenuStyle::kIconColumnWidth + text + shortcut);
    // open_ has the short text, yet its row must be as wide as the longest entry needs.
    EXPECT_GE(menu_->actionGeometry(open_).width(), FlatMenuStyle::kIconColumnWidth + text);
}

TEST_F(FlatMenuStyleTest, DrawsTheGutterAndAFlatSelection) {
    menu_->setActiveAction(open_);
    const QImage image = shownImage();
    ASSERT_FALSE(image.isNull());
    const QPalette palette = menu_->palette();
    const qreal dpr = image.devicePixelRatio();
    // Rows are in logical coordinates and the image in device pixels: at a ratio of 2, the point
    // (20, 12) is read at (40, 24).
    const auto pixel = [&](QPoint p) { return image.pixelColor((QPointF(p) * dpr).toPoint()); };

    const QRect selected = menu_->actionGeometry(open_);
    const QRect plain = menu_->actionGeometry(longest_);
    // Halfway across the icon column and close to the row's top edge, in a row that has no check
    // mark.
    const QPoint inGutter(plain.left() + FlatMenuStyle::kIconColumnWidth / 2, plain.top() + 2);
    EXPECT_EQ(pixel(inGutter), FlatMenuStyle::gutterColor(palette));
    EXPECT_EQ(pixel(blankSpot(plain)), palette.color(QPalette::Base));
    EXPECT_EQ(pixel(blankSpot(menu_->actionGeometry(disabled_))), palette.color(QPalette::Base));
    // One colour over the whole selected row, gutter included: no bevel.
    EXPECT_EQ(pixel(blankSpot(selected)), FlatMenuStyle::selectionColor(palette));
    EXPECT_EQ(pixel(QPoint(selected.left() + 4, selected.top() + 2)),
              FlatMenuStyle::selectionColor(palette));
    // The outermost corner is expected in the highlight colour itself, not in the fill colour
    // checked just above.
    EXPECT_EQ(pixel(selected.topLeft()), palette.color(QPalette::Highlight));
}

TEST_F(FlatMenuStyleTest, DrawsACheckMarkInTheIconColumn) {
    const QRect row = menu_->actionGeometry(checked_);
    const QColor gutter = FlatMenuStyle::gutterColor(menu_->palette());
    // Counts the points of the row's icon column that differ from the gutter colour. It steps in
    // logical pixels, so the count does not grow with the device pixel ratio.
    const auto marks = [&](const QImage& image) {
        const qreal dpr = image.devicePixelRatio();
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.left() + FlatMenuStyle::kIconColumnWidth; ++x)
                count += image.pixelColor((QPointF(x, y) * dpr).toPoint()) != gutter;
        return count;
    };
    EXPECT_GT(marks(shownImage()), 4);
    checked_->setChecked(false);
    // With the check removed nothing may differ, which shows that the points counted before
    // belonged to the mark.
    EXPECT_EQ(marks(shownImage()), 0);
}

}  // namespace
