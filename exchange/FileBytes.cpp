/*
 * Opens a file through QFile and hands out its bytes as a head, piece by piece or whole. The size
 * is measured once, in the constructor; the checks and head rely on it, while read and readAll
 * also count the bytes that really arrive. These calls share one file position, so calling head or
 * readAll between rewind and read changes where read goes on.
 */
#include "exchange/FileBytes.h"

#include <QFileInfo>
#include <algorithm>

#include "exchange/ExchangeError.h"

namespace exchange {

namespace {

constexpr std::int64_t kChunk = 4 * 1024 * 1024;
constexpr std::int64_t kMiB = 1024 * 1024;

// The order matters: a missing file is not readable either, so existence is tested before
// permission. The system's own message is the last resort.
std::string whyUnreadable(const QFileInfo& info, const QFile& file) {
    if (!info.exists()) return "文件不存在";
    if (info.isDir()) return "这是一个文件夹, 不是文件";
    if (!info.isReadable()) return "没有读取它的权限";
    return file.errorString().toStdString();
}

}  // namespace

FileBytes::FileBytes(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {
    const QFileInfo info(file_.fileName());
    if (!info.exists() || info.isDir() || !file_.open(QIODevice::ReadOnly))
        throw ExchangeError("无法读取文件 " + path_ + ": " + whyUnreadable(info, file_));
    size_ = file_.size();
}

void FileBytes::checkNotEmpty() const {
    if (size_ == 0) throw ExchangeError("文件 " + path_ + " 是空的, 没有可以导入的书签");
}

std::string FileBytes::tooLarge(const std::string& path, std::int64_t size, std::int64_t maxSize) {
    // Rounds up to whole MB, so a file one byte over a 256 MB cap is reported as 257 MB and not as
    // 256.
    return "文件 " + path + " 太大 (" + std::to_string((size + kMiB - 1) / kMiB) +
           " MB), 最多只能导入 " + std::to_string(maxSize / kMiB) + " MB 的文件";
}

void FileBytes::checkSize(std::int64_t maxSize) const {
    if (size_ > maxSize) throw ExchangeError(tooLarge(path_, size_, maxSize));
}

void FileBytes::failRead() const {
    throw ExchangeError("无法读取文件 " + path_ + ": " + file_.errorString().toStdString());
}

std::string FileBytes::head(std::size_t count) {
    std::string bytes(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_), '\0');
    if (!file_.seek(0)) failRead();
    const qint64 got = file_.read(bytes.data(), static_cast<qint64>(bytes.size()));
    if (got < 0) failRead();
    // Fewer bytes than asked for may arrive, so the unused zeros are cut off.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

void FileBytes::rewind() {
    if (!file_.seek(0)) failRead();
    done_ = 0;
}

std::size_t FileBytes::read(char* buffer, std::size_t count, std::int64_t maxSize) {
    const qint64 got = file_.read(buffer, static_cast<qint64>(count));
    if (got < 0) failRead();
    // Counts across calls since the last rewind, so the cap applies to the sum of the pieces;
    // exactly maxSize bytes still pass.
    done_ += got;
    if (done_ > maxSize) throw ExchangeError(tooLarge(path_, done_, maxSize));
    return static_cast<std::size_t>(got);
}

std::string FileBytes::readAll(const store::Progress& progress, std::int64_t maxSize) {
    checkSize(maxSize);
    if (!file_.seek(0)) failRead();
    store::ProgressMeter meter(progress, size_, kChunk);
    // Sized once, so that the buffer is never copied to grow.
    std::string bytes(static_cast<std::size_t>(size_), '\0');
    std::int64_t done = 0;
    while (done < size_) {
        // Asks for at most 4 MiB at a time, so that progress is reported between pieces.
        const qint64 got = file_.read(bytes.data() + done, std::min(kChunk, size_ - done));
        if (got < 0) failRead();
        // The file has become shorter than measured; the resize below drops the part that was
        // never filled.
        if (got == 0) break;
        done += got;
        meter.update(done);
    }
    bytes.resize(static_cast<std::size_t>(done));
    // A file that a browser is writing may have grown since it was measured.
    char more[64 * 1024];
    // Reads on until nothing more comes. checkSize saw only the measured size, so the cap is
    // tested again for each addition.
    for (;;) {
        const qint64 got = file_.read(more, sizeof more);
        if (got < 0) failRead();
        if (got == 0) break;
        done += got;
        if (done > maxSize) throw ExchangeError(tooLarge(path_, done, maxSize));
        bytes.append(more, static_cast<std::size_t>(got));
    }
    // The total becomes what was really read, which may differ from the measured size.
    meter.setTotal(done);
    meter.finish();
    return bytes;
}

}  // namespace exchange
