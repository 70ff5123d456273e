/*
 * Runs a table of shortcut files through the reader and the writer and checks that both settle on
 * the same URL line. Each case parses the original bytes, saves them in a temporary folder, has
 * the address replaced by "new" and compares the whole file, so line ends and unrelated lines
 * count too. The result is then parsed once more.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "platform/InternetShortcut.h"
#include "platform/InternetShortcutLines.h"

namespace {

// What the Favorites reader finds in a shortcut file, and what the writer
// makes of it: both go by InternetShortcutLines, so the address the writer
// sets is the one the reader then finds.
struct LinesCase {
    const char* name;
    // Empty means that the file is not created at all, so the writer starts from nothing.
    std::string file;
    // Empty both when no key is found and when the first key has no value.
    std::string address;
    // The file after writing the address "new".
    std::string written;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

// A replaced line is rewritten whole but keeps its own line end: "URL=old\r" becomes "URL=new\r".
// An added line ends in "\r\n" whatever the file uses, and goes before the blank lines that close
// the section, as OnlyTheFirstSectionCounts shows.
const LinesCase kCases[] = {
    {"AsWindowsWritesIt",
     "[DEFAULT]\r\nBASEURL=http://b/\r\n[InternetShortcut]\r\nURL=http://a/\r\nIDList=\r\n"
     "HotKey=0\r\n",
     "http://a/",
     "[DEFAULT]\r\nBASEURL=http://b/\r\n[InternetShortcut]\r\nURL=new\r\nIDList=\r\nHotKey=0\r\n"},
    {"NoFile", "", "", "[InternetShortcut]\r\nURL=new\r\n"},
    {"CarriageReturnAloneEndsALine", "[InternetShortcut]\rURL=old\rIconIndex=1", "old",
     "[InternetShortcut]\rURL=new\rIconIndex=1"},
    {"CarriageReturnAloneAtTheEndIsALineEnd", "[Other]\rx=1\r", "",
     "[Other]\rx=1\r[InternetShortcut]\r\nURL=new\r\n"},
    {"BlanksAroundTheKeyAndValue", "[InternetShortcut]\n\t url \t= \thttp://a/ \t\nx=1\n",
     "http://a/", "[InternetShortcut]\nURL=new\nx=1\n"},
    {"FormFeedAndVerticalTabAreBlanks", "\f[ InternetShortcut\v]\v\r\nURL=\vhttp://a/\f\r\n",
     "http://a/", "\f[ InternetShortcut\v]\v\r\nURL=new\r\n"},
    {"BlanksInsideTheKeyMakeAnotherKey", "[InternetShortcut]\r\nU RL=x\r\n", "",
     "[InternetShortcut]\r\nU RL=x\r\nURL=new\r\n"},
    {"OnlyTheFirstSectionCounts",
     "[InternetShortcut]\r\nIconIndex=1\r\n\r\n[InternetShortcut]\r\nURL=b\r\n", "",
     "[InternetShortcut]\r\nIconIndex=1\r\nURL=new\r\n\r\n[InternetShortcut]\r\nURL=b\r\n"},
    {"OnlyTheFirstKeyCounts", "[InternetShortcut]\r\nURL=\r\nurl=http://b/\r\n", "",
     "[InternetShortcut]\r\nURL=new\r\nurl=http://b/\r\n"},
    {"AHeaderWithoutItsBracketEndsTheSection", "[InternetShortcut]\r\n[Other\r\nURL=x\r\n", "",
     "[InternetShortcut]\r\nURL=new\r\n[Other\r\nURL=x\r\n"},
    {"TheKeyOfAnotherSectionIsNotIt", "[Other]\r\nURL=x\r\n[InternetShortcut]\r\n", "",
     "[Other]\r\nURL=x\r\n[InternetShortcut]\r\nURL=new\r\n"},
    {"ValueKeepsItsOwnEqualsSigns", "[InternetShortcut]\nURL=http://a/?q=1&r=2\n",
     "http://a/?q=1&r=2", "[InternetShortcut]\nURL=new\n"},
};

class ShortcutLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ShortcutLines, ReaderAndWriterFindTheSameKey) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(platform::InternetShortcutLines(c.file).address(), c.address);

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.url"));
    if (!c.file.empty()) {
        // This object's scope ends with the block, which closes and flushes the file before the
        // writer opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file.data(), static_cast<qint64>(c.file.size()));
    }
    platform::writeInternetShortcut(path, QStringLiteral("new"));
    QFile f(path);
    // Opened without QIODevice::Text, so "\r\n" is not turned into "\n" on Windows and the
    // comparison sees the real bytes.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string written = f.readAll().toStdString();
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(platform::InternetShortcutLines(written).address(), "new");
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
