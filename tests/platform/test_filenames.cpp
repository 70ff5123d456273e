/*
 * Checks how a site's name is turned into a name for a single file. One table of awkward names
 * serves three tests: the exact result, a real file created under it in a temporary folder, and a
 * second pass that must change nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "platform/FileNames.h"

namespace {

struct NameCase {
    // Kept apart from the name because gtest allows only letters, digits and underscores in a
    // test's name.
    const char* caseName;  // in the test's name
    const char* name;
    const char* safe;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.caseName; }

const NameCase kCases[] = {
    {"ChineseKept", "新浪网", "新浪网"},
    {"SpaceAndDotKept", "a b.c", "a b.c"},
    {"ParentFolderPrefix", "../x", ".._x"},
    {"BackslashParentFolders", "..\\..\\x", ".._.._x"},
    {"Slash", "a/b", "a_b"},
    {"AbsolutePath", "/etc/passwd", "_etc_passwd"},
    {"DriveAndBackslash", "C:\\Windows", "C__Windows"},
    {"TwoDots", "..", "_"},
    {"OneDot", ".", "_"},
    {"ThreeDots", "...", "_"},
    {"Empty", "", "_"},
    {"OnlySpaces", "  ", "_"},
    {"ChineseWithQuestionMark", "名字?", "名字_"},
    {"WindowsReservedSigns", "a*b?c\"d<e>f|g:h", "a_b_c_d_e_f_g_h"},
    {"ControlCharacters", "tab\there\nnew\x7f", "tab_here_new_"},
    {"TrailingDotsAndSpaces", "trailing. . ", "trailing"},
    {"LeadingSpaceKept", " leading", " leading"},
    {"LeadingDotKept", ".hidden", ".hidden"},
    {"DeviceName", "CON", "_CON"},
    {"DeviceNameWithExtension", "con.txt", "_con.txt"},
    {"DeviceNameMixedCase", "Lpt9", "_Lpt9"},
    {"LongerThanADeviceNameKept", "CONSOLE", "CONSOLE"},
    {"ComBeyondNineKept", "COM10", "COM10"},
};

class SafeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileNameTest, GivesTheExpectedComponent) {
    const NameCase& c = GetParam();
    EXPECT_EQ(platform::safeFileNameComponent(QString::fromUtf8(c.name)).toStdString(),
              std::string(c.safe));
}

// Whatever the name, the file lands directly inside the folder.
TEST_P(SafeFileNameTest, NamesAnEntryInsideTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString safe = platform::safeFileNameComponent(QString::fromUtf8(GetParam().name));
    QFile file(dir.path() + u'/' + safe + QStringLiteral(".url"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.close();
    // Hidden files are listed too, since on Unix a name such as .hidden.url would otherwise be
    // missing from the entries.
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Exactly one entry under exactly this name: a separator left in the name would have put the
    // file elsewhere or kept it from opening.
    EXPECT_EQ(entries, QStringList{safe + QStringLiteral(".url")});
}

INSTANTIATE_TEST_SUITE_P(AwkwardNames, SafeFileNameTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.caseName); });

// A cleaned name has to pass unchanged: CON becomes _CON, which must not gain a second underscore.
TEST(SafeFileName, IsStableWhenAppliedTwice) {
    for (const NameCase& c : kCases) {
        const QString once = platform::safeFileNameComponent(QString::fromUtf8(c.name));
        EXPECT_EQ(platform::safeFileNameComponent(once), once) << c.name;
    }
}

}  // namespace
