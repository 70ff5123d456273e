#pragma once

#include <string>

#include "exchange/BookmarkList.h"
#include "store/Progress.h"

namespace exchange {

// Where bookmarks come from and which reader reads them.
struct Source {
    enum class Kind {
        BookmarkFile,       // the HTML bookmark file browsers export
        FavoritesFolder,    // a folder of Internet shortcuts
        ChromiumBookmarks,  // a Chromium-family profile's "Bookmarks" JSON
        FirefoxBackup,      // a Firefox bookmark backup, .jsonlz4 or .json
    };
    Kind kind = Kind::BookmarkFile;
    std::string path;

    // The kind of what is at path: a file is told by its first bytes; a
    // folder is a Favorites folder, unless it is a browser's profile folder
    // (with a "Bookmarks" file, or with Firefox backups), which stands for
    // that browser's bookmarks. Throws ExchangeError naming what cannot be read.
    static Source detect(const std::string& path);

    // The links of the source, by the reader of its kind. A Favorites folder
    // without a single Internet shortcut is an ExchangeError naming it.
    BookmarkList read(const store::Progress& progress = {}) const;
};

}  // namespace exchange
