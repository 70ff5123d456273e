/*
 * Checks that editing a stored text through a bound control changes just the edited part, while
 * the line ends and bytes around it go back as they were. The table-driven suites call the
 * conversions directly: storedText() with a text before and after an edit, textOfBytes() and
 * bytesOfText() as a round trip. The memo tests take the whole path: insert a row, open the table,
 * bind a DBMemo, type, post() and read the column back with SQL.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <ostream>

#include "bound/DBMemo.h"
#include "bound/DataSource.h"
#include "bound/FieldText.h"
#include "bound/LineEnds.h"
#include "store/Connection.h"
#include "store/Table.h"
#include "tests/support/TempDataFile.h"

namespace {

// A stored text, an edit of what is shown, and the text to store.
struct EditCase {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    const char* stored;
    // The whole text after the edit, with line ends in their shown form.
    const char* shownAfter;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEnds, ChangeOnlyWhatTheUserChanged) {
    const EditCase& c = GetParam();
    const QString stored = QString::fromUtf8(c.stored);
    EXPECT_EQ(bound::storedText(stored, bound::shownText(stored), QString::fromUtf8(c.shownAfter)),
              QString::fromUtf8(c.expected));
}

// An untouched line end keeps its stored form; a typed one takes the form of the text's first, or
// LF if there is none. In MixedTypedTakesTheFirst "a\r\nb\nc" shows as "a\nb\nc"; "X\n" typed
// before the c must be stored as "X\r\n", while the LF after b stays.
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
        EditCase{"ChineseAroundCrLf", "中文\r\n网址", "中文!\n网址", "中文!\r\n网址"},
        EditCase{"ParagraphSeparatorKept", "a\u2029b", "a\nb!", "a\u2029b!"},
        EditCase{"LineSeparatorKept", "a\u2028b\r\nc", "a\u2028b\nc!", "a\u2028b\r\nc!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEndsShown, EveryLineEndShowsAsLf) {
    EXPECT_EQ(bound::shownText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
    // U+2029 shows as LF, but U+2028 stays itself.
    EXPECT_EQ(bound::shownText(QString::fromUtf8("a\u2029b\u2028c")),
              QString::fromUtf8("a\nb\u2028c"));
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
    // Sent as key events with no edit() beforehand, so the memo itself has to bring the change to
    // the table.
    QTest::keyClicks(&memo, "x");
    sites.post();
    EXPECT_EQ(c.scalar("SELECT 内容 FROM 网站收藏").asText(), "xone\r\ntwo\r\n");
}

// Stored bytes of notes that a bound control must give back unchanged.
struct StoredBytes {
    const char* name;
    std::string bytes;
};

void PrintTo(const StoredBytes& c, std::ostream* os) { *os << c.name; }

// The first four are valid UTF-8, the rest are not: in CutSequenceAtTheEnd, for instance, E4
// announces three bytes and two are there. The literal of InvalidBytes is split because c and d
// are hex digits and would be read as part of the \xFE escape.
const StoredBytes kStoredBytes[] = {
    {"LineSeparator", "one\u2028two"},
    {"ParagraphSeparator", "one\u2029two"},
    {"NoBreakSpace", "a\u00A0b"},
    {"OutsideTheBmp", "emoji \U0001F600 ok"},
    {"Gbk", "\xC4\xE3\xBA\xC3 GBK"},
    {"InvalidBytes",
     "ab\xFF\xFE"
     "cd"},
    {"CutSequenceAtTheEnd", "x\xE4\xB8"},
    {"Overlong", "\xC0\x80/\xE0\x80\xAF"},
    {"EncodedSurrogate", "\xED\xA0\x80 x"},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80 \xF5\x80"},
    {"MixedWithLineEnds", "\xB0\xA1\r\n\u2028\xFF\rz"},
};

class FieldText : public ::testing::TestWithParam<StoredBytes> {};

TEST_P(FieldText, BytesComeBackUnchanged) {
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(bound::bytesOfText(bound::textOfBytes(bytes)), bytes);
}

// Notes stored by another program, edited in the notes memo: typing one
// character leaves the rest as stored.
TEST_P(FieldText, TypingOneCharacterInTheMemoKeepsTheRestByteForByte) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    c.execute("INSERT INTO 网站收藏 (网站, 内容) VALUES ('a', ?)",
              {store::Value(GetParam().bytes)});
    store::Table sites{c, "ADOTable_sites", "网站收藏"};
    sites.open();
    bound::DataSource source(&sites);
    bound::DBMemo memo;
    memo.bind(&source, QStringLiteral("内容"));

    memo.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&memo, "x");
    sites.post();
    // MixedWithLineEnds needs both conversions at once: its CRLF and lone CR must return along
    // with the bytes that are not UTF-8.
    EXPECT_EQ(c.scalar("SELECT 内容 FROM 网站收藏").asText(), "x" + GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Notes, FieldText, ::testing::ValuesIn(kStoredBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// C4 needs a continuation byte and E3 is none, so FF, C4 and E3 each become one unit: with the "a"
// that makes four. A lone low surrogate cannot come from valid UTF-8, which keeps the marks
// distinct from real text.
TEST(FieldTextShown, ValidTextIsItselfAndEachForeignByteOneMark) {
    EXPECT_EQ(bound::textOfBytes("中文 \U0001F600"), QString::fromUtf8("中文 \U0001F600"));
    const QString shown = bound::textOfBytes("a\xFF\xC4\xE3");
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QLatin1Char('a'));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(shown[i].isLowSurrogate()) << i;
    // A lone surrogate outside the escapes is no byte of ours.
    EXPECT_NE(bound::bytesOfText(QString(QChar(char16_t(0xDC7F)))), "\x7F");
}

}  // namespace
