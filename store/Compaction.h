#pragma once

#include <functional>
#include <string>

namespace store {

// Compaction rewrites the data file into a fresh file through the engine
// itself and puts that file in the data file's place. Every failure is a
// StoreError whose text never holds the password.

// Writes a compacted copy of the data file to tempPath, keyed with the same
// password, and syncs it to disk. Rows keep their rowids, so stored row order
// (the order of the groups) survives; indexes, views, triggers and the user
// version are copied too. An existing tempPath is refused before anything is
// touched. Once the copy is complete, the data file is taken out of WAL
// mode, which checkpoints and removes its -wal and -shm files and fails when
// another connection has the file open; a commit of another connection
// during the copy fails it too. On failure tempPath is removed and the data
// file keeps its content; a failure during the copy leaves it untouched.
// goOn, when given, is asked now and then during the copy (on the calling
// thread); its false stops the compaction with the error "压缩已取消".
void compactDatabase(const std::string& dataPath, const std::string& tempPath,
                     const std::string& password, const std::function<bool()>& goOn = {});

// Puts the finished copy at tempPath in place of the data file with one
// rename, so that at every moment the data file is either the old file or
// the new one, each complete; then syncs the folder. Refuses when the data
// file has a write-ahead log beside it, which would belong to the old file
// (someone opened it since the copy). On failure tempPath is removed and the
// data file is left as it was.
void replaceDataFile(const std::string& tempPath, const std::string& dataPath);

// compactDatabase followed by replaceDataFile. Every connection to the data
// file must be closed before.
void compactInPlace(const std::string& dataPath, const std::string& tempPath,
                    const std::string& password, const std::function<bool()>& goOn = {});

}  // namespace store
