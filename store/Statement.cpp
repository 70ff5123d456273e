/*
 * Wraps one SQLite prepared statement: values are bound, step() is called until it returns false,
 * and reset() readies it for other values. A failed engine call becomes a StoreError with the text
 * and codes read from the connection, so they are read before another call on it can replace them.
 */
#include "store/Statement.h"

#include <sqlcipher/sqlite3.h>

#include <string>

#include "store/Connection.h"
#include "store/StoreError.h"

namespace store {

void Statement::Finalizer::operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.handle()) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // Ownership is taken before the result is checked; after a failed prepare the pointer is null,
    // which the unique_ptr simply holds.
    stmt_.reset(raw);
    if (rc != SQLITE_OK) fail();
}

void Statement::fail() const {
    throw StoreError(sqlite3_errmsg(db_), sqlite3_errcode(db_), sqlite3_extended_errcode(db_));
}

void Statement::bind(int index, const Value& value) {
    sqlite3_stmt* s = stmt_.get();
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(s, index);
    } else if (value.isInteger()) {
        rc = sqlite3_bind_int64(s, index, value.asInt());
    } else if (value.isReal()) {
        rc = sqlite3_bind_double(s, index, value.asReal());
    } else {
        const std::string& t = std::get<std::string>(value.raw());
        // SQLITE_TRANSIENT makes the engine copy the text at once, so the Value may go away before
        // the statement runs.
        rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail();
}

int Statement::parameterIndex(std::string_view name) const {
    const int index = sqlite3_bind_parameter_index(stmt_.get(), std::string(name).c_str());
    // SQLite numbers parameters from 1 and answers 0 for an unknown name. That sets no error on
    // the connection, so the exception is built here and not by fail().
    if (index == 0)
        throw StoreError("语句没有参数 " + std::string(name), SQLITE_RANGE, SQLITE_RANGE);
    return index;
}

void Statement::bind(std::string_view name, const Value& value) {
    bind(parameterIndex(name), value);
}

void Statement::bindText(int index, std::string_view text) {
    // An empty view may have no data at all, which the engine would take for null.
    const char* data = text.data() ? text.data() : "";
    if (sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) !=
        SQLITE_OK)
        fail();
}

void Statement::bindText(std::string_view name, std::string_view text) {
    bindText(parameterIndex(name), text);
}

void Statement::bindAll(const std::vector<Value>& values) {
    for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

// A failed step leaves the statement reset but its parameters still bound, since only reset()
// clears them.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error is read before the reset, which would replace it.
    const StoreError error(sqlite3_errmsg(db_), rc & 0xff, sqlite3_extended_errcode(db_));
    sqlite3_reset(stmt_.get());
    throw error;
}

void Statement::reset() noexcept {
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is ignored. It keeps the bindings, hence the separate call that drops them.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_.get()); }

void Statement::checkColumn(int index) const {
    if (index < 0 || index >= columnCount())
        throw StoreError("语句的结果没有第 " + std::to_string(index) + " 列", SQLITE_RANGE,
                         SQLITE_RANGE);
}

bool Statement::isNull(int index) const {
    checkColumn(index);
    return sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL;
}

bool Statement::isText(int index) const {
    checkColumn(index);
    return sqlite3_column_type(stmt_.get(), index) == SQLITE_TEXT;
}

std::string_view Statement::text(int index) const {
    checkColumn(index);
    sqlite3_stmt* s = stmt_.get();
    // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
    // byte count must be that of the converted text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    if (!p) return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(s, index))};
}

Value Statement::column(int index) const {
    checkColumn(index);
    sqlite3_stmt* s = stmt_.get();
    // The type is asked first because reading a value in another form can convert it and make the
    // type unreliable. Blobs fall under default and come back as strings of their bytes.
    switch (sqlite3_column_type(s, index)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(s, index));
        default:
            return Value(std::string(text(index)));
    }
}

long long Statement::columnInt(int index) const {
    checkColumn(index);
    // A null reads as 0 here; isNull() tells it from a stored 0.
    return sqlite3_column_int64(stmt_.get(), index);
}

}  // namespace store
