#include "exchange/FavoritesFolderReader.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "exchange/Charset.h"
#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlTokenizer.h"
#include "exchange/Utf8.h"
#include "platform/InternetShortcutLines.h"

namespace exchange {

namespace {

namespace fs = std::filesystem;

// A shortcut is a few lines; anything much larger is something else.
constexpr std::int64_t kMaxShortcutSize = 1024 * 1024;
constexpr std::int64_t kStep = 100;

std::string whyUnreadable(const std::error_code& ec) {
    if (ec == std::errc::permission_denied) return "没有读取它的权限";
    if (ec == std::errc::no_such_file_or_directory) return "文件夹不存在";
    return ec.message();
}

bool isShortcut(const fs::path& p) {
    return HtmlTokenizer::equalsLower(utf8Path(p.extension()), ".url");
}

struct Shortcut {
    fs::path file;
    // Its folder in the list; kNoFolder for the chosen folder itself.
    int folder;
};

// Lists the shortcuts of a folder, then those of its folders, each in the
// order of their names, so that a folder's group comes before its children's.
// A folder inside that cannot be opened (no permission, a path longer than
// the system allows) is counted and left out; the chosen one must open.
// Folders are walked with a list of those still to do, not by calls, so
// that no depth of folders exhausts the stack.
std::vector<Shortcut> collect(const fs::path& chosen, BookmarkList& list) {
    struct Pending {
        fs::path dir;
        int folder;
    };
    std::vector<Shortcut> out;
    std::vector<Pending> todo{{chosen, kNoFolder}};
    while (!todo.empty()) {
        const Pending here = std::move(todo.back());
        todo.pop_back();
        std::error_code ec;
        std::vector<fs::path> files, folders;
        fs::directory_iterator it(here.dir, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            // The type the folder listing gives, without a look-up by path,
            // which may be too long for the system.
            std::error_code typeError;
            const bool link = it->is_symlink(typeError);
            if (!link && it->is_directory(typeError))
                folders.push_back(it->path());
            else if (isShortcut(it->path()) && !it->is_directory(typeError))
                files.push_back(it->path());
        }
        if (ec) {
            if (here.folder == kNoFolder)
                throw ExchangeError("无法读取文件夹 " + utf8Path(here.dir) + ": " + whyUnreadable(ec));
            list.countUnreachable();
            continue;
        }
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (fs::path& f : files) out.push_back({std::move(f), here.folder});
        for (auto sub = folders.rbegin(); sub != folders.rend(); ++sub)
            todo.push_back({*sub, list.folderIndex(here.folder, utf8Path(sub->filename()))});
    }
    return out;
}

}  // namespace

std::string FavoritesFolderReader::shortcutAddress(std::string_view bytes) {
    std::size_t mark = 0;
    std::optional<Charset> charset = Charset::fromByteOrderMark(bytes, mark);
    if (!charset) charset = Charset::guess(bytes);
    const std::string text = charset->toUtf8(bytes.substr(mark));
    return std::string(platform::InternetShortcutLines(text).address());
}

namespace {

// The address of a shortcut file; empty when it has none or cannot be read.
std::string addressIn(const fs::path& file) {
    try {
        FileBytes bytes(utf8Path(file));
        if (bytes.size() > kMaxShortcutSize) return {};
        return FavoritesFolderReader::shortcutAddress(bytes.head(kMaxShortcutSize));
    } catch (const ExchangeError&) {
        // A shortcut that cannot be opened is an entry that cannot be read,
        // like one without an address; the others are still imported.
        return {};
    }
}

}  // namespace

BookmarkList FavoritesFolderReader::read(const std::string& folder) {
    const fs::path chosen = fs::absolute(fs::u8path(folder)).lexically_normal();
    std::error_code ec;
    const fs::file_status status = fs::status(chosen, ec);
    if (!fs::exists(status)) throw ExchangeError("无法读取文件夹 " + folder + ": 文件夹不存在");
    if (!fs::is_directory(status)) throw ExchangeError(folder + " 不是文件夹");

    const fs::path named = chosen.has_filename() ? chosen : chosen.parent_path();
    std::string rootName = utf8Path(named.filename());
    if (rootName.empty()) rootName = utf8Path(named);

    BookmarkList list("文件夹 " + folder);
    const std::vector<Shortcut> shortcuts = collect(chosen, list);
    // Shortcuts directly in the chosen folder are filed under its name.
    std::optional<int> top;

    store::ProgressMeter meter(progress_, static_cast<std::int64_t>(shortcuts.size()), kStep);
    std::int64_t done = 0;
    for (const Shortcut& s : shortcuts) {
        const std::string address = addressIn(s.file);
        if (address.empty()) {
            list.countUnreadable();
        } else {
            const std::string name = utf8Path(s.file.filename());
            if (s.folder == kNoFolder && !top) top = list.folderIndex(kNoFolder, rootName);
            list.add({s.folder == kNoFolder ? *top : s.folder,
                      name.substr(0, name.size() - 4),
                      address,
                      {}});
        }
        meter.update(++done);
    }
    meter.finish();
    return list;
}

}  // namespace exchange
