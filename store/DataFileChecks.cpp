#include "store/DataFileChecks.h"

#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/Files.h"

namespace store {

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A bare name such as data.db has an empty parent path, which stands for the current folder; "."
// gives the write check something to test.
fs::path folderOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

void checkReadableDataFile(const std::string& path) {
    const fs::path file = fs::u8path(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) throw StoreError("找不到数据文件 " + path, SQLITE_CANTOPEN);
    if (!fs::is_regular_file(status))
        throw StoreError(path + " 不是数据文件: 它不是一个普通文件", SQLITE_NOTADB);
    if (!platform::mayRead(file)) throw StoreError("没有权限读取数据文件 " + path, SQLITE_PERM);
    if (fs::file_size(file, ec) == 0 && !ec)
        throw StoreError(path + " 不是数据文件: 文件是空的", SQLITE_NOTADB);
}

void checkExistingDataFile(const std::string& path) {
    checkReadableDataFile(path);
    const fs::path file = fs::u8path(path);
    if (!platform::mayWrite(file))
        throw StoreError("数据文件 " + path + " 是只读的, 程序不能在其中保存修改", SQLITE_READONLY);
    const fs::path folder = folderOf(file);
    if (!platform::mayWrite(folder))
        throw StoreError(
            "数据文件所在的文件夹 " + utf8(folder) + " 不能写入, 程序无法在那里打开数据文件",
            SQLITE_CANTOPEN);
}

void checkNewDataFile(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link also counts as taken.
    if (fs::exists(fs::symlink_status(fs::u8path(path), ec)))
        throw StoreError("数据文件已经存在: " + path);
}

void refuseLinkedNeighbour(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fs::u8path(path), ec);
    if (fs::is_symlink(status))
        throw StoreError(path + " 是一个符号链接; 程序不会经由它写入别的文件, 请删除它");
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw StoreError(path + " 不是一个普通文件; 程序需要在这个名字下保存数据, 请移走它");
}

DataFileNeighbours::DataFileNeighbours(const std::string& dataPath) {
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string path = dataPath + suffix;
        refuseLinkedNeighbour(path);
        const platform::FileResult made = platform::makeFileAhead(path);
        // An outcome other than Done or Failed passes without being recorded, so the destructor
        // leaves that file alone.
        if (made.outcome == platform::FileOutcome::Done)
            made_.push_back(path);
        else if (made.outcome == platform::FileOutcome::Failed)
            throw StoreError("无法在数据文件旁建立 " + path + ": " + made.reason, SQLITE_CANTOPEN);
        // Looked at again because something else could have taken the name since the first look.
        refuseLinkedNeighbour(path);
    }
}

DataFileNeighbours::~DataFileNeighbours() {
    for (const std::string& path : made_) {
        std::error_code ec;
        if (fs::file_size(fs::u8path(path), ec) == 0 && !ec) fs::remove(fs::u8path(path), ec);
    }
}

StoreError openingError(const std::string& path, const StoreError& e) {
    const std::string reason = e.what();
    switch (e.code()) {
        // With a wrong key the decrypted first page does not look like a database, so the engine
        // gives the same code as for a foreign file.
        case SQLITE_NOTADB:
            return e.retold("数据文件密码错误, 或 " + path + " 不是数据文件");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return e.retold("数据文件 " + path + " 正被其他程序使用, 请稍后再试");
        case SQLITE_READONLY:
            return e.retold("数据文件 " + path + " 不能写入: " + reason);
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return e.retold("没有权限打开数据文件 " + path + ": " + reason);
        case SQLITE_CANTOPEN:
            return e.retold("无法打开数据文件 " + path + ": " + reason);
        default:
            return e.retold("无法读取数据文件 " + path + ": " + reason);
    }
}

}  // namespace store
