#include "store/PrivateCopy.h"

#include <sqlcipher/sqlite3.h>

#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

#include "store/StoreError.h"

namespace store {

PrivateCopy::PrivateCopy(const std::string& dataPath) : folder_(std::make_unique<QTemporaryDir>()) {
    if (!folder_->isValid())
        throw StoreError("无法建立临时文件夹来读取 " + dataPath, SQLITE_CANTOPEN);
    path_ = folder_->filePath(QStringLiteral("copy.dat")).toStdString();
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        std::filesystem::copy_file(std::filesystem::u8path(dataPath + suffix),
                                   std::filesystem::u8path(path_ + suffix), ec);
        if (ec)
            throw StoreError("无法复制 " + dataPath + suffix + " 来读取它: " + ec.message(),
                             SQLITE_CANTOPEN);
    }
}

PrivateCopy::~PrivateCopy() = default;

}  // namespace store
