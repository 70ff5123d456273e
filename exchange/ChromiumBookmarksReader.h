#pragma once

#include <string>
#include <string_view>

#include "exchange/BookmarkList.h"
#include "exchange/Charset.h"
#include "store/Progress.h"

namespace exchange {

// Reads the JSON file "Bookmarks" of a Chromium-family browser profile
// (Google Chrome, Chromium, Microsoft Edge, Brave, Vivaldi). The roots
// bookmark_bar, other and synced are the top folders, named as the file
// names them (书签栏, 其他书签, 移动设备书签 when it does not); every folder
// inside has the path of the folders around it.
class ChromiumBookmarksReader {
  public:
    // pieceSize: how many bytes of a file that is not valid UTF-8 are
    // converted at a time.
    explicit ChromiumBookmarksReader(store::Progress progress = {},
                                     std::size_t pieceSize = Charset::kPieceSize)
        : progress_(std::move(progress)), pieceSize_(pieceSize) {}

    // Throws ExchangeError naming the file when it cannot be read, is not a
    // Chromium bookmarks file, is cut short or too large; Cancelled when asked to stop.
    BookmarkList readFile(const std::string& path);
    // The same for the file's text; path only names it in messages.
    BookmarkList readText(std::string_view json, const std::string& path);

  private:
    store::Progress progress_;
    std::size_t pieceSize_;
};

}  // namespace exchange
