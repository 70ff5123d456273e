#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/FileNames.h"

namespace {

struct NameCase {
    const char* name;
    const char* safe;
};

const NameCase kCases[] = {
    {"新浪网", "新浪网"},
    {"a b.c", "a b.c"},
    {"../x", ".._x"},
    {"..\\..\\x", ".._.._x"},
    {"a/b", "a_b"},
    {"/etc/passwd", "_etc_passwd"},
    {"C:\\Windows", "C__Windows"},
    {"..", "_"},
    {".", "_"},
    {"...", "_"},
    {"", "_"},
    {"  ", "_"},
    {"名字?", "名字_"},
    {"a*b?c\"d<e>f|g:h", "a_b_c_d_e_f_g_h"},
    {"tab\there\nnew\x7f", "tab_here_new_"},
    {"trailing. . ", "trailing"},
    {" leading", " leading"},
    {".hidden", ".hidden"},
    {"CON", "_CON"},
    {"con.txt", "_con.txt"},
    {"Lpt9", "_Lpt9"},
    {"CONSOLE", "CONSOLE"},
    {"COM10", "COM10"},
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
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{safe + QStringLiteral(".url")});
}

INSTANTIATE_TEST_SUITE_P(AwkwardNames, SafeFileNameTest, ::testing::ValuesIn(kCases));

TEST(SafeFileName, IsStableWhenAppliedTwice) {
    for (const NameCase& c : kCases) {
        const QString once = platform::safeFileNameComponent(QString::fromUtf8(c.name));
        EXPECT_EQ(platform::safeFileNameComponent(once), once) << c.name;
    }
}

}  // namespace
