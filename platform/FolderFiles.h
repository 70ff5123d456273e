#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file system's calls of a sync folder: a folder kept by a sync tool or
// on a USB stick, where other computers' files come and go. Paths are UTF-8.
namespace platform {

enum class FolderError { None, NotFound, Exists, NoSpace, Denied, Other };

struct FolderResult {
    FolderError error = FolderError::None;
    std::string reason;  // the system's words
    bool ok() const { return error == FolderError::None; }
};

struct FolderEntry {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // in the file system's own unit
};

// NotFound when PATH is no folder (or is gone).
FolderResult checkFolder(const std::string& path);
// Makes the folder PATH inside an existing one; Exists when it is there.
FolderResult makeFolder(const std::string& path);
// The regular files directly in the folder.
FolderResult listFolder(const std::string& path, std::vector<FolderEntry>& files);
FolderResult fileEntry(const std::string& path, FolderEntry& entry);
FolderResult readWholeFile(const std::string& path, std::string& bytes);

// Writes BYTES into a new file at the temporary path, puts it on the disk,
// and then gives it the final name in one step, so that the final name
// never shows part of it: publishNewFile refuses a final name already taken
// (Exists), replacement takes its place. The temporary file is gone on
// every way out.
FolderResult publishNewFile(const std::string& temporary, const std::string& final,
                            const std::string& bytes);
FolderResult publishReplacement(const std::string& temporary, const std::string& final,
                                const std::string& bytes);

// A file already gone counts as removed.
FolderResult removeFile(const std::string& path);

}  // namespace platform
