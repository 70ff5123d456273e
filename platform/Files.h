#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class FileOutcome { Done, AlreadyExists, NotNeeded, Failed };

// What a file operation of the system came to; the system's own words when it failed.
struct FileResult {
    FileOutcome outcome = FileOutcome::Done;
    std::string reason;
};

// Creates an empty file at PATH (UTF-8) that only the user may read and
// change, exclusively: a name already taken, a link at it included, is
// reported, never opened or followed.
FileResult createEmptyFile(const std::string& path);

// Makes, ahead of another program that would create it, the file at PATH as
// createEmptyFile does, so that a link appearing at the name meanwhile cannot
// redirect that program's writes. Windows needs a right that ordinary users
// lack to make such a link, so nothing is made there (NotNeeded).
FileResult makeFileAhead(const std::string& path);

// Writes what the system still holds of the file at PATH to the disk.
FileResult syncFile(const std::string& path);

// Makes the entries of FOLDER durable, a rename into it among them. Windows
// keeps folder entries in its file system's own journal: nothing to do there
// (NotNeeded).
FileResult syncFolder(const std::string& folder);

// Whether this process may read, or write, PATH. On Windows this tells the
// read-only attribute; the access lists are the system's to enforce on opening.
bool mayRead(const std::filesystem::path& path);
bool mayWrite(const std::filesystem::path& path);

}  // namespace platform
