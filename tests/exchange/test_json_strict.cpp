/*
 * Checks that JSON is held to its grammar even in parts whose content is not used. The first half
 * drives JsonCursor directly, stepping over whole texts that must either pass or fail at an exact
 * line and column. The second half embeds good or bad JSON in an unused field of otherwise
 * readable bookmark files and checks the number of bookmarks read or the wording of the error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/FirefoxBackupReader.h"
#include "exchange/JsonCursor.h"

using exchange::JsonCursor;

// The JSON readers step over what they do not need; what they step over must
// be JSON all the same, or the file is reported as damaged, saying where.

namespace {

struct JsonCase {
    const char* name;
    std::string text;
    // For text that is not JSON: where the cursor stops, counted from 1.
    std::size_t line = 0;
    std::size_t column = 0;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name << ": " << c.text; }

std::string caseName(const ::testing::TestParamInfo<JsonCase>& info) { return info.param.name; }

// Steps over one whole value, as a reader does with what it does not need.
void skipWhole(const std::string& text) {
    // Both calls are needed: skipValue covers one value, and finish rejects what follows it, as in
    // "{} {}", where the second brace at column 4 is the error.
    JsonCursor cursor(text);
    cursor.skipValue();
    cursor.finish();
}

const JsonCase kGoodJson[] = {
    {"Scalars", R"([0, -0, 1.5, -2e10, 3E+2, 4.0e-3, true, false, null, ""])"},
    {"Escapes", R"(["\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 \udc00"])"},
    {"NestedEmptyContainers", R"({"a":{},"b":[],"c":[[{}],{"d":[]}]})"},
    {"BlanksEverywhere", " \n{ \"a\" :\t[ 1 ,\r\n 2 ] , \"b\" : { } }\n "},
    {"ByteOrderMark", "\xEF\xBB\xBF{\"a\":1}"},
    {"StringsOfEveryKind", "[\"中文\", \"\xF0\x9F\x98\x80\", \"a]b}c,d:e\"]"},
};

class GoodJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(GoodJson, IsSteppedOver) { EXPECT_NO_THROW(skipWhole(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(Cases, GoodJson, ::testing::ValuesIn(kGoodJson), caseName);

// The position is that of the first character that cannot continue the text, not the start of the
// faulty value: in "[tru]" it is the bracket at column 5, and in "[01]" the 1 at column 3, because
// 0 is already a whole number. Columns count characters, not bytes: in the last case é takes two
// bytes but one column, so the brace is at 9, not 10.
const JsonCase kBadJson[] = {
    {"ValueWithoutKeyInObject", R"({"a":1, 2})", 1, 9},
    {"CutLiteral", "[tru]", 1, 5},
    {"MisspeltLiteral", "[nul1]", 1, 5},
    {"NumberWithTwoPoints", "[1.2.3]", 1, 5},
    {"KeyInsideArray", R"(["a":1])", 1, 5},
    {"KeyInsideNestedArray", "{\"x\":[1,\n  \"a\":1]}", 2, 6},
    {"TrailingCommaInArray", "[1,]", 1, 4},
    {"TrailingCommaInObject", R"({"a":1,})", 1, 8},
    {"LeadingComma", "[,1]", 1, 2},
    {"MissingComma", R"({"a":1 "b":2})", 1, 8},
    {"MissingColon", R"({"a" 1})", 1, 6},
    {"NumberKey", "{1:2}", 1, 2},
    {"LeadingZero", "[01]", 1, 3},
    {"PlusSign", "[+1]", 1, 2},
    {"PointWithoutDigits", "[1.]", 1, 4},
    {"ExponentWithoutDigits", "[1e]", 1, 4},
    {"SingleQuotes", "['a']", 1, 2},
    {"BadEscape", R"(["\x"])", 1, 4},
    {"ShortUnicodeEscape", R"(["\u12"])", 1, 7},
    {"ControlCharacterInString", "[\"a\tb\"]", 1, 4},
    {"MismatchedClose", R"({"a":[1}})", 1, 8},
    {"TextAfterTheValue", R"({"a":1} x)", 1, 9},
    {"SecondValue", "{} {}", 1, 4},
    {"ColumnsCountCharacters", "{\"中文\":1,\n \"é\":tru}", 2, 9},
};

class BadJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(BadJson, IsReportedWhereItGoesWrong) {
    try {
        skipWhole(GetParam().text);
        FAIL() << "stepped over text that is not JSON";
    } catch (const JsonCursor::Error& e) {
        EXPECT_EQ(e.line(), GetParam().line);
        EXPECT_EQ(e.column(), GetParam().column);
        // In each case a wrong character stops the cursor before the text runs out. Text that
        // merely ends too soon is a different error, which the readers report as incomplete.
        EXPECT_FALSE(e.atEnd());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadJson, ::testing::ValuesIn(kBadJson), caseName);

// ---- through the readers ---------------------------------------------------------

std::string chromiumWith(const std::string& extra) {
    return "{\"roots\":{\"bookmark_bar\":{\"children\":[{\"name\":\"a\",\"type\":\"url\","
           "\"url\":\"http://a/\"}],\n\"meta_info\":" +
           extra + ",\"name\":\"Bar\",\"type\":\"folder\"}}}";
}

std::string firefoxWith(const std::string& extra) {
    return "{\"type\":\"text/x-moz-place-container\",\"root\":\"placesRoot\",\n\"annos\":" + extra +
           ",\"children\":[{\"type\":\"text/x-moz-place\",\"title\":\"a\",\"uri\":\"http://a/\"}]}";
}

std::string readError(const std::function<void()>& read) {
    try {
        read();
    } catch (const exchange::ExchangeError& e) {
        return e.what();
    }
    // Contains none of the phrases the tests search for, so a read that wrongly succeeds fails
    // them and shows this text.
    return "read without complaint";
}

TEST(StrictReaders, ReadFilesWhoseUnusedPartsAreJson) {
    EXPECT_EQ(exchange::ChromiumBookmarksReader()
                  .readText(chromiumWith(R"({"a":[1,{"b":null}]})"), "/x/Bookmarks")
                  .bookmarks()
                  .size(),
              1u);
    EXPECT_EQ(exchange::FirefoxBackupReader()
                  .readBytes(firefoxWith(R"([{"name":"x","value":2}])"), "/x/b.json")
                  .bookmarks()
                  .size(),
              1u);
}

TEST(StrictReaders, ReportFilesWhoseUnusedPartsAreNotJsonWithWhere) {
    const std::string bad = R"({"a":1, 2})";
    for (const std::string& message :
         {readError([&] {
              exchange::ChromiumBookmarksReader().readText(chromiumWith(bad), "/x/Bookmarks");
          }),
          readError([&] {
              exchange::FirefoxBackupReader().readBytes(firefoxWith("[" + bad + "]"), "/x/b.json");
          })}) {
        EXPECT_NE(message.find("/x/"), std::string::npos) << message;
        EXPECT_NE(message.find("已损坏"), std::string::npos) << message;
        EXPECT_NE(message.find("第 2 行"), std::string::npos) << message;
        EXPECT_NE(message.find("不是有效的 JSON"), std::string::npos) << message;
    }
}

TEST(StrictReaders, ReportTextAfterTheBookmarks) {
    const std::string message = readError([] {
        exchange::ChromiumBookmarksReader().readText(chromiumWith("{}") + "\n}", "/x/Bookmarks");
    });
    EXPECT_NE(message.find("第 3 行第 1 列"), std::string::npos) << message;
}

TEST(StrictReaders, TellJsonOfAnotherKindFromText) {
    // Three outcomes are kept apart: "[1, 2]" is valid JSON of the wrong shape and is called not a
    // bookmark file, "tru" ends inside a literal and is called incomplete, and "[1.2.3]" breaks
    // the grammar and is called damaged.
    EXPECT_NE(readError([] {
                  exchange::ChromiumBookmarksReader().readText("[1, 2]", "/x/B");
              }).find("不是 Chromium 浏览器的书签文件"),
              std::string::npos);
    EXPECT_NE(readError([] {
                  exchange::ChromiumBookmarksReader().readText("tru", "/x/B");
              }).find("不完整"),
              std::string::npos);
    EXPECT_NE(readError([] {
                  exchange::FirefoxBackupReader().readBytes("[1.2.3]", "/x/b.json");
              }).find("已损坏"),
              std::string::npos);
}

}  // namespace
