#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/BookmarkHtmlReader.h"
#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/FirefoxBackupReader.h"
#include "exchange/TextDecoder.h"
#include "tests/exchange/ExchangeTesting.h"

using exchange::BookmarkHtmlReader;
using exchange::Charset;
using exchange::TextDecoder;
using exchange_testing::encoded;
using exchange_testing::linesOf;

// Files are decoded a piece at a time; these cases cut them into pieces of a
// few bytes, so that every character, every sequence that is not valid and
// every U+FEFF falls across a piece end somewhere, and compare with the whole.

namespace {

const std::string kBom8 = "\xEF\xBB\xBF";
const std::string kZwnbsp = "\xEF\xBB\xBF";  // U+FEFF inside the text
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kSmile = "\xF0\x9F\x98\x80";  // outside the BMP

// The same text as UTF-16 code units in either order.
std::string utf16(const std::string& utf8, bool little) {
    return encoded(little ? "UTF-16LE" : "UTF-16BE", utf8);
}

std::string unit16(char16_t u, bool little) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    return little ? std::string{lo, hi} : std::string{hi, lo};
}

const std::vector<std::size_t> kPieceSizes{1, 2, 3, 7};

// ---- the decoder ---------------------------------------------------------------

struct DecoderCase {
    const char* name;
    const char* charset;
    std::string bytes;
    // What the whole gives; empty where only the comparison with the whole
    // counts (the converter's own way with bytes it cannot read).
    std::string utf8;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

const std::string kMixed = "a中" + kSmile + kZwnbsp + kZwnbsp + "z€" + kSmile;

const DecoderCase kDecoderCases[] = {
    {"Utf8Valid", "UTF-8", kMixed, kMixed},
    // Each maximal part of a sequence that is not valid is one U+FFFD, and
    // the byte after it is kept.
    {"Utf8Invalid", "UTF-8",
     "a\xE4\xB8<b\xFF<c\xF0\x9F\x98\"d\xC0\xAF\xED\xA0\x80" + kSmile + "\x80\xE4",
     "a" + kFffd + "<b" + kFffd + "<c" + kFffd + "\"d" + kFffd + kFffd + kFffd + kFffd + kFffd +
         kSmile + kFffd + kFffd},
    {"Utf16LittleEndian", "UTF-16LE", utf16(kMixed, true), kMixed},
    {"Utf16BigEndian", "UTF-16BE", utf16(kMixed, false), kMixed},
    {"Utf16LoneHalvesOfPairs", "UTF-16LE",
     unit16(0xD83D, true) + unit16('a', true) + unit16(0xDE00, true) + unit16('b', true) +
         unit16(0xD83D, true),
     kFffd + "a" + kFffd + "b" + kFffd},
    {"Utf16OddLength", "UTF-16BE", utf16("ab", false) + std::string(1, '\0'), "ab" + kFffd},
    {"Gb18030", "GB18030", encoded("GB18030", kMixed), kMixed},
    {"Gb18030Invalid", "GB18030",
     "a\x84\x31<b\x81 c\x81\x30\x81 d\x84\x31\xA4\x39\x84\x31\xFE\x39"
     "e\xFF\x80\x81\x30\x81",
     ""},
    {"Windows1252", "windows-1252", "caf\xE9 \x93q\x94", "café “q”"},
};

class PiecesOfText : public ::testing::TestWithParam<std::tuple<DecoderCase, std::size_t>> {};

TEST_P(PiecesOfText, DecodeAsTheWholeDoes) {
    const auto& [c, pieceSize] = GetParam();
    const Charset charset = *Charset::fromName(c.charset);
    const std::string whole = TextDecoder::decodeAll(charset, c.bytes, 1 << 20);
    if (!c.utf8.empty()) {
        EXPECT_EQ(whole, c.utf8);
    }
    EXPECT_EQ(TextDecoder::decodeAll(charset, c.bytes, pieceSize), whole);
}

template <typename Case>
std::string pieceCaseName(const ::testing::TestParamInfo<std::tuple<Case, std::size_t>>& info) {
    return std::string(std::get<0>(info.param).name) + "_In" +
           std::to_string(std::get<1>(info.param)) + "BytePieces";
}

INSTANTIATE_TEST_SUITE_P(Cases, PiecesOfText,
                         ::testing::Combine(::testing::ValuesIn(kDecoderCases),
                                            ::testing::ValuesIn(kPieceSizes)),
                         pieceCaseName<DecoderCase>);

// ---- the bookmark file ---------------------------------------------------------

struct FileCase {
    const char* name;
    std::string bytes;
    // What the whole file gives; empty where only the comparison with the
    // whole counts (a charset converter's own way with bytes it cannot read).
    std::vector<std::string> links;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const std::string kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";

std::string htmlBody() {
    return "<DL><DT><H3>中文" + kSmile + "</H3><DL><DT><A HREF=\"http://a/\">" + kZwnbsp + kZwnbsp +
           "a" + kSmile + "</A><DD>" + kSmile + kZwnbsp + "备注" +
           "<DT><A HREF=\"http://b/\">b</A></DL></DL>";
}

const std::vector<std::string> kHtmlLinks{"中文" + kSmile + " | " + kZwnbsp + kZwnbsp + "a" +
                                              kSmile + " | http://a/ | " + kSmile + kZwnbsp +
                                              "备注",
                                          "中文" + kSmile + " | b | http://b/ | "};

const FileCase kFileCases[] = {
    {"Utf8WithoutDeclaration", kDoctype + htmlBody(), kHtmlLinks},
    {"Utf8WithByteOrderMark", kBom8 + kDoctype + htmlBody(), kHtmlLinks},
    // Declared UTF-8 that is not: the '<' after a cut sequence must stay.
    {"Utf8DeclaredWithInvalidBytes",
     kDoctype + "<meta charset=utf-8><DL><DT><A HREF=\"http://a/\">a\xE4\xB8</A>" +
         "<DT><A HREF=\"http://b/\">b\xFF\xF0\x9F\x98</A><DT><A HREF=\"http://c/\">c</A></DL>",
     {" | a" + kFffd + " | http://a/ | ", " | b" + kFffd + kFffd + " | http://b/ | ",
      " | c | http://c/ | "}},
    // Other names of UTF-8 and GB18030 decode as those names do.
    {"Utf8DeclaredByAnotherName",
     kDoctype + "<meta charset=utf_8><DL><DT><A HREF=\"http://a/\">a\xE4\xB8</A>" +
         "<DT><A HREF=\"http://b/\">b</A></DL>",
     {" | a" + kFffd + " | http://a/ | ", " | b | http://b/ | "}},
    {"Gb18030DeclaredByAnotherName",
     encoded("GB18030", kDoctype + "<meta charset=windows-54936><DL><DT><A HREF=\"http://a/\">a") +
         "\x81</A><DT><A HREF=\"http://b/\">\x84\x31</A></DL>",
     {}},
    // A NUL ends no name early: the declaration names nothing, and bytes that
    // are not UTF-8 make the file GB18030.
    {"DeclarationWithANul",
     kDoctype + "<meta charset=utf-8" + std::string(1, '\0') +
         "><DL><DT><A HREF=\"http://a/\">a\xE4\xB8</A></DL>",
     {" | a涓 | http://a/ | "}},
    {"Utf16LittleEndianWithByteOrderMark", "\xFF\xFE" + utf16(kDoctype + htmlBody(), true),
     kHtmlLinks},
    {"Utf16BigEndianWithByteOrderMark", "\xFE\xFF" + utf16(kDoctype + htmlBody(), false),
     kHtmlLinks},
    {"GbkDeclared",
     encoded("GB18030", kDoctype + "<meta charset=\"gbk\">" + htmlBody()) + "\x81<!---->",
     kHtmlLinks},
    {"Gb18030WithoutDeclaration", encoded("GB18030", kDoctype + htmlBody()), kHtmlLinks},
    {"Gb18030WithInvalidBytes",
     encoded("GB18030", kDoctype + "<meta charset=gb18030><DL><DT><A HREF=\"http://a/\">a") +
         "\x81</A><DT><A HREF=\"http://b/\">\x84\x31</A></DL>",
     {}},
    {"Latin1Declared",
     kDoctype + "<meta charset=iso-8859-1><DL><DT><A HREF=\"http://a/\">caf\xE9</A></DL>",
     {" | café | http://a/ | "}},
};

class PiecesOfBookmarkFiles : public ::testing::TestWithParam<std::tuple<FileCase, std::size_t>> {};

TEST_P(PiecesOfBookmarkFiles, ReadAsTheWholeFileIs) {
    const auto& [c, pieceSize] = GetParam();
    const auto whole = linesOf(BookmarkHtmlReader().readBytes(c.bytes, "t.html"));
    if (!c.links.empty()) {
        EXPECT_EQ(whole, c.links);
    }
    EXPECT_EQ(linesOf(BookmarkHtmlReader({}, pieceSize).readBytes(c.bytes, "t.html")), whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, PiecesOfBookmarkFiles,
                         ::testing::Combine(::testing::ValuesIn(kFileCases),
                                            ::testing::ValuesIn(kPieceSizes)),
                         pieceCaseName<FileCase>);

// ---- the JSON files --------------------------------------------------------------

// Names with sequences that are not UTF-8 right before their closing quote,
// which the reader must still see.
const std::string kBadNames[] = {"a\xE4\xB8", "b\xFF\xF0\x9F\x98", kSmile + kZwnbsp + "c"};
const std::string kGoodNames[] = {"a" + kFffd, "b" + kFffd + kFffd, kSmile + kZwnbsp + "c"};

std::string chromiumJson() {
    std::string json = R"({"roots":{"bookmark_bar":{"children":[)";
    for (int i = 0; i < 3; ++i)
        json += std::string(i ? "," : "") + R"({"name":")" + kBadNames[i] +
                R"(","type":"url","url":"http://)" + std::to_string(i) + R"(/"})";
    return json + R"(],"name":"Bar","type":"folder"}}})";
}

std::string firefoxJson() {
    std::string json = R"({"type":"text/x-moz-place-container","root":"placesRoot","children":[)"
                       R"({"type":"text/x-moz-place-container","title":"Bar","children":[)";
    for (int i = 0; i < 3; ++i)
        json += std::string(i ? "," : "") + R"({"type":"text/x-moz-place","title":")" +
                kBadNames[i] + R"(","uri":"http://)" + std::to_string(i) + R"(/"})";
    return json + "]}]}";
}

std::vector<std::string> jsonLinks() {
    std::vector<std::string> links;
    for (int i = 0; i < 3; ++i)
        links.push_back("Bar | " + kGoodNames[i] + " | http://" + std::to_string(i) + "/ | ");
    return links;
}

struct JsonCase {
    const char* name;
    std::vector<std::string> (*read)(std::size_t pieceSize);
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> readChromium(const std::string& bytes, std::size_t pieceSize) {
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("Bookmarks")).toStdString();
    exchange_testing::writeFile(path, bytes);
    return linesOf(exchange::ChromiumBookmarksReader({}, pieceSize).readFile(path));
}

const JsonCase kJsonCases[] = {
    {"Chromium", [](std::size_t p) { return readChromium(chromiumJson(), p); }},
    {"ChromiumWithByteOrderMark",
     [](std::size_t p) { return readChromium(kBom8 + chromiumJson(), p); }},
    {"FirefoxJson",
     [](std::size_t p) {
         return linesOf(exchange::FirefoxBackupReader({}, p).readBytes(firefoxJson(), "b.json"));
     }},
    {"FirefoxJsonlz4",
     [](std::size_t p) {
         return linesOf(exchange::FirefoxBackupReader({}, p).readBytes(
             exchange_testing::mozLz4(firefoxJson()), "b.jsonlz4"));
     }},
};

class PiecesOfJsonFiles : public ::testing::TestWithParam<std::tuple<JsonCase, std::size_t>> {};

TEST_P(PiecesOfJsonFiles, ReadAsTheWholeFileIs) {
    const auto& [c, pieceSize] = GetParam();
    EXPECT_EQ(c.read(Charset::kPieceSize), jsonLinks());
    EXPECT_EQ(c.read(pieceSize), jsonLinks());
}

INSTANTIATE_TEST_SUITE_P(Cases, PiecesOfJsonFiles,
                         ::testing::Combine(::testing::ValuesIn(kJsonCases),
                                            ::testing::ValuesIn(kPieceSizes)),
                         pieceCaseName<JsonCase>);

}  // namespace
