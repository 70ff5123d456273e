#include "store/ValueCache.h"

#include <algorithm>

#include "store/SqlText.h"
#include "store/Statement.h"

namespace store {

namespace {

// Rows read at once, from a little before the row asked for: a view that
// scrolls either way finds its neighbours read.
constexpr int kChunk = 128;
constexpr int kBefore = kChunk / 4;
constexpr size_t kRowLimit = 8192;

}  // namespace

ValueCache::ValueCache(Connection& connection, std::string quotedTable,
                       std::vector<std::string> columns)
    : connection_(connection),
      quotedTable_(std::move(quotedTable)),
      columns_(std::move(columns)),
      slotOf_(columns_.size(), -1) {}

ValueCache::~ValueCache() = default;

Value ValueCache::value(const std::vector<std::int64_t>& rows, int index, int column) {
    if (index < 0 || index >= static_cast<int>(rows.size())) return {};
    if (slotOf_[column] < 0) {
        // A column not read so far: every chunk reads it from now on.
        slotOf_[column] = static_cast<int>(wanted_.size());
        wanted_.push_back(column);
        chunkQuery_.reset();
        values_.clear();
    }
    const auto it = values_.find(rows[index]);
    if (it != values_.end()) return it->second[slotOf_[column]];
    readChunk(rows, index);
    return values_[rows[index]][slotOf_[column]];
}

Statement& ValueCache::chunkQuery() {
    if (!chunkQuery_) {
        std::string sql = "SELECT rowid";
        for (const int column : wanted_) sql += ", " + quoteIdentifier(columns_[column]);
        sql += " FROM " + quotedTable_ + " WHERE rowid IN (?";
        for (int i = 1; i < kChunk; ++i) sql += ", ?";
        chunkQuery_ = std::make_unique<Statement>(connection_, sql + ")");
    }
    return *chunkQuery_;
}

void ValueCache::readChunk(const std::vector<std::int64_t>& rows, int index) {
    if (values_.size() > kRowLimit) values_.clear();
    const int count = static_cast<int>(rows.size());
    const int from = std::max(0, std::min(index - kBefore, count - kChunk));
    const int to = std::min(count, from + kChunk);
    Statement& query = chunkQuery();
    query.reset();
    // A view shorter than a chunk fills the places left with its last row.
    for (int i = 0; i < kChunk; ++i)
        query.bind(i + 1, Value(static_cast<long long>(rows[std::min(from + i, to - 1)])));
    // Kept only once the whole chunk is read, so that a failed reading
    // leaves no row looking empty.
    std::unordered_map<std::int64_t, std::vector<Value>> chunk;
    while (query.step()) {
        std::vector<Value>& row = chunk[query.columnInt(0)];
        row.reserve(wanted_.size());
        for (size_t slot = 0; slot < wanted_.size(); ++slot)
            row.push_back(query.column(static_cast<int>(slot) + 1));
    }
    query.reset();
    const std::vector<Value> absent(wanted_.size());
    for (int i = from; i < to; ++i) {
        const auto found = chunk.find(rows[i]);
        if (found != chunk.end())
            values_.insert_or_assign(rows[i], std::move(found->second));
        else
            values_.insert_or_assign(rows[i], absent);
    }
}

}  // namespace store
