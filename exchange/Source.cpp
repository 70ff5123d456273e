/*
 * Decides from a path what kind of bookmark source it is, then reads it with the reader for that
 * kind. detect looks only at folder entries and the head of a file, so real damage shows up later,
 * in read, which relies on the kind and path that detect stored.
 */
#include "exchange/Source.h"

#include <filesystem>
#include <system_error>

#include "exchange/BookmarkHtmlReader.h"
#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/FavoritesFolderReader.h"
#include "exchange/FileBytes.h"
#include "exchange/FirefoxBackupReader.h"
#include "exchange/MozLz4.h"

namespace exchange {

namespace {

// The marks that tell the JSON kinds apart must lie within this many bytes from the start.
constexpr std::size_t kHeadSize = 64 * 1024;

}  // namespace

Source Source::detect(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error code the file system queries do not throw; a path that cannot be examined
    // counts as no directory and goes on to FileBytes.
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    if (fs::is_directory(p, ec)) {
        // A browser's profile folder holds that browser's bookmarks.
        if (fs::is_regular_file(p / "Bookmarks", ec))
            return {Kind::ChromiumBookmarks, path + "/Bookmarks"};
        if (const auto backup = FirefoxBackupReader::newestBackup(path))
            return {Kind::FirefoxBackup, *backup};
        // Any other folder is taken as one of shortcuts; whether it holds some is found out only
        // in read.
        return {Kind::FavoritesFolder, path};
    }
    FileBytes file(path);
    const std::string head = file.head(kHeadSize);
    // Tested first, since packed content cannot be searched for the JSON marks below.
    if (MozLz4::isContainer(head)) return {Kind::FirefoxBackup, path};
    std::string_view text(head);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // An opening brace after blanks means JSON, which must then carry one of the two marks.
    if (first != std::string_view::npos && text[first] == '{') {
        if (text.find("\"roots\"") != std::string_view::npos)
            return {Kind::ChromiumBookmarks, path};
        if (text.find("text/x-moz-place") != std::string_view::npos)
            return {Kind::FirefoxBackup, path};
        throw ExchangeError("文件 " + path +
                            " 不是书签文件: 它既不是 Chromium 浏览器的书签文件, 也不是 Firefox "
                            "的书签备份");
    }
    // Everything else, even a file of blanks alone, is left to the HTML reader.
    return {Kind::BookmarkFile, path};
}

BookmarkList Source::read(const store::Progress& progress) const {
    switch (kind) {
        case Kind::FavoritesFolder: {
            BookmarkList list = FavoritesFolderReader(progress).read(path);
            // Nothing read and nothing unreadable: the folder holds no shortcut at all.
            if (list.bookmarks().empty() && list.unreadable() == 0)
                throw ExchangeError("文件夹 " + path +
                                    " 里没有 Internet 快捷方式 (.url 文件), 没有可以导入的书签");
            return list;
        }
        case Kind::ChromiumBookmarks:
            return ChromiumBookmarksReader(progress).readFile(path);
        case Kind::FirefoxBackup:
            return FirefoxBackupReader(progress).readFile(path);
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        case Kind::BookmarkFile:
            break;
    }
    return BookmarkHtmlReader(progress).readFile(path);
}

}  // namespace exchange
