/*
 * Checks what BookmarkHtmlReader makes of markup, in which character set it reads the bytes, how
 * it copes with input cut into pieces, and what it refuses. Tables of named cases compare the
 * links read with lines of folder path, name, address and notes. The charset cases encode one and
 * the same body in several ways and expect identical links, which keeps decoding apart from
 * parsing. The tests of large input build the text and the expected links side by side. The last
 * test follows the progress callback, whose return value decides whether reading goes on.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "exchange/BookmarkHtmlReader.h"
#include "exchange/Charset.h"
#include "exchange/ExchangeError.h"
#include "tests/exchange/ExchangeTesting.h"

using exchange::BookmarkHtmlReader;
using exchange_testing::encoded;
using exchange_testing::linesOf;

namespace {

// Declares UTF-8, so the cases that follow it do not depend on guessing the character set. It
// opens no list; each body brings its own.
const std::string kHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";

// ---- what browsers write, and what they tolerate ----------------------------------

struct ReaderCase {
    const char* name;
    std::string body;  // follows kHead
    // A link directly in the top list has an empty folder path, so its line begins with " | ".
    std::vector<std::string> links;
    // Zero unless stated, so a case in which the reader drops a link for want of an address has to
    // say so.
    int unreadable = 0;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Two million characters in an attribute that stands before HREF; the address after it must still
// be found. Defined above the table that uses it, as globals of one file are initialised in the
// order they are written.
const std::string kLongIcon = "data:image/png;base64," + std::string(2'000'000, 'A');

// References follow the rules of HTML: "&amp" works without its semicolon, so "&ampx" gives "&x",
// but in an address "&copy=3" stays as written because "=" follows. "&#150;" is read as a
// windows-1252 dash and "&#0;" becomes U+FFFD. Blanks are trimmed before references are decoded,
// so "&#32;x&#9;" keeps both of its blanks. In the expected text, "\xC2\xA0" and "café" are
// separate literals because "c" and "a" are hex digits and would be drawn into the escape.
const ReaderCase kReaderCases[] = {
    {"FirefoxExport",
     "<DL><p>\n"
     "    <DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">书签工具栏</H3>\n"
     "    <DL><p>\n"
     "        <DT><A HREF=\"https://kernel.org/\" ADD_DATE=\"2\">The Linux Kernel</A>\n"
     "        <DD>Releases and patches\n"
     "        <DT><H3>Linux</H3>\n"
     "        <DL><p>\n"
     "            <DT><A HREF=\"https://debian.org/\">Debian</A>\n"
     "        </DL><p>\n"
     "    </DL><p>\n"
     "    <DT><A HREF=\"https://top.example/\">Top</A>\n"
     "</DL>\n",
     {"书签工具栏 | The Linux Kernel | https://kernel.org/ | Releases and patches",
      "书签工具栏 / Linux | Debian | https://debian.org/ | ", " | Top | https://top.example/ | "}},
    {"TagsAndAttributesInAnyCase",
     "<dl><p><dt><h3>Mixed</h3><Dl><dT><a hReF=\"http://a/\" Add_Date=1>A</a></dL></dl>",
     {"Mixed | A | http://a/ | "}},
    {"AttributesInAnyOrderWithALongIcon",
     "<DL><DT><A ICON=\"" + kLongIcon + "\" ADD_DATE=\"3\" HREF=\"http://icon/\">Icon</A></DL>",
     {" | Icon | http://icon/ | "}},
    {"DoubleSingleAndNoQuotes",
     "<DL><DT><A HREF=\"http://d/\">D</A><DT><A HREF='http://s/'>S</A>"
     "<DT><A HREF=http://n/?a=1 ADD_DATE=4>N</A><DT><A HREF = \"http://q/?x>y\">Q</A></DL>",
     {" | D | http://d/ | ", " | S | http://s/ | ", " | N | http://n/?a=1 | ",
      " | Q | http://q/?x>y | "}},
    {"UnclosedDtDdAndP",
     "<DL><p><DT><A HREF=\"http://a/\">A</A><DD>about a<DT><A HREF=\"http://b/\">B</A>"
     "<DD>about b</DL><p>",
     {" | A | http://a/ | about a", " | B | http://b/ | about b"}},
    {"UnclosedLinkEndsAtTheNextItem",
     "<DL><DT><A HREF=\"http://a/\">A<DT><A HREF=\"http://b/\">B</A></DL>",
     {" | A | http://a/ | ", " | B | http://b/ | "}},
    {"SeparatorsAreSkipped",
     "<DL><DT><A HREF=\"http://a/\">A</A>\n<HR>\n<DT><A HREF=\"http://b/\">B</A><hr/></DL>",
     {" | A | http://a/ | ", " | B | http://b/ | "}},
    {"NamedReferences",
     "<DL><DT><A HREF=\"http://a/\">&lt;b&gt; &amp; &quot;q&quot; &#39;s&apos;&nbsp;caf&eacute; "
     "&copy;</A></DL>",
     {" | <b> & \"q\" 's'\xC2\xA0"
      "café © | http://a/ | "}},
    {"EveryNamedReferenceOfHtml",
     "<DL><DT><A HREF=\"http://a/?q=&hellip;&amp\">&hellip; &NotNestedGreaterGreater; &fjlig; "
     "&amp &ampx &CounterClockwiseContourIntegral; &nGt;</A><DD>&Afr;&amp</DL>",
     {" | … ⪢̸ fj & &x ∳ ≫⃒ | http://a/?q=…& | 𝔄&"}},
    {"NumericReferences",
     "<DL><DT><A HREF=\"http://a/\">&#20013;&#x6587;&#X56FD; &#x1F600; &#150; &#0;</A></DL>",
     {" | 中文国 😀 – \xEF\xBF\xBD | http://a/ | "}},
    {"UnknownReferencesStayAsWritten",
     "<DL><DT><A HREF=\"http://a/\">AT&T &bogus; & done &#;</A></DL>",
     {" | AT&T &bogus; & done &#; | http://a/ | "}},
    {"ReferencesInTheAddress",
     "<DL><DT><A HREF=\"http://a/?x=1&amp;y=2&copy=3&lt;\">A</A></DL>",
     {" | A | http://a/?x=1&y=2&copy=3< | "}},
    {"LinksWithoutAddressAreCounted",
     "<DL><DT><A>none</A><DT><A HREF=\"\">empty</A><DT><A HREF=\"  \">blank</A>"
     "<DT><A FEEDURL=\"http://feed/\">feed</A><DT><A HREF=\"http://ok/\">ok</A></DL>",
     {" | ok | http://ok/ | "},
     4},
    {"EmptyTextTakesTheAddress",
     "<DL><DT><A HREF=\"http://e/\"></A><DT><A HREF=\"http://b/\">  \n </A></DL>",
     {" | http://e/ | http://e/ | ", " | http://b/ | http://b/ | "}},
    {"NameIsTrimmedAndALineBreakReadsAsASpace",
     "<DL><DT><A HREF=\"http://a/\">\n   Two\n      lines\tand  tabs  </A></DL>",
     {" | Two lines\tand  tabs | http://a/ | "}},
    {"BlanksWrittenAsReferencesSurviveTheTrim",
     "<DL><DT><A HREF=\"http://a/\">&#32;x&#9;</A><DD>&#10;  note&#32;\n</DL>",
     {" |  x\t | http://a/ | \n  note "}},
    {"NotesKeepLineBreaksAndDecodeReferences",
     "<DL><DT><A HREF=\"http://a/\">A</A>\n<DD>line one\nline &lt;two&gt;&#13;\nthree<br>four\n"
     "    <DT><A HREF=\"http://b/\">B</A></DL>",
     {" | A | http://a/ | line one\nline <two>\r\nthree\nfour", " | B | http://b/ | "}},
    {"TagsAddALineToTheNotes",
     "<DL><DT><A HREF=\"http://a/\" TAGS=\"linux, kernel,,  docs \">A</A><DD>notes"
     "<DT><A HREF=\"http://b/\" tags=\"solo\">B</A><DT><A HREF=\"http://c/\" TAGS=\" , "
     "\">C</A></DL>",
     {" | A | http://a/ | notes\n标签: linux, kernel, docs", " | B | http://b/ | 标签: solo",
      " | C | http://c/ | "}},
    {"NestedFoldersAreNamedByTheirPath",
     "<DL><DT><H3>A</H3><DL><DT><H3>B</H3><DL><DT><H3>C</H3><DL>"
     "<DT><A HREF=\"http://c/\">c</A></DL></DL><DT><A HREF=\"http://a/\">a</A></DL></DL>",
     {"A / B / C | c | http://c/ | ", "A | a | http://a/ | "}},
    {"FolderDescriptionsAreLeftOut",
     "<DL><DT><H3>F</H3>\n<DD>about the folder\n<DL><p><DT><A HREF=\"http://a/\">a</A></DL></DL>",
     {"F | a | http://a/ | "}},
    {"HeadingWithoutListMakesNoFolder",
     "<DL><DT><H3>Empty</H3><DT><A HREF=\"http://a/\">a</A></DL>",
     {" | a | http://a/ | "}},
    {"CommentsScriptsAndStylesAreSkipped",
     "<!-- <DL><DT><A HREF=\"http://hidden/\">x</A></DL> --><script>if (a<b) x='<DL>';</script>"
     "<style>dl{}</style><DL><DT><A HREF=\"http://a/\">a<!-- note --></A></DL>",
     {" | a | http://a/ | "}},
    {"LoneLessThanIsText",
     "<DL><DT><A HREF=\"http://a/\">1 < 2 <3</A></DL>",
     {" | 1 < 2 <3 | http://a/ | "}},
    {"LinksBeforeTheFirstListAreNotBookmarks",
     "<A HREF=\"http://header/\">home</A><DL><DT><A HREF=\"http://a/\">a</A></DL>",
     {" | a | http://a/ | "}},
    {"OddAddressesAreKeptAsText",
     "<DL><DT><A HREF=\"javascript:alert(1)\">js</A><DT><A HREF=\"file:///C:/x.txt\">f</A>"
     "<DT><A HREF=\" http://spaced/ \">s</A></DL>",
     {" | js | javascript:alert(1) | ", " | f | file:///C:/x.txt | ",
      " | s |  http://spaced/  | "}},
};

class HtmlReader : public ::testing::TestWithParam<ReaderCase> {};

// The cases also settle what makes a folder: a heading counts only if a list follows it, and a
// description between the two is dropped. In a name, a line break with the blanks around it
// becomes one space, while tabs and double blanks within a line stay. In notes, line breaks are
// kept and <br> adds one. Tags are appended to the notes on a line of their own, and a TAGS
// attribute of only commas and blanks adds nothing.
TEST_P(HtmlReader, ReadsTheLinksAsABrowserWould) {
    const ReaderCase& c = GetParam();
    const exchange::BookmarkList list = BookmarkHtmlReader().readBytes(kHead + c.body, "t.html");
    EXPECT_EQ(linesOf(list), c.links);
    EXPECT_EQ(list.unreadable(), c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlReader, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no doctype to go by, a list that holds a link is enough. A list without any link is
// refused, as DefinitionListWithoutLinks shows further down.
TEST(HtmlReaderWithoutDoctype, ReadsAListOfLinks) {
    const exchange::BookmarkList list = BookmarkHtmlReader().readBytes(
        "<html><dl><dt><a href=\"http://a/\">a</a></dl></html>", "t");
    EXPECT_EQ(linesOf(list), std::vector<std::string>{" | a | http://a/ | "});
}

// ---- character sets ---------------------------------------------------------------

const std::string kChineseBody =
    "<DL><DT><H3>中文收藏</H3><DL><DT><A HREF=\"http://例子.cn/\">新闻 网站</A><DD>备注€</DL></DL>";
// Chinese text stands in the folder, the name, the address and the notes, so a wrong charset shows
// in each part of the line.
const std::vector<std::string> kChineseLinks{"中文收藏 | 新闻 网站 | http://例子.cn/ | 备注€"};

struct CharsetCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

// Names no character set, so a case that adds neither a meta tag nor a byte order mark leaves the
// reader to find out from the bytes.
std::string doctype() { return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"; }

// The GBK and GB2312 cases are encoded as GB18030, which extends both and is also what the reader
// uses for a declared "gbk". The byte order marks are put in front of the encoded text by hand and
// must not turn up in the result.
const CharsetCase kCharsetCases[] = {
    {"Utf8WithoutMeta", doctype() + kChineseBody},
    {"Utf8WithByteOrderMark", "\xEF\xBB\xBF" + doctype() + kChineseBody},
    {"Utf16LittleEndianWithByteOrderMark",
     "\xFF\xFE" + encoded("UTF-16LE", doctype() + kChineseBody)},
    {"Utf16BigEndianWithByteOrderMark", "\xFE\xFF" + encoded("UTF-16BE", doctype() + kChineseBody)},
    {"GbkByMetaHttpEquiv",
     encoded("GB18030",
             doctype() + "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">" +
                 kChineseBody)},
    {"Gb2312ByMetaCharset",
     encoded("GB18030", doctype() + "<meta charset=\"gb2312\">" + kChineseBody)},
    {"Gb18030WithoutMeta", encoded("GB18030", doctype() + kChineseBody)},
};

class HtmlCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(HtmlCharset, GivesTheSameText) {
    // Every case is held against the one list, whatever bytes it started from.
    EXPECT_EQ(linesOf(BookmarkHtmlReader().readBytes(GetParam().bytes, "t.html")), kChineseLinks);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlCharsetByMeta, ReadsLatin1AsBrowsersDo) {
    // Browsers read a declared ISO-8859-1 as windows-1252. The bytes 0x93 and 0x94 tell the two
    // apart: curly quotes in windows-1252, control codes in ISO-8859-1.
    const std::string bytes =
        doctype() +
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
        "charset=ISO-8859-1\"><DL><DT><A HREF=\"http://a/\">caf\xE9 \x93q\x94</A></DL>";
    EXPECT_EQ(linesOf(BookmarkHtmlReader().readBytes(bytes, "t.html")),
              std::vector<std::string>{" | café “q” | http://a/ | "});
}

TEST(HtmlCharsetByMeta, DeclaredUtf8KeepsInvalidBytesOutOfTheText) {
    // The byte 0xFF never occurs in UTF-8. It must become U+FFFD, written EF BF BD, and must not
    // make the reader drop the declared charset for a guess.
    const std::string bytes =
        doctype() + "<meta charset=utf-8><DL><DT><A HREF=\"http://a/\">a\xFFz</A></DL>";
    EXPECT_EQ(linesOf(BookmarkHtmlReader().readBytes(bytes, "t.html")),
              std::vector<std::string>{" | a\xEF\xBF\xBDz | http://a/ | "});
}

// The name a declaration gives, and the charset the file is read in (empty:
// the declaration is ignored and the charset guessed from the bytes).
struct CharsetName {
    std::string declared;
    std::string charset;
};

// PrintToString adds quotes and escapes, so the empty name and the one with a zero byte can be
// told apart in a failure.
void PrintTo(const CharsetName& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.declared);
}

// Names are widened to the larger set that contains them: "gbk" to GB18030, "latin-1" to
// windows-1252. "utf-16" without a byte order means little endian. The length 6 keeps the zero
// byte in "utf-8\0", which must not pass for "utf-8". "utf_8" is accepted but "utf 8" is not.
const CharsetName kCharsetNames[] = {
    {"UTF-8", "UTF-8"},
    {"utf_8", "UTF-8"},
    {"cp1208", "UTF-8"},
    {"utf-16", "UTF-16LE"},
    {"UTF16BE", "UTF-16BE"},
    {"gbk", "GB18030"},
    {"windows-54936", "GB18030"},
    {"latin-1", "windows-1252"},
    {"big5", "Big5"},
    {"utf-32", ""},
    {"locale", ""},
    {"no-such-charset", ""},
    {"", ""},
    {std::string("utf-8\0", 6), ""},
    {"utf 8", ""},
};

class HtmlCharsetNames : public ::testing::TestWithParam<CharsetName> {};

TEST_P(HtmlCharsetNames, NameTheCharsetTheFileIsReadIn) {
    const std::optional<exchange::Charset> charset =
        exchange::Charset::fromName(GetParam().declared);
    // An ignored name gives no value, which is turned into the empty string the table uses for it.
    EXPECT_EQ(charset ? charset->name() : std::string(), GetParam().charset);
}

// Without a naming function the cases are numbered. The declared names could not serve, as they
// hold hyphens and blanks and one is empty.
INSTANTIATE_TEST_SUITE_P(Names, HtmlCharsetNames, ::testing::ValuesIn(kCharsetNames));

// ---- large files, read a piece at a time -----------------------------------------

// A file of many megabytes, so that the pieces it is read in end inside
// tags, comments, references and characters; its Chinese text comes only
// after the first pieces, so that a file without a declared charset shows
// only late that it is not UTF-8.
struct LargeFile {
    std::string utf8;
    // Filled in the same loop as the text, in the order the links are written.
    std::vector<std::string> links;
};

LargeFile largeFile() {
    LargeFile f;
    f.utf8 = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Big</H3>\n<DL><p>\n";
    // Runs until the text has reached 9,000,000 bytes, so the number of links follows from the
    // lengths of the entries.
    for (int i = 0; f.utf8.size() < 9'000'000; ++i) {
        const std::string n = std::to_string(i);
        // Text turns Chinese once 5,000,000 bytes have been written.
        const bool late = f.utf8.size() > 5'000'000;
        const std::string name = late ? "网站 " + n + " 中文" : "site " + n;
        // The fillers repeat after 97, 13 and 211 entries. These are different primes, so the
        // entries keep changing in length and the pieces end at ever different places in the
        // markup.
        const std::string notes =
            std::string(static_cast<std::size_t>(i % 97), 'x') + (late ? "备注 <" : "note <");
        f.utf8 += "<!-- " + std::string(static_cast<std::size_t>(i % 13), '-') + " -->";
        // The notes end in "<", which cannot be written plainly. The last character is cut off and
        // put back as "&lt;", so "note <" is written as "note &lt;" and must be read back as "note
        // <".
        f.utf8 += "<DT><A HREF=\"http://s" + n + ".example/?a=1&amp;b=" + n +
                  "\" ICON=\"data:" + std::string(static_cast<std::size_t>(i % 211), 'I') + "\">" +
                  name + "</A>\n<DD>" + std::string(notes, 0, notes.size() - 1) + "&lt;\n";
        f.links.push_back("Big | " + name + " | http://s" + n + ".example/?a=1&b=" + n + " | " +
                          notes);
        // Happens once. The five million characters also lift the size above 5,000,000, so Chinese
        // text begins with entry 1001.
        if (i == 1000) {
            // An icon larger than a piece.
            f.utf8 += "<DT><A HREF=\"http://icon/\" ICON=\"data:" + std::string(5'000'000, 'J') +
                      "\">icon</A>\n";
            f.links.push_back("Big | icon | http://icon/ | ");
        }
    }
    f.utf8 += "</DL><p>\n</DL><p>\n";
    return f;
}

struct LargeCase {
    const char* name;
    // A plain function pointer; the lambdas in the list of cases convert to it because they
    // capture nothing.
    std::string (*bytes)(const std::string& utf8);
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class LargeHtml : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeHtml, ReadsTheSameLinksFromAFileAsFromMemory) {
    // Built on first use and shared by the cases, as making many megabytes anew for each would be
    // slow.
    static const LargeFile f = largeFile();
    const std::string bytes = GetParam().bytes(f.utf8);
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("big.html")).toStdString();
    exchange_testing::writeFile(path, bytes);

    const exchange::BookmarkList fromFile = BookmarkHtmlReader().readFile(path);
    EXPECT_EQ(fromFile.bookmarks().size(), f.links.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both lists, thousands of lines,
    // when they differ.
    EXPECT_TRUE(linesOf(fromFile) == f.links) << "the links read differ from those written";
    // The same bytes from memory must give the same links, so a fault in reading the file can be
    // told from one in parsing.
    EXPECT_TRUE(linesOf(BookmarkHtmlReader().readBytes(bytes, path)) == f.links);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeHtml,
    ::testing::Values(
        LargeCase{"Utf8", [](const std::string& t) { return t; }},
        LargeCase{"Gb18030WithoutMeta", [](const std::string& t) { return encoded("GB18030", t); }},
        LargeCase{"Utf16WithByteOrderMark",
                  [](const std::string& t) { return "\xFF\xFE" + encoded("UTF-16LE", t); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlReaderPieces, CharactersCutByTheEndOfAPieceStayWhole) {
    std::string run;
    // Makes 200 characters, 600 bytes in UTF-8 and 400 in GB18030, long enough to reach beyond the
    // end of the piece from 100 bytes before it.
    for (int i = 0; i < 100; ++i) run += "中文";
    for (const char* charset : {"UTF-8", "GB18030"}) {
        // The run starts 100, 99 or 98 bytes before the end of the first piece. With 3 bytes to a
        // character in UTF-8 that leaves 1, 0 or 2 bytes of a character before the cut; with 2
        // bytes in GB18030 the shift of 1 cuts a character in half.
        for (std::size_t shift = 0; shift < 3; ++shift) {
            SCOPED_TRACE(std::string(charset) + " shifted by " + std::to_string(shift));
            const std::string start = doctype() + "<DL><DT><A HREF=\"http://pad/\">";
            const std::string middle = "</A><DT><A HREF=\"http://zh/\">zh</A><DD>";
            // The Chinese text begins a little before the end of the first piece.
            const std::size_t pad =
                BookmarkHtmlReader::kPieceSize - 100 + shift - start.size() - middle.size();
            // Everything before the run is ASCII and takes one byte a character in both charsets,
            // so the padding worked out on the UTF-8 text also fits the encoded bytes.
            const std::string utf8 = start + std::string(pad, 'p') + middle + run + "\n</DL>";
            EXPECT_EQ(linesOf(BookmarkHtmlReader().readBytes(encoded(charset, utf8), "t.html")),
                      (std::vector<std::string>{" | " + std::string(pad, 'p') + " | http://pad/ | ",
                                                " | zh | http://zh/ | " + run}));
        }
    }
}

// ---- files that are not bookmark files, or not whole ones -------------------------

struct BadHtmlCase {
    const char* name;
    std::string bytes;
    // Just a part of the expected message; the file's name is checked separately.
    const char* message;
};

void PrintTo(const BadHtmlCase& c, std::ostream* os) { *os << c.name; }

// The first four hold no list of links and are refused as not being a bookmark file. The other
// three begin as one and break off, so they must be called incomplete instead. The binary case
// states its length, 20, because the literal contains zero bytes and would otherwise end at the
// first.
const BadHtmlCase kBadHtmlCases[] = {
    {"PlainText", "just some notes\nand more\n", "不是书签文件"},
    {"AnotherHtmlPage", "<html><body><p>Hi <a href=\"http://x/\">x</a></p></body></html>",
     "不是书签文件"},
    {"DefinitionListWithoutLinks", "<html><dl><dt>term<dd>meaning</dl></html>", "不是书签文件"},
    {"BinaryBytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<dl>", 20), "不是书签文件"},
    {"TopListNeverClosed", kHead + "<DL><p><DT><A HREF=\"http://a/\">a</A>\n", "不完整"},
    {"CutInsideATag", kHead + "<DL><p><DT><A HREF=\"http://a/\">a</A><DT><A HREF=\"http://b",
     "不完整"},
    {"CutInsideAComment", kHead + "<DL><p><!-- a comment", "不完整"},
};

class BadHtml : public ::testing::TestWithParam<BadHtmlCase> {};

TEST_P(BadHtml, IsRefusedWithAMessageNamingTheFile) {
    try {
        BookmarkHtmlReader().readBytes(GetParam().bytes, "/somewhere/b.html");
        // Fails the test when nothing is thrown; the checks in the handler would then never run.
        FAIL() << "read without complaint";
    } catch (const exchange::ExchangeError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("/somewhere/b.html"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadHtml, ::testing::ValuesIn(kBadHtmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlReaderProgress, ReportsUpToTheTotalAndStopsWhenAsked) {
    std::string body = "<DL>";
    // Fifty thousand links, so that the reader has reason to report more than once.
    for (int i = 0; i < 50'000; ++i)
        body += "<DT><A HREF=\"http://site" + std::to_string(i) + ".example/\">site</A>\n";
    body += "</DL>";
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    const exchange::BookmarkList list =
        BookmarkHtmlReader([&](std::int64_t done, std::int64_t total) {
            calls.emplace_back(done, total);
            return true;
        }).readBytes(kHead + body, "t.html");
    EXPECT_EQ(list.bookmarks().size(), 50'000u);
    // An ASSERT, as calls.back() below needs a list that is not empty, and the loop needs two
    // entries to compare anything.
    ASSERT_GE(calls.size(), 2u);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].first, calls[i].first);
    // The last report must say that all is done, so a progress bar ends full.
    EXPECT_EQ(calls.back().first, calls.back().second);

    int asked = 0;
    // The first call returns true, as 1 < 2, and the second false, as 2 < 2. The refusal must come
    // out as store::Cancelled and not as an ExchangeError about the file.
    EXPECT_THROW(BookmarkHtmlReader([&](std::int64_t, std::int64_t) {
                     return ++asked < 2;
                 }).readBytes(kHead + body, "t.html"),
                 store::Cancelled);
    // No third call: the reader stops at the first refusal and does not ask again.
    EXPECT_EQ(asked, 2);
}

}  // namespace
