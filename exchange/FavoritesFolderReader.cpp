#include "exchange/FavoritesFolderReader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "exchange/Charset.h"
#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlTokenizer.h"

namespace exchange {

namespace {

namespace fs = std::filesystem;

// A shortcut is a few lines; anything much larger is something else.
constexpr std::int64_t kMaxShortcutSize = 1024 * 1024;
constexpr std::int64_t kStep = 100;

std::string utf8(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

std::string whyUnreadable(const std::error_code& ec) {
    if (ec == std::errc::permission_denied) return "没有读取它的权限";
    if (ec == std::errc::no_such_file_or_directory) return "文件夹不存在";
    return ec.message();
}

bool isShortcut(const fs::path& p) {
    return HtmlTokenizer::equalsLower(utf8(p.extension()), ".url");
}

struct Shortcut {
    fs::path file;
    std::vector<std::string> folder;
};

// Lists the shortcuts of a folder, then those of its folders, each in the
// order of their names, so that a folder's group comes before its children's.
void collect(const fs::path& dir, std::vector<std::string>& folder, std::vector<Shortcut>& out) {
    std::error_code ec;
    std::vector<fs::path> files, folders;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::file_status link = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_directory(link))
            folders.push_back(it->path());
        else if (isShortcut(it->path()) && !fs::is_directory(it->status(ec)))
            files.push_back(it->path());
        ec.clear();
    }
    if (ec) throw ExchangeError("无法读取文件夹 " + utf8(dir) + ": " + whyUnreadable(ec));
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (fs::path& f : files) out.push_back({std::move(f), folder});
    for (const fs::path& sub : folders) {
        folder.push_back(utf8(sub.filename()));
        collect(sub, folder, out);
        folder.pop_back();
    }
}

std::string_view trimmed(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::string FavoritesFolderReader::shortcutAddress(std::string_view bytes) {
    std::size_t mark = 0;
    std::optional<Charset> charset = Charset::fromByteOrderMark(bytes, mark);
    if (!charset) charset = Charset::guess(bytes);
    const std::string text = charset->toUtf8(bytes.substr(mark));
    bool inSection = false;
    bool sawSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[')) {
            // Only the first [InternetShortcut] section counts.
            if (inSection) return {};
            const std::size_t close = line.find(']');
            inSection =
                !sawSection && close != std::string_view::npos &&
                HtmlTokenizer::equalsLower(trimmed(line.substr(1, close - 1)), "internetshortcut");
            sawSection |= inSection;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (inSection && eq != std::string_view::npos &&
            HtmlTokenizer::equalsLower(trimmed(line.substr(0, eq)), "url"))
            return std::string(trimmed(line.substr(eq + 1)));
    }
    return {};
}

BookmarkList FavoritesFolderReader::read(const std::string& folder) {
    const fs::path chosen = fs::absolute(fs::u8path(folder)).lexically_normal();
    std::error_code ec;
    const fs::file_status status = fs::status(chosen, ec);
    if (!fs::exists(status)) throw ExchangeError("无法读取文件夹 " + folder + ": 文件夹不存在");
    if (!fs::is_directory(status)) throw ExchangeError(folder + " 不是文件夹");

    const fs::path named = chosen.has_filename() ? chosen : chosen.parent_path();
    std::string rootName = utf8(named.filename());
    if (rootName.empty()) rootName = utf8(named);

    std::vector<Shortcut> shortcuts;
    std::vector<std::string> below;
    collect(chosen, below, shortcuts);
    // Shortcuts directly in the chosen folder are filed under its name.
    const std::vector<std::string> top{rootName};

    BookmarkList list("文件夹 " + folder);
    ProgressMeter meter(progress_, static_cast<std::int64_t>(shortcuts.size()), kStep);
    std::int64_t done = 0;
    for (const Shortcut& s : shortcuts) {
        FileBytes file(utf8(s.file));
        std::string address;
        if (file.size() <= kMaxShortcutSize) address = shortcutAddress(file.head(kMaxShortcutSize));
        if (address.empty()) {
            list.countUnreadable();
        } else {
            const std::string name = utf8(s.file.filename());
            list.bookmarks().push_back({list.folderIndex(s.folder.empty() ? top : s.folder),
                                        name.substr(0, name.size() - 4),
                                        std::move(address),
                                        {}});
        }
        meter.update(++done);
    }
    meter.finish();
    return list;
}

}  // namespace exchange
