/*
 * Runs SQL on a borrowed connection and puts a fixed prefix before the message of a StoreError on
 * its way out.
 */
#include "store/Query.h"

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

namespace store {

Connection& Query::connection() const {
    if (!connection_) throw StoreError("ADOQuery: 没有连接");
    return *connection_;
}

int Query::execute(const std::string& sql, const std::vector<Value>& params) {
    // Taken outside the try, because the error for a missing connection has the prefix already and
    // would get it twice.
    Connection& c = connection();
    try {
        return c.execute(sql, params);
    } catch (const StoreError& e) {
        throw e.retold(std::string("ADOQuery: ") + e.what());
    }
}

std::vector<std::int64_t> Query::rowids(const std::string& sql, const std::vector<Value>& params) {
    Connection& c = connection();
    try {
        Statement st(c, sql);
        st.bindAll(params);
        std::vector<std::int64_t> out;
        while (st.step()) out.push_back(st.columnInt(0));
        return out;
    } catch (const StoreError& e) {
        throw e.retold(std::string("ADOQuery: ") + e.what());
    }
}

}  // namespace store
