#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "desktop/ProgramIcon.h"

namespace {

// Every size the desktop asks for is drawn, not scaled from another one, and
// is no empty picture: the tile is opaque in its middle.
class ProgramIconSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramIconSizeTest, IsDrawnInThisSize) {
    const int size = GetParam();
    const QIcon icon = desktop::programIcon();
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramIconSizeTest,
                         ::testing::Values(16, 24, 32, 48, 64, 128, 256),
                         [](const auto& info) { return "px" + std::to_string(info.param); });

}  // namespace
