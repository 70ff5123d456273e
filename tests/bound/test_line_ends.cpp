#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "bound/DBMemo.h"
#include "bound/DataSource.h"
#include "bound/LineEnds.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/TempDataFile.h"

namespace {

// A stored text, an edit of what is shown, and the text to store.
struct EditCase {
    const char* name;
    const char* stored;
    const char* shownAfter;
    const char* expected;
};

class LineEnds : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEnds, ChangeOnlyWhatTheUserChanged) {
    const EditCase& c = GetParam();
    const QString stored = QString::fromUtf8(c.stored);
    EXPECT_EQ(bound::storedText(stored, bound::shownText(stored), QString::fromUtf8(c.shownAfter)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LineEnds,
    ::testing::Values(
        EditCase{"CrLfCharacterAtTheEnd", "a\r\nb\r\nc", "a\nb\nc!", "a\r\nb\r\nc!"},
        EditCase{"CrLfCharacterAtTheStart", "a\r\nb", "!a\nb", "!a\r\nb"},
        EditCase{"CrLfNewLineTyped", "a\r\nb", "a\nx\nb", "a\r\nx\r\nb"},
        EditCase{"CrLfLineJoined", "a\r\nb\r\nc", "ab\nc", "ab\r\nc"},
        EditCase{"CrLfLastLineEndRemoved", "a\r\n", "a", "a"},
        EditCase{"LoneCrCharacterInTheMiddle", "one\rtwo\rthree", "one\ntw0o\nthree",
                 "one\rtw0o\rthree"},
        EditCase{"LoneCrNewLineTyped", "a\rb", "a\n\nb", "a\r\rb"},
        EditCase{"LfStaysLf", "a\nb", "a\nb\nc", "a\nb\nc"},
        EditCase{"NoLineEndTypesLf", "ab", "a\nb", "a\nb"},
        EditCase{"MixedKeepsTheUntouchedOnes", "a\r\nb\nc\rd", "a\nb\nc\nd!", "a\r\nb\nc\rd!"},
        EditCase{"MixedTypedTakesTheFirst", "a\r\nb\nc", "a\nb\nX\nc", "a\r\nb\nX\r\nc"},
        EditCase{"ChineseAroundCrLf", "中文\r\n网址", "中文!\n网址", "中文!\r\n网址"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEndsShown, EveryLineEndShowsAsLf) {
    EXPECT_EQ(bound::shownText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
}

// Notes written by a Windows program, edited in the notes memo.
TEST(MemoLineEnds, TypingOneCharacterKeepsTheStoredLineEnds) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    c.execute("INSERT INTO 网站收藏 (网站, 内容) VALUES ('a', ?)",
              {store::Value("one\r\ntwo\r\n")});
    store::Table sites{c, "ADOTable_sites", "网站收藏"};
    sites.open();
    bound::DataSource source(&sites);
    bound::DBMemo memo;
    memo.bind(&source, QStringLiteral("内容"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("one\ntwo\n"));

    memo.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&memo, "x");
    sites.post();
    EXPECT_EQ(c.scalar("SELECT 内容 FROM 网站收藏").asText(), "xone\r\ntwo\r\n");
}

}  // namespace
