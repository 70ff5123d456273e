#pragma once

#include <string>

namespace bench {

// The folders of the bookmark file: the same 200 folder paths (40 folders
// with 4 subfolders each) five times over, as when the exports of several
// browsers are put together.
inline constexpr int kBookmarkFolders = 1000;

// Writes a browser's bookmark file of that many generated links, spread
// evenly over the folders.
void writeBookmarkFile(const std::string& path, int links);

}  // namespace bench
