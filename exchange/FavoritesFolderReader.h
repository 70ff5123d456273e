#pragma once

#include <string>
#include <string_view>

#include "exchange/BookmarkList.h"
#include "store/Progress.h"

namespace exchange {

// Reads a Favorites folder: every Internet shortcut (*.url, in any case)
// under it, at any depth. A shortcut's name is its file name less ".url",
// its address the URL key of its [InternetShortcut] section; its folder is
// the path of its folder below the chosen one, and shortcuts directly in the
// chosen folder are in a folder named after that folder. Shortcuts without a
// URL are counted as unreadable. Linked folders are not followed.
class FavoritesFolderReader {
  public:
    explicit FavoritesFolderReader(store::Progress progress = {})
        : progress_(std::move(progress)) {}

    // Throws ExchangeError naming the folder or file that cannot be read;
    // Cancelled when asked to stop. Reports shortcut files read.
    BookmarkList read(const std::string& folder);

    // The address in the bytes of a shortcut file (GB18030, UTF-8 or UTF-16
    // with its byte-order mark), trimmed; empty when it has none.
    static std::string shortcutAddress(std::string_view bytes);

  private:
    store::Progress progress_;
};

}  // namespace exchange
