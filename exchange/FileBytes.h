#pragma once

#include <QFile>
#include <cstdint>
#include <string>

#include "store/Progress.h"

namespace exchange {

// A file opened for reading only, the way every reader here takes its input:
// never written, never locked, read whole up to a size cap. Its errors name
// the file and say what is wrong, in the program's language.
class FileBytes {
  public:
    // Larger files are refused: what the import holds in memory is about
    // twice the file.
    static constexpr std::int64_t kMaxSize = 256LL * 1024 * 1024;

    // Throws ExchangeError when the file is missing, a folder or unreadable.
    explicit FileBytes(const std::string& path);

    const std::string& path() const { return path_; }
    std::int64_t size() const { return size_; }

    // Throws ExchangeError when the file is empty.
    void checkNotEmpty() const;
    // Throws ExchangeError when the file is larger than maxSize.
    void checkSize(std::int64_t maxSize = kMaxSize) const;
    // The first bytes of the file, up to count.
    std::string head(std::size_t count);
    // The whole file, reporting bytes read; throws ExchangeError when it is
    // (or grows while being read) larger than maxSize.
    std::string readAll(const store::Progress& progress, std::int64_t maxSize = kMaxSize);
    // Reads the file piece by piece from its start: up to count bytes into
    // buffer, 0 at the end; throws ExchangeError when more than maxSize bytes
    // come in all.
    void rewind();
    std::size_t read(char* buffer, std::size_t count, std::int64_t maxSize = kMaxSize);

    // "文件 PATH 太大 (N MB), ..." for a size above the cap.
    static std::string tooLarge(const std::string& path, std::int64_t size, std::int64_t maxSize);

  private:
    [[noreturn]] void failRead() const;

    std::string path_;
    QFile file_;
    std::int64_t size_ = 0;
    std::int64_t done_ = 0;
};

}  // namespace exchange
