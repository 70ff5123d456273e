/*
 * Hands the readers input that is extreme in length, nesting, number of folders or access rights,
 * and checks for the right links or for an ExchangeError. Small generators build the HTML as
 * strings, and outcome() turns links and errors alike into one string, so both can be compared the
 * same way. The long runs are parsed on a thread with little stack, where recursion for each item
 * would crash. The Favorites tests need real folders and rights on a POSIX system, and undo what
 * would hinder removing the folders afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exchange/BookmarkHtmlReader.h"
#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/FavoritesFolderReader.h"
#include "tests/exchange/ExchangeTesting.h"
#ifndef _WIN32
#include "tests/support/OrdinaryUser.h"
#endif

using exchange::BookmarkHtmlReader;
using exchange_testing::linesOf;
using exchange_testing::writeFile;

// Files made to break the readers: what they must do is read them or refuse
// them with a message naming the file, never crash or take memory without end.

namespace {

namespace fs = std::filesystem;

// Opens the top list without closing it. Whatever a test appends must end with a closing tag, or
// the reader calls the file incomplete.
const std::string kStart = "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL>";
// Closes the list opened by kStart. Finding this link shows that the reader got through everything
// before it.
const std::string kLastLink = "<DT><A HREF=\"http://last/\">last</A></DL>";

// What reading the bytes gives: the links, or the error's message.
std::string outcome(const std::string& bytes) {
    // Only ExchangeError becomes text. Another exception leaves this function and is not mistaken
    // for a proper refusal.
    try {
        const auto lines = linesOf(BookmarkHtmlReader().readBytes(bytes, "/x/hostile.html"));
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    } catch (const exchange::ExchangeError& e) {
        return e.what();
    }
}

// Runs the work on a thread with a stack as small as a worker thread may have.
std::string onSmallStack(const std::function<std::string()>& work) {
    std::string result;
    // Capturing result by reference works because wait() below returns only after the thread has
    // finished writing it. The work must not let an exception out, as that would end the whole
    // test process.
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    // Takes effect only if set before start(). Shared among 50,000 repeats, 256 KiB is about 5
    // bytes each, far less than one function call needs, so a reader that recursed once for each
    // repeat could not get through.
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
    return result;
}

// n must not be negative: the cast would turn it into a huge size for reserve().
std::string repeated(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct RunCase {
    const char* name;
    std::string markup;  // repeated 50,000 times between the list's start and its last link
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class LongRuns : public ::testing::TestWithParam<RunCase> {};

// Markup that gives no token of its own, many thousand times in a row.
TEST_P(LongRuns, AreSteppedOverWithoutExhaustingTheStack) {
    const std::string bytes = kStart + repeated(GetParam().markup, 50'000) + kLastLink;
    // The link lies directly in the top list, so its folder path is empty and the line starts with
    // a blank.
    EXPECT_EQ(onSmallStack([&] { return outcome(bytes); }), " | last | http://last/ | \n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LongRuns,
                         ::testing::Values(RunCase{"EndTagsThatAreComments", "</ 3>"},
                                           RunCase{"Comments", "<!---->"},
                                           RunCase{"ProcessingInstructions", "<?x?>"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without kLastLink the top list stays open. The long run before the end must not hide that.
TEST(LongRuns, CutShortStillSayTheFileIsIncomplete) {
    EXPECT_NE(outcome(kStart + repeated("</ 3>", 50'000)).find("不完整"), std::string::npos);
}

// ---- nesting and the number of folders ---------------------------------------------

std::string nestedFolders(int depth) {
    std::string out = kStart;
    // Each folder is named by its level, counted from 0, so the innermost of 99 is "98". The
    // single link at the bottom keeps the folders from being empty.
    for (int i = 0; i < depth; ++i) out += "<DT><H3>" + std::to_string(i) + "</H3><DL>";
    out += "<DT><A HREF=\"http://deep/\">deep</A>";
    for (int i = 0; i < depth; ++i) out += "</DL>";
    return out + "</DL>";
}

TEST(Nesting, FoldersAsDeepAsBrowsersMakeThemAreRead) {
    // 99 folders inside the top list make 100 lists open at once; the refusal tested next speaks
    // of more than 100 levels.
    const exchange::BookmarkList list = BookmarkHtmlReader().readBytes(nestedFolders(99), "n.html");
    ASSERT_EQ(list.bookmarks().size(), 1u);
    EXPECT_EQ(list.folderPath(list.bookmarks()[0].folder).size(), 99u);
    EXPECT_EQ(list.folderPath(list.bookmarks()[0].folder).back(), "98");
}

TEST(Nesting, ThousandsOfNestedFoldersAreRefusedNamingTheFile) {
    const std::string message = outcome(nestedFolders(20'000));
    EXPECT_NE(message.find("/x/hostile.html"), std::string::npos) << message;
    EXPECT_NE(message.find("嵌套超过 100 层"), std::string::npos) << message;
}

// Each folder gets a link of its own, because folders without links do not count towards the
// limit.
std::string foldersWithALinkEach(int folders) {
    std::string out = kStart;
    for (int i = 0; i < folders; ++i)
        out += "<DT><H3>f" + std::to_string(i) + "</H3><DL><DT><A HREF=\"http://" +
               std::to_string(i) + "/\">x</A></DL>";
    return out + "</DL>";
}

// The size is compared with a written 255 and not with the constant, so a changed limit shows up
// here.
TEST(FolderCount, AsManyFoldersWithLinksAsThereAreGroupIdsAreRead) {
    EXPECT_EQ(
        BookmarkHtmlReader()
            .readBytes(foldersWithALinkEach(exchange::BookmarkList::kMaxFoldersWithLinks), "f.html")
            .bookmarks()
            .size(),
        255u);
}

// The first count beyond the limit, 256 folders.
TEST(FolderCount, OneMoreIsRefusedWhileReading) {
    const std::string message =
        outcome(foldersWithALinkEach(exchange::BookmarkList::kMaxFoldersWithLinks + 1));
    EXPECT_NE(message.find("/x/hostile.html"), std::string::npos) << message;
    EXPECT_NE(message.find("多于 255 个"), std::string::npos) << message;
}

TEST(FolderCount, EmptyFoldersDoNotCount) {
    std::string bytes = kStart;
    // A thousand folders are far beyond 255, yet the file is read, since none of them holds a
    // link.
    for (int i = 0; i < 1000; ++i) bytes += "<DT><H3>e" + std::to_string(i) + "</H3><DL></DL>";
    bytes += kLastLink;
    EXPECT_EQ(outcome(bytes), " | last | http://last/ | \n");
}

TEST(FolderCount, AppliesToTheJsonReadersToo) {
    std::string json = R"({"roots":{"other":{"type":"folder","name":"O","children":[)";
    // 300 folders with a link each, above the limit of 255. The comma goes in front of each folder
    // but the first, as JSON allows none after the last.
    for (int i = 0; i < 300; ++i)
        json += std::string(i ? "," : "") + R"({"type":"folder","name":"f)" + std::to_string(i) +
                R"(","children":[{"type":"url","name":"x","url":"http://x/"}]})";
    json += "]}}}";
    try {
        exchange::ChromiumBookmarksReader().readText(json, "/x/Bookmarks");
        // Without this the test would pass if nothing were thrown.
        FAIL() << "read more folders than there can be groups";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("/x/Bookmarks"), std::string::npos) << e.what();
    }
}

// ---- Favorites folders the system cannot reach whole -----------------------------

// Made with the folder handles and the second user of a POSIX system.
#ifndef _WIN32
// A chain of folders whose path is longer than the system allows, made and
// removed a step at a time from a handle on each folder, as no path reaches
// its end. Each level has a shortcut.
class DeepFolders {
  public:
    // Goes down by handles: each folder is made and opened relative to the one above, so the
    // system never sees a path longer than one name. If a folder cannot be opened the loop ends
    // early, which made() shows.
    DeepFolders(const std::string& top, int levels) {
        const std::string name(200, 'd');
        int fd = ::open(top.c_str(), O_DIRECTORY | O_RDONLY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            // From here on the handle belongs to fds_ and is closed by the destructor.
            fds_.push_back(fd);
            writeShortcut(fd, "level" + std::to_string(i) + ".url");
            ::mkdirat(fd, name.c_str(), 0755);
            fd = ::openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
        }
        // The innermost folder was opened but never stored, as the loop ended first, so it is
        // closed here.
        if (fd >= 0) ::close(fd);
    }
    // Empties each level from the deepest up.
    ~DeepFolders() {
        const std::string name(200, 'd');
        // The test runs before the decrement, so i takes the values size - 1 down to 0 without the
        // unsigned index wrapping inside the loop. The order matters: a folder can be removed only
        // when empty, and the round before has emptied the one removed here.
        for (std::size_t i = fds_.size(); i-- > 0;) {
            ::unlinkat(fds_[i], name.c_str(), AT_REMOVEDIR);
            ::unlinkat(fds_[i], ("level" + std::to_string(i) + ".url").c_str(), 0);
            ::close(fds_[i]);
        }
    }
    // A copy would remove the same folders and close the same handles a second time.
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;
    bool made(int levels) const { return static_cast<int>(fds_.size()) == levels; }

  private:
    static void writeShortcut(int dir, const std::string& name) {
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string text = "[InternetShortcut]\nURL=http://" + name + "/\n";
        if (fd >= 0 && ::write(fd, text.data(), text.size()) >= 0) ::close(fd);
    }

    // fds_[i] is the open folder that holds the shortcut of level i; fds_[0] is the top folder.
    std::vector<int> fds_;
};

TEST(FavoritesBeyondThePathLimit, TheReachablePartIsImportedAndTheRestCounted) {
    const QTemporaryDir folder;
    const std::string top = folder.path().toStdString();
    constexpr int kLevels = 30;  // 30 x 201 bytes: beyond any path limit
    {
        // The inner block ends the chain's life before the last check, which then shows that the
        // destructor removed every level.
        const DeepFolders deep(top, kLevels);
        ASSERT_TRUE(deep.made(kLevels));
        const exchange::BookmarkList list = exchange::FavoritesFolderReader().read(top);
        const std::size_t reachable = list.bookmarks().size();
        // On Linux a path may take 4096 bytes, which is room for about 20 names of 201 bytes, well
        // between the two bounds.
        EXPECT_GT(reachable, 10u);
        EXPECT_LT(reachable, static_cast<std::size_t>(kLevels));
        // The chain breaks off at a single folder. What lies below it is never seen and so cannot
        // be counted.
        EXPECT_EQ(list.unreachable(), 1);
        EXPECT_EQ(list.bookmarks()[0].address, "http://level0.url/");
    }
    EXPECT_TRUE(fs::is_empty(top));
}

TEST(FavoritesWithALockedFolder, TheOthersAreImportedAndTheLockedOneCounted) {
    QTemporaryDir folder;
    const std::string top = folder.path().toStdString();
    writeFile(top + "/open/a.url", "[InternetShortcut]\nURL=http://a/\n");
    writeFile(top + "/locked/inside/b.url", "[InternetShortcut]\nURL=http://b/\n");
    writeFile(top + "/c.url", "[InternetShortcut]\nURL=http://c/\n");
    // A temporary folder is open to its owner alone, so the second user needs rights to read and
    // enter it.
    const auto everyone = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    // The empty string stands for the top folder itself. "/locked" is opened too, so that "inside"
    // can be seen but not entered.
    for (const char* f : {"", "/open", "/open/a.url", "/c.url", "/locked"})
        fs::permissions(top + f, everyone);
    fs::permissions(top + "/locked/inside", fs::perms::none);
    // Done as an ordinary user because root may read a folder whatever its rights say.
    const std::string seen = asOrdinaryUser([&] {
        const exchange::BookmarkList list = exchange::FavoritesFolderReader().read(top);
        std::string out = std::to_string(list.unreachable()) + " unreachable\n";
        for (const std::string& l : linesOf(list)) out += l + "\n";
        return out;
    });
    // Gives the rights back, so that the temporary folder can be removed with its contents.
    fs::permissions(top + "/locked/inside", fs::perms::owner_all);
    const std::string name = fs::path(top).filename().string();
    // A shortcut directly in the folder read is filed under that folder's own name, while one in a
    // subfolder gets just "open", without the top folder in front.
    EXPECT_EQ(seen, "1 unreachable\n" + name + " | c | http://c/ | \nopen | a | http://a/ | \n");
}
#endif

}  // namespace
