#include "store/Compaction.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/Files.h"
#include "store/Connection.h"
#include "store/DataFileChecks.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

namespace store {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCopy = "compacted";

fs::path pathOf(const std::string& utf8) { return fs::u8path(utf8); }

// Removes the temporary file on every way out unless the copy was put in place.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (!armed_) return;
        std::error_code ec;
        fs::remove(pathOf(path_), ec);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { armed_ = false; }

  private:
    std::string path_;
    bool armed_ = true;
};

// Creating the file exclusively is the test for a leftover temporary file,
// without a moment between looking and creating. The engine then opens the
// empty file as an empty database.
void createExclusively(const std::string& path) {
    refuseLinkedNeighbour(path);
    const platform::FileResult made = platform::createEmptyFile(path);
    if (made.outcome == platform::FileOutcome::AlreadyExists)
        throw StoreError("临时文件 " + path + " 已经存在");
    if (made.outcome == platform::FileOutcome::Failed)
        throw StoreError("无法创建临时文件 " + path + ": " + made.reason);
}

void syncFile(const std::string& path) {
    const platform::FileResult synced = platform::syncFile(path);
    if (synced.outcome == platform::FileOutcome::Failed)
        throw StoreError("无法把 " + path + " 写入磁盘: " + synced.reason);
}

// Makes a rename in the folder durable.
void syncFolderOf(const std::string& path) {
    std::string folder = pathOf(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const platform::FileResult synced = platform::syncFolder(folder);
    if (synced.outcome == platform::FileOutcome::Failed)
        throw StoreError("无法把文件夹 " + folder + " 写入磁盘: " + synced.reason);
}

// The engine stores each schema statement with a fixed opening ("CREATE
// TABLE ", "CREATE UNIQUE INDEX ", ...) followed by the object's name, so the
// statement is made to create the object in the copy by qualifying the name.
std::string inCopy(const std::string& name, const std::string& sql) {
    static const char* const openings[] = {"CREATE TABLE ", "CREATE INDEX ", "CREATE UNIQUE INDEX ",
                                           "CREATE VIEW ", "CREATE TRIGGER "};
    for (const char* opening : openings) {
        const std::string o = opening;
        if (sql.compare(0, o.size(), o) == 0) return o + kCopy + "." + sql.substr(o.size());
    }
    throw StoreError("数据文件中的 " + name + " 无法复制");
}

struct SchemaObject {
    std::string type, name, sql;
};

std::vector<SchemaObject> schemaOf(Connection& c) {
    Statement st(
        c, "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    std::vector<SchemaObject> out;
    while (st.step())
        out.push_back({st.column(0).asText(), st.column(1).asText(), st.column(2).asText()});
    return out;
}

bool internal(const SchemaObject& o) { return o.name.rfind("sqlite_", 0) == 0; }

std::string columnList(Connection& c, const std::string& table) {
    Statement st(c, "PRAGMA main.table_info(" + quoteIdentifier(table) + ")");
    std::string list;
    while (st.step()) list += ", " + quoteIdentifier(st.column(1).asText());
    return list;
}

// Copies the schema and the rows into the attached copy. Rows are copied with
// their rowids: a plain INSERT ... SELECT * numbers the rows of a table
// without indexes afresh, and the groups are listed by rowid. Indexes are
// built and triggers created only after the rows are in, so that no trigger
// fires during the copy.
void copyContent(Connection& c) {
    const std::vector<SchemaObject> objects = schemaOf(c);
    for (const SchemaObject& o : objects) {
        if (o.type != "table" || internal(o)) continue;
        c.execute(inCopy(o.name, o.sql));
        const std::string columns = columnList(c, o.name);
        c.execute("INSERT INTO " + std::string(kCopy) + "." + quoteIdentifier(o.name) + " (rowid" +
                  columns + ") SELECT rowid" + columns + " FROM main." + quoteIdentifier(o.name) +
                  " ORDER BY rowid");
    }
    // Inserting with explicit rowids moved the counters of AUTOINCREMENT
    // tables; the engine made the counter table in the copy if it needs one.
    if (c.scalar("SELECT count(*) FROM " + std::string(kCopy) +
                 ".sqlite_master WHERE name = 'sqlite_sequence'")
            .asInt() > 0) {
        c.execute("DELETE FROM " + std::string(kCopy) + ".sqlite_sequence");
        c.execute("INSERT INTO " + std::string(kCopy) +
                  ".sqlite_sequence SELECT * FROM main.sqlite_sequence");
    }
    for (const SchemaObject& o : objects)
        if (o.type != "table" && !internal(o)) c.execute(inCopy(o.name, o.sql));
    for (const char* pragma : {"user_version", "application_id"}) {
        const long long v = c.scalar("PRAGMA main." + std::string(pragma)).asInt();
        c.execute("PRAGMA " + std::string(kCopy) + "." + pragma + " = " + std::to_string(v));
    }
}

// Leaving WAL mode checkpoints the whole log into the file and deletes the
// -wal and -shm files, so no log of the old file can outlive it; the engine
// refuses while another connection has the file open.
void leaveWal(Connection& source, const std::string& dataPath) {
    std::string mode;
    try {
        mode = source.scalar("PRAGMA main.journal_mode = DELETE").asText();
    } catch (const StoreError& e) {
        throw e.retold("数据文件 " + dataPath + " 正被其他程序使用, 不能压缩: " + e.what());
    }
    if (mode != "delete") throw StoreError("数据文件 " + dataPath + " 正被其他程序使用, 不能压缩");
}

void copyInto(Connection& source, const std::string& tempPath, const std::string& password) {
    const long long pageSize = source.scalar("PRAGMA main.page_size").asInt();
    // An empty key gives an unencrypted copy of an unencrypted file.
    source.execute("ATTACH DATABASE ? AS " + std::string(kCopy) + " KEY ?",
                   {Value(tempPath), Value(password)});
    source.execute("PRAGMA " + std::string(kCopy) +
                   (password.empty() ? ".page_size = " : ".cipher_page_size = ") +
                   std::to_string(pageSize));
    // The copy is worthless until it is complete and synced, so it needs no journal.
    source.scalar("PRAGMA " + std::string(kCopy) + ".journal_mode = OFF");
    Transaction transaction(source, Transaction::Behavior::Exclusive);
    copyContent(source);
    transaction.commit();
    source.execute("DETACH DATABASE " + std::string(kCopy));
}

}  // namespace

void compactDatabase(const std::string& dataPath, const std::string& tempPath,
                     const std::string& password, const std::function<bool()>& goOn) {
    createExclusively(tempPath);
    TempFileGuard guard(tempPath);
    {
        Connection source;
        source.setConnectionString(Connection::connectionString(dataPath, password));
        source.open();
        // Another connection's commit changes this; see below.
        const long long version = source.scalar("PRAGMA data_version").asInt();
        if (goOn) source.setProgress(goOn);
        try {
            copyInto(source, tempPath, password);
        } catch (const StoreError& e) {
            if (e.code() == SQLITE_INTERRUPT) throw e.retold("压缩已取消");
            throw e.retold("压缩数据文件 " + dataPath + " 失败: " + e.what());
        }
        source.setProgress({});
        // The data file is touched only now that the copy is complete, so
        // that a copy stopped or failed leaves it as it was.
        leaveWal(source, dataPath);
        if (source.scalar("PRAGMA data_version").asInt() != version)
            throw StoreError("数据文件 " + dataPath + " 正被其他程序使用, 不能压缩");
    }
    std::error_code ec;
    const fs::file_status status = fs::status(pathOf(dataPath), ec);
    if (!ec) fs::permissions(pathOf(tempPath), status.permissions(), ec);
    if (ec) throw StoreError("无法设置 " + tempPath + " 的权限: " + ec.message());
    syncFile(tempPath);
    guard.release();
}

void replaceDataFile(const std::string& tempPath, const std::string& dataPath) {
    TempFileGuard guard(tempPath);
    std::error_code ec;
    const fs::file_status log = fs::symlink_status(pathOf(dataPath + "-wal"), ec);
    if (fs::exists(log) || (ec && ec != std::errc::no_such_file_or_directory))
        throw StoreError("数据文件 " + dataPath + " 正被其他程序使用, 压缩的结果没有采用");
    // Without a log the index of the log is stale; the engine would rebuild it anyway.
    fs::remove(pathOf(dataPath + "-shm"), ec);
    fs::rename(pathOf(tempPath), pathOf(dataPath), ec);
    if (ec)
        throw StoreError("无法用 " + tempPath + " 替换数据文件 " + dataPath + ": " + ec.message());
    guard.release();
    syncFolderOf(dataPath);
}

void compactInPlace(const std::string& dataPath, const std::string& tempPath,
                    const std::string& password, const std::function<bool()>& goOn) {
    compactDatabase(dataPath, tempPath, password, goOn);
    replaceDataFile(tempPath, dataPath);
}

}  // namespace store
