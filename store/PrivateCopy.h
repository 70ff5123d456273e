#pragma once

#include <memory>
#include <string>

class QTemporaryDir;

namespace store {

// A copy of a data file and of its write-ahead log in a temporary folder of
// the user's own, removed again with the object: another program's file can
// then be read whole, its latest changes in the log included, without the
// engine writing anything beside the original.
class PrivateCopy {
  public:
    explicit PrivateCopy(const std::string& dataPath);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::string path_;
};

}  // namespace store
