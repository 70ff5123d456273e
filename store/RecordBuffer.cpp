#include "store/RecordBuffer.h"

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Statement.h"

namespace store {

// quotedTable goes into the SQL as it is, so it must come already quoted. columns_ has to be
// declared before stored_ and typed_, which take their size from it.
RecordBuffer::RecordBuffer(Connection& connection, std::string quotedTable,
                           std::vector<std::string> columns)
    : connection_(connection),
      quotedTable_(std::move(quotedTable)),
      columns_(std::move(columns)),
      stored_(columns_.size()),
      typed_(columns_.size()) {}

RecordBuffer::~RecordBuffer() = default;

void RecordBuffer::read(std::int64_t rowid) {
    readKeepingTyped(rowid);
    revert();
}

void RecordBuffer::readKeepingTyped(std::int64_t rowid) {
    std::vector<Value> record(columns_.size());
    if (rowid >= 0) {
        if (!recordQuery_) {
            std::string sql = "SELECT ";
            for (size_t i = 0; i < columns_.size(); ++i)
                sql += (i ? ", " : "") + quoteIdentifier(columns_[i]);
            recordQuery_ = std::make_unique<Statement>(
                connection_, sql + " FROM " + quotedTable_ + " WHERE rowid = ?");
        }
        Statement& query = *recordQuery_;
        query.reset();
        query.bind(1, Value(static_cast<long long>(rowid)));
        if (query.step())
            for (size_t i = 0; i < columns_.size(); ++i)
                record[i] = query.column(static_cast<int>(i));
        query.reset();
    }
    stored_ = std::move(record);
}

void RecordBuffer::startEdit() { revert(); }

void RecordBuffer::startNew() {
    typed_.assign(columns_.size(), Value());
    modified_ = false;
}

void RecordBuffer::revert() {
    typed_ = stored_;
    modified_ = false;
}

void RecordBuffer::clear() {
    stored_.assign(columns_.size(), Value());
    revert();
}

void RecordBuffer::set(int column, const Value& value) {
    typed_[column] = value;
    modified_ = true;
}

std::string RecordBuffer::checkedCondition(std::vector<Value>& params) const {
    std::string condition;
    for (const int column : checkedColumns_) {
        // IS rather than =, because NULL = NULL is not true in SQL and a stored null would never
        // match.
        condition += " AND " + quoteIdentifier(columns_[column]) + " IS ?";
        params.push_back(stored_[column]);
    }
    return condition;
}

RecordBuffer::Update RecordBuffer::update(std::int64_t rowid) {
    std::string sets;
    std::vector<Value> params;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (typed_[i] == stored_[i]) continue;
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(columns_[i]) + " = ?";
        params.push_back(typed_[i]);
    }
    if (sets.empty()) return Update::Nothing;
    // The marks are filled by position: new values, rowid, then stored values. With a checked
    // column b changed from 1 to 2, SET b = ? WHERE rowid = ? AND b IS ? gets 2, the rowid and 1.
    params.emplace_back(static_cast<long long>(rowid));
    const std::string where = " WHERE rowid = ?" + checkedCondition(params);
    return connection_.execute("UPDATE " + quotedTable_ + " SET " + sets + where, params) == 0
               ? Update::Refused
               : Update::Written;
}

std::int64_t RecordBuffer::insertTyped() {
    std::string names, marks;
    std::vector<Value> params;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (typed_[i].isNull()) continue;
        names += (names.empty() ? "" : ", ") + quoteIdentifier(columns_[i]);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(typed_[i]);
    }
    connection_.execute(
        names.empty() ? "INSERT INTO " + quotedTable_ + " DEFAULT VALUES"
                      : "INSERT INTO " + quotedTable_ + " (" + names + ") VALUES (" + marks + ")",
        params);
    return connection_.scalar("SELECT last_insert_rowid()").asInt();
}

bool RecordBuffer::remove(std::int64_t rowid) {
    std::vector<Value> params{Value(static_cast<long long>(rowid))};
    const std::string where = " WHERE rowid = ?" + checkedCondition(params);
    return connection_.execute("DELETE FROM " + quotedTable_ + where, params) > 0;
}

bool RecordBuffer::exists(std::int64_t rowid) {
    return connection_
               .scalar("SELECT count(*) FROM " + quotedTable_ + " WHERE rowid = ?",
                       {Value(static_cast<long long>(rowid))})
               .asInt() > 0;
}

}  // namespace store
