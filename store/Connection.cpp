#include "store/Connection.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "store/DataFileChecks.h"
#include "store/PrivateCopy.h"
#include "store/HanSql.h"
#include "store/History.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Trim.h"

namespace store {

namespace {

// 4 KiB cipher pages, and a moderate cache for the pages that views and
// group switches read again, growing with the file (its indexes grow with
// it): the texts that searches read are kept by the search index, and a
// cache full of them would hold them a second time.
constexpr int kCipherPageSize = 4096;
constexpr std::uintmax_t kMinCacheKiB = 4 * 1024;
constexpr std::uintmax_t kMaxCacheKiB = 32 * 1024;
constexpr std::uintmax_t kFileBytesPerCacheKiB = 25 * 1024;
// A reading connection passes over the pages once.
constexpr std::uintmax_t kReadingCacheKiB = 128;
constexpr int kBusyTimeoutMs = 5000;
// The first read tells whether another program holds the file; the user is
// told so at once rather than after the long wait meant for short commits.
constexpr int kFirstReadBusyTimeoutMs = 250;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string quoteValue(const std::string& v) {
    if (v.find_first_of(";\"") == std::string::npos && trimmed(v) == v) return v;
    return quoted(v, '"');
}

// The engine's name for a file it is to read as it stands, neither locking
// it nor looking for a log beside it, so that it writes nothing there; empty
// where the path has no such name (a network path on Windows).
std::string immutableUri(const std::string& path) {
    const std::u8string generic = std::filesystem::u8path(path).generic_u8string();
    if (generic.starts_with(u8"//")) return {};
    std::string uri = "file:";
    // A drive letter follows a slash: file:/C:/...
    if (generic.size() >= 2 && generic[1] == u8':') uri += '/';
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char8_t c8 : generic) {
        const auto c = static_cast<unsigned char>(c8);
        if (std::isalnum(c) ||
            std::string_view("/._~-:").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// Whether the write-ahead log beside a data file still holds changes.
bool logHoldsChanges(const std::string& dataPath) {
    std::error_code ec;
    const std::uintmax_t size =
        std::filesystem::file_size(std::filesystem::u8path(dataPath + "-wal"), ec);
    return !ec && size > 0;
}

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

Connection::Connection() = default;
Connection::~Connection() { close(); }

std::string Connection::connectionString(const std::string& path, const std::string& password) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoteValue(path) +
           ";Persist Security Info=False;Jet OLEDB:Database Password=" + quoteValue(password);
}

std::string Connection::connectionValue(const std::string& text, const std::string& key) {
    const std::string wanted = lower(key);
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        const std::string k = lower(trimmed(text.substr(i, eq - i)));
        size_t j = eq + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        std::string value;
        if (j < text.size() && text[j] == '"') {
            ++j;
            while (j < text.size()) {
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        value += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            const size_t semi = text.find(';', j);
            i = semi == std::string::npos ? text.size() : semi + 1;
        } else {
            const size_t semi = text.find(';', j);
            const size_t end = semi == std::string::npos ? text.size() : semi;
            value = trimmed(text.substr(j, end - j));
            i = end + 1;
        }
        if (k == wanted) return value;
    }
    return {};
}

void Connection::setConnectionString(std::string text) { connectionString_ = std::move(text); }

sqlite3* Connection::handle() const {
    if (!db_) throw StoreError("数据连接未打开");
    return db_.get();
}

void Connection::open() { openFile(Mode::Existing); }
void Connection::create() { openFile(Mode::New); }
void Connection::openForReading() { openFile(Mode::Reading); }
void Connection::openOtherCopy() { openFile(Mode::OtherCopy); }

void Connection::openAlike(const Alike& other, Use use) {
    setConnectionString(other.connectionString);
    openFile(use == Use::Reading ? Mode::Reading : Mode::Existing);
}

void Connection::takeOver(Connection& opened) {
    if (db_) throw StoreError("数据连接已经打开");
    if (!opened.db_) throw StoreError("数据连接未打开");
    // The engine holds pointers to the connection that set them up.
    if (!opened.watches_.empty() || opened.goOn_ || !opened.closeListeners_.empty())
        throw StoreError("数据连接正在使用");
    db_ = std::move(opened.db_);
    connectionString_ = opened.connectionString_;
    path_ = opened.path_;
}

void Connection::openFile(Mode mode) {
    const bool createNew = mode == Mode::New;
    close();
    path_ = connectionValue(connectionString_, "Data Source");
    if (path_.empty()) throw StoreError("连接字符串没有指定数据文件");
    if (mode == Mode::OtherCopy) {
        openOtherFile();
        return;
    }
    if (createNew)
        checkNewDataFile(path_);
    else
        checkExistingDataFile(path_);
    DataFileNeighbours neighbours(path_);
    // A reading connection serves one thread at a time, which spares it the
    // engine's locking on every call: a row at a time, that is a good part of
    // reading a whole table.
    const int flags = mode == Mode::Reading
                          ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                          : SQLITE_OPEN_READWRITE | (createNew ? SQLITE_OPEN_CREATE : 0);
    openEngine(path_, flags, mode);
    neighbours.keep();
}

void Connection::openOtherFile() {
    checkReadableDataFile(path_);
    const std::string uri = logHoldsChanges(path_) ? std::string() : immutableUri(path_);
    if (!uri.empty()) {
        openEngine(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                   Mode::OtherCopy);
        return;
    }
    // The private copy is the engine's to write: reading it may first bring
    // the log's changes into it.
    privateCopy_ = std::make_unique<PrivateCopy>(path_);
    try {
        openEngine(privateCopy_->path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                   Mode::OtherCopy);
        execute("PRAGMA query_only = 1");
    } catch (...) {
        db_.reset();
        privateCopy_.reset();
        throw;
    }
}

void Connection::openEngine(const std::string& name, int flags, Mode mode) {
    const bool createNew = mode == Mode::New;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    // A new data file is for its owner only.
    if (rc == SQLITE_OK && createNew) {
        std::error_code ec;
        std::filesystem::permissions(
            std::filesystem::u8path(path_),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    }
    if (rc != SQLITE_OK) {
        const StoreError error(raw ? sqlite3_errmsg(raw) : "out of memory", rc & 0xff,
                               raw ? sqlite3_extended_errcode(raw) : rc);
        db_.reset();
        throw openingError(path_, error);
    }
    try {
        keyAndCheck(mode);
        // Every opening that may write keeps the file's history whole, and
        // tells a copied file from its original before anything is written.
        if (mode == Mode::Existing) {
            try {
                history::prepare(*this, history::fingerprintOf(path_));
            } catch (const StoreError& e) {
                throw openingError(path_, e);
            }
        }
    } catch (...) {
        db_.reset();
        throw;
    }
}

void Connection::keyAndCheck(Mode mode) {
    sqlite3* db = db_.get();
    const std::string password = connectionValue(connectionString_, "Jet OLEDB:Database Password");
    if (!password.empty()) {
        if (sqlite3_key(db, password.data(), static_cast<int>(password.size())) != SQLITE_OK)
            throw StoreError("无法设置数据文件密码");
        execute("PRAGMA cipher_page_size = " + std::to_string(kCipherPageSize));
    }
    // The first read proves the password; it and the switch to the
    // write-ahead log are also where a locked or unwritable file shows.
    sqlite3_busy_timeout(db, kFirstReadBusyTimeoutMs);
    try {
        scalar("SELECT count(*) FROM sqlite_master");
        if (mode == Mode::Existing || mode == Mode::New) scalar("PRAGMA journal_mode = WAL");
    } catch (const StoreError& e) {
        throw openingError(path_, e);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::error_code ec;
    const std::uintmax_t fileBytes = std::filesystem::file_size(std::filesystem::u8path(path_), ec);
    const std::uintmax_t cacheKiB =
        mode == Mode::Reading || mode == Mode::OtherCopy
            ? kReadingCacheKiB
            : std::clamp(ec ? 0 : fileBytes / kFileBytesPerCacheKiB, kMinCacheKiB, kMaxCacheKiB);
    execute("PRAGMA cache_size = -" + std::to_string(cacheKiB));
    if (mode == Mode::Existing || mode == Mode::New) execute("PRAGMA synchronous = NORMAL");
    addFindsAsTyped(db);
}

void Connection::setProgress(std::function<bool()> goOn) {
    if (!db_) throw StoreError("数据库没有连接");
    // The engine's steps between two questions: often enough to stop within
    // a few milliseconds, seldom enough to cost nothing measurable.
    constexpr int kSteps = 4000;
    goOn_ = std::move(goOn);
    if (!goOn_) {
        sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db_.get(), kSteps,
        [](void* self) {
            // An error cannot cross the engine: it stops the statement.
            try {
                return static_cast<Connection*>(self)->goOn_() ? 0 : 1;
            } catch (...) {
                return 1;
            }
        },
        this);
}

void Connection::close() noexcept {
    release();
    privateCopy_.reset();
}

Connection::Handle Connection::release() noexcept {
    if (!db_) return nullptr;
    // Listeners may remove themselves while being told.
    const auto listeners = closeListeners_;
    for (const auto& [id, fn] : listeners) {
        try {
            fn();
        } catch (...) {
        }
    }
    Handle file = std::move(db_);
    goOn_ = nullptr;
    watches_.clear();
    return file;
}

int Connection::execute(const std::string& sql, const std::vector<Value>& params) {
    Statement st(*this, sql);
    st.bindAll(params);
    while (st.step()) {
    }
    return sqlite3_changes(handle());
}

Connection::Changes Connection::changes() {
    return {sqlite3_total_changes(handle()), scalar("PRAGMA data_version").asInt()};
}

Value Connection::scalar(const std::string& sql, const std::vector<Value>& params) {
    Statement st(*this, sql);
    st.bindAll(params);
    if (!st.step()) return {};
    return st.column(0);
}

std::vector<std::string> Connection::columns(const std::string& table) {
    Statement st(*this, "PRAGMA table_info(" + quoteIdentifier(table) + ")");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.column(1).asText());
    return out;
}

bool Connection::inTransaction() const { return db_ && sqlite3_get_autocommit(db_.get()) == 0; }

namespace {

std::string watchFunction(int id) { return "watched_row_" + std::to_string(id); }

std::string watchTrigger(int id, const char* event) {
    return quoteIdentifier("watch_" + std::to_string(id) + "_" + event);
}

struct WatchTarget {
    std::map<int, std::function<void(std::int64_t)>>* watches;
    int id;
};

}  // namespace

int Connection::watchRows(const std::string& table, const std::vector<std::string>& columns,
                          std::function<void(std::int64_t rowid)> changed) {
    const int id = nextWatch_++;
    const std::string function = watchFunction(id);
    // The engine owns the target from here on, and deletes it with the
    // function (or at once, when the function cannot be made).
    const int rc = sqlite3_create_function_v2(
        handle(), function.c_str(), 1, SQLITE_UTF8, new WatchTarget{&watches_, id},
        [](sqlite3_context* context, int, sqlite3_value** args) {
            const auto* t = static_cast<WatchTarget*>(sqlite3_user_data(context));
            const auto it = t->watches->find(t->id);
            if (it == t->watches->end()) return;
            // An error cannot cross the engine: it fails the statement.
            try {
                it->second(sqlite3_value_int64(args[0]));
            } catch (...) {
                sqlite3_result_error(context, "watching rows failed", -1);
            }
        },
        nullptr, nullptr, [](void* t) { delete static_cast<WatchTarget*>(t); });
    if (rc != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(handle()), rc & 0xff, sqlite3_extended_errcode(handle()));
    watches_.emplace(id, std::move(changed));

    const std::string on = " ON main." + quoteIdentifier(table);
    const std::string call = "SELECT " + function + "(";
    std::string differs = "OLD.rowid IS NOT NEW.rowid";
    for (const std::string& column : columns)
        differs += " OR OLD." + quoteIdentifier(column) + " IS NOT NEW." + quoteIdentifier(column);
    try {
        execute("CREATE TEMP TRIGGER " + watchTrigger(id, "insert") + " AFTER INSERT" + on +
                " BEGIN " + call + "NEW.rowid); END");
        execute("CREATE TEMP TRIGGER " + watchTrigger(id, "delete") + " AFTER DELETE" + on +
                " BEGIN " + call + "OLD.rowid); END");
        execute("CREATE TEMP TRIGGER " + watchTrigger(id, "update") + " AFTER UPDATE" + on +
                " WHEN " + differs + " BEGIN " + call + "OLD.rowid); " + call + "NEW.rowid); END");
    } catch (...) {
        unwatchRows(id);
        throw;
    }
    return id;
}

void Connection::unwatchRows(int id) noexcept {
    if (watches_.erase(id) == 0 || !db_) return;
    for (const char* event : {"insert", "delete", "update"})
        sqlite3_exec(db_.get(), ("DROP TRIGGER IF EXISTS temp." + watchTrigger(id, event)).c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_.get(), watchFunction(id).c_str(), 1, SQLITE_UTF8, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
}

int Connection::addCloseListener(std::function<void()> listener) {
    const int id = nextListener_++;
    closeListeners_.emplace_back(id, std::move(listener));
    return id;
}

void Connection::removeCloseListener(int id) noexcept {
    std::erase_if(closeListeners_, [id](const auto& p) { return p.first == id; });
}

}  // namespace store
