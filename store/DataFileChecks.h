#pragma once

#include <string>
#include <vector>

#include "store/StoreError.h"

namespace store {

// Looks at the data file before the engine opens it, so that a file that
// cannot work is refused with a message saying why, and the engine never
// writes into a file it should not have opened: a missing, empty or
// read-only file, one that is not a regular file, or a folder where the
// engine cannot keep its log beside the file.
void checkExistingDataFile(const std::string& path);
// The same for a file that is only to be read: it may be read-only, and so
// may its folder.
void checkReadableDataFile(const std::string& path);
// Refuses a path where a file already is.
void checkNewDataFile(const std::string& path);

// The message for an error of the engine while the data file opens, by the
// engine's result code; the codes are kept.
StoreError openingError(const std::string& path, const StoreError& engineError);

// Refuses a name beside the data file (its log, the log's index, the
// temporary file of compaction) where a symbolic link or anything but a
// regular file stands: the engine would write through it into another file.
void refuseLinkedNeighbour(const std::string& path);

// The files the engine keeps beside the data file, its write-ahead log and
// the log's shared index, made before the engine opens the file and never
// through a symbolic link, so that the engine only ever opens regular files
// there. Those made here and still empty are removed again when the data
// file could not be opened.
class DataFileNeighbours {
  public:
    explicit DataFileNeighbours(const std::string& dataPath);
    ~DataFileNeighbours();
    DataFileNeighbours(const DataFileNeighbours&) = delete;
    DataFileNeighbours& operator=(const DataFileNeighbours&) = delete;

    // The data file is open: the engine looks after the files from now on.
    void keep() { made_.clear(); }

  private:
    std::vector<std::string> made_;
};

}  // namespace store
