/*
 * Generates a bookmark file in the Netscape HTML format as one string in memory, then writes it
 * out in a single step. Nested loops emit the folders, and addLinks() runs once per folder, right
 * after its heading and before any subfolders. The running counts of folders and links carry over
 * between those calls and decide how many links each folder gets.
 */
#include "bench/BookmarkFile.h"

#include <fstream>

#include "exchange/HtmlText.h"
#include "tools/SiteGenerator.h"

namespace bench {

namespace {

constexpr int kTopFolders = 40;
constexpr int kSubfolders = 4;
// 1000 / (40 * (1 + 4)) = 5 rounds, each top folder counting itself and its subfolders.
constexpr int kRepeats = kBookmarkFolders / (kTopFolders * (1 + kSubfolders));

}  // namespace

void writeBookmarkFile(const std::string& path, int links) {
    tools::SiteGenerator generator(7, 1);
    std::string out =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    const int folders = kRepeats * kTopFolders * (1 + kSubfolders);
    int written = 0;
    int folder = 0;
    // Links are spread evenly over the folders, in the order they come.
    const auto addLinks = [&](const std::string& indent) {
        ++folder;
        // The running total due after this folder, so rounding never loses links: 2500 links in
        // 1000 folders give totals 2, 5, 7 and finally 2500. With fewer links than folders some
        // stay empty. The product is 64-bit because 3,000,000 * 1000 would overflow an int.
        const int until = static_cast<int>(static_cast<long long>(links) * folder / folders);
        for (; written < until; ++written) {
            const tools::GeneratedSite s = generator.next();
            out += indent + "<DT><A HREF=\"";
            exchange::HtmlText::appendEscapedAttribute(out, s.address);
            out +=
                "\" ADD_DATE=\"1700000000\" "
                "ICON=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQ\">";
            exchange::HtmlText::appendEscapedText(out, s.name, false);
            out += "</A>\n" + indent + "<DD>";
            exchange::HtmlText::appendEscapedText(out, s.notes, true);
            out += "\n";
        }
    };
    for (int r = 0; r < kRepeats; ++r) {
        for (int t = 1; t <= kTopFolders; ++t) {
            out += "    <DT><H3>文件夹 " + std::to_string(t) + "</H3>\n    <DL><p>\n";
            addLinks("        ");
            for (int s = 1; s <= kSubfolders; ++s) {
                out += "        <DT><H3>子文件夹 " + std::to_string(s) + "</H3>\n        <DL><p>\n";
                addLinks("            ");
                out += "        </DL><p>\n";
            }
            out += "    </DL><p>\n";
        }
    }
    out += "</DL><p>\n";
    std::ofstream(path, std::ios::binary) << out;
}
}  // namespace bench
