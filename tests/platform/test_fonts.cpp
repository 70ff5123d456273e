/*
 * Checks that asking Qt for a Windows font face yields the substitute installed on this machine.
 * The substitutions go in once, before the first case, and each case then asks Qt which family it
 * really matched. A case whose substitute is not installed is skipped, so a run on a bare machine
 * may compare nothing.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <ostream>

#include "platform/Fonts.h"

namespace {

struct FaceCase {
    const char* name;
    const char* windowsFace;
    const char* installedFace;  // the first preference, where installed
};

void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class FontSubstitutionTest : public ::testing::TestWithParam<FaceCase> {
  protected:
    static void SetUpTestSuite() { platform::installFontSubstitutions(); }
};

TEST_P(FontSubstitutionTest, WindowsFaceResolvesToTheInstalledSubstitute) {
    const FaceCase& c = GetParam();
    const QString installed = QString::fromUtf8(c.installedFace);
    if (!QFontDatabase::families().contains(installed))
        GTEST_SKIP() << c.installedFace << " is not installed";
    const QString windowsFace = QString::fromUtf8(c.windowsFace);
    // Qt prefers an installed family to its substitute, so the comparison below says something
    // only while the Windows face is absent.
    ASSERT_FALSE(QFontDatabase::families().contains(windowsFace))
        << c.windowsFace << " is installed itself; nothing to substitute";
    // QFont::family() would just repeat the requested name; QFontInfo reports the matched one.
    EXPECT_EQ(QFontInfo(QFont(windowsFace)).family(), installed);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontSubstitutionTest,
                         ::testing::Values(FaceCase{"SongTi", "宋体", "AR PL UMing CN"},
                                           FaceCase{"SimSun", "SimSun", "AR PL UMing CN"},
                                           FaceCase{"MsSansSerif", "MS Sans Serif", "DejaVu Sans"},
                                           FaceCase{"Tahoma", "Tahoma", "DejaVu Sans"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
