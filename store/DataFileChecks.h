#pragma once

#include <string>

#include "store/StoreError.h"

namespace store {

// Looks at the data file before the engine opens it, so that a file that
// cannot work is refused with a message saying why, and the engine never
// writes into a file it should not have opened: a missing, empty or
// read-only file, one that is not a regular file, or a folder where the
// engine cannot keep its log beside the file.
void checkExistingDataFile(const std::string& path);
// Refuses a path where a file already is.
void checkNewDataFile(const std::string& path);

// The message for an error of the engine while the data file opens, by the
// engine's result code; the codes are kept.
StoreError openingError(const std::string& path, const StoreError& engineError);

}  // namespace store
