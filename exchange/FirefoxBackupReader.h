#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exchange/BookmarkList.h"
#include "exchange/Charset.h"
#include "store/Progress.h"

namespace exchange {

// Reads a Firefox bookmark backup: the JSON that Firefox keeps in a
// profile's "bookmarkbackups" folder, compressed in its mozLz40 container
// (.jsonlz4) or plain (.json). The root folders are named 书签菜单,
// 书签工具栏, 其他书签 and 移动设备书签; every folder inside has the path of
// the folders around it. Queries ("place:" addresses) and separators are
// left out; a link's tags and description go into its notes.
class FirefoxBackupReader {
  public:
    // pieceSize: how many bytes of a file that is not valid UTF-8 are
    // converted at a time.
    explicit FirefoxBackupReader(store::Progress progress = {},
                                 std::size_t pieceSize = Charset::kPieceSize)
        : progress_(std::move(progress)), pieceSize_(pieceSize) {}

    // Throws ExchangeError naming the file when it cannot be read, is not a
    // Firefox backup, is cut short or too large; Cancelled when asked to stop.
    BookmarkList readFile(const std::string& path);
    // The same for the file's bytes (compressed or not); path only names it in messages.
    BookmarkList readBytes(std::string bytes, const std::string& path);

    // The newest backup in a profile folder's "bookmarkbackups", by the date
    // in its name and then by its time; nothing when there is none.
    static std::optional<std::string> newestBackup(const std::string& profileFolder);

  private:
    store::Progress progress_;
    std::size_t pieceSize_;
};

}  // namespace exchange
