#include "store/ViewOptions.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace store {

namespace {

namespace options = names::viewOptions;

std::string table() { return quoteIdentifier(options::kTable); }

}  // namespace

std::optional<Value> readViewOption(Connection& connection, const std::string& name) {
    if (connection.columns(options::kTable).empty()) return std::nullopt;
    Statement row(connection, "SELECT " + quoteIdentifier(options::kValue) + " FROM " + table() +
                                  " WHERE " + quoteIdentifier(options::kName) + " = ?");
    row.bindAll({Value(name)});
    if (!row.step()) return std::nullopt;
    return row.column(0);
}

void saveViewOption(Connection& connection, const std::string& name, const Value& value) {
    Transaction transaction(connection);
    createViewOptionsTable(connection);
    connection.execute("INSERT OR REPLACE INTO " + table() + " (" +
                           quoteIdentifier(options::kName) + ", " +
                           quoteIdentifier(options::kValue) + ") VALUES (?, ?)",
                       {Value(name), value});
    transaction.commit();
}

}  // namespace store
