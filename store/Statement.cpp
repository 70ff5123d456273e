#include "store/Statement.h"

#include <sqlcipher/sqlite3.h>

#include "store/StoreError.h"

namespace store {

void Statement::Finalizer::operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    stmt_.reset(raw);
    if (rc != SQLITE_OK) throw StoreError(sqlite3_errmsg(db));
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
        rc = sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw StoreError(sqlite3_errmsg(db_));
}

void Statement::bindAll(const std::vector<Value>& values) {
    for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_.get());
    throw StoreError(msg);
}

void Statement::reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_.get()); }

Value Statement::column(int index) const {
    sqlite3_stmt* s = stmt_.get();
    switch (sqlite3_column_type(s, index)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(s, index));
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
            const int n = sqlite3_column_bytes(s, index);
            return Value(std::string(p ? p : "", static_cast<size_t>(n)));
        }
    }
}

long long Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_.get(), index); }

std::string Statement::columnName(int index) const {
    const char* n = sqlite3_column_name(stmt_.get(), index);
    return n ? n : "";
}

}  // namespace store
