/*
 * Checks the conversion of UTF-8 text to the bytes of the Chinese code page. A table covers
 * characters of one, two and four bytes, and separate tests cover input that is not valid UTF-8
 * and text of some length.
 */
#include <gtest/gtest.h>

#include <string>
#include <ostream>

#include "platform/Ansi.h"

namespace {

struct AnsiCase {
    const char* name;
    const char* utf8;
    std::string bytes;
};

void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

class AnsiBytesTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiBytesTest, GivesTheCodePageBytes) {
    EXPECT_EQ(platform::ansiBytes(GetParam().utf8), GetParam().bytes);
}

// Byte values from the GB2312 table (中, 文, 网址), GB18030's two-byte
// additions (€) and its four-byte range (U+1F600).
INSTANTIATE_TEST_SUITE_P(
    Texts, AnsiBytesTest,
    ::testing::Values(AnsiCase{"Empty", "", ""},
                      AnsiCase{"AsciiUnchanged", "password 123!~", "password 123!~"},
                      AnsiCase{"Zhong", "中", "\xD6\xD0"}, AnsiCase{"Wen", "文", "\xCE\xC4"},
                      AnsiCase{"ChineseBetweenLatin", "a中文b",
                               "a\xD6\xD0\xCE\xC4"
                               "b"},
                      AnsiCase{"Wangzhi", "网址", "\xCD\xF8\xD6\xB7"},
                      AnsiCase{"EuroTwoByteAddition", "€", "\xA2\xE3"},
                      AnsiCase{"EmojiFourBytes", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiBytes, InvalidUtf8BytesBecomeQuestionMarks) {
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(platform::ansiBytes("a\xFF"
                                  "b"),
              "a?b");
    // Each stray byte gives a question mark of its own.
    EXPECT_EQ(platform::ansiBytes("\x80\x80"), "??");
    // A character cut short at the end of the text.
    const std::string cut = platform::ansiBytes("中\xE6\x96");
    // E6 96 are the first two of the three bytes of 文. The whole character before them must
    // survive; how many question marks follow is left open.
    EXPECT_EQ(cut.substr(0, 2), "\xD6\xD0");
    EXPECT_NE(cut.find('?'), std::string::npos);
}

TEST(AnsiBytes, LongTextConvertsWhole) {
    std::string utf8, expected;
    // A thousand rounds turn 4000 bytes of UTF-8 into 3000, so a result cut at a fixed buffer size
    // would show.
    for (int i = 0; i < 1000; ++i) {
        utf8 += "中a";
        expected +=
            "\xD6\xD0"
            "a";
    }
    EXPECT_EQ(platform::ansiBytes(utf8), expected);
}

}  // namespace
