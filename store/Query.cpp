#include "store/Query.h"

#include "store/Connection.h"
#include "store/StoreError.h"

namespace store {

int Query::execute(const std::string& sql, const std::vector<Value>& params) {
    if (!connection_) throw StoreError("ADOQuery: 没有连接");
    try {
        return connection_->execute(sql, params);
    } catch (const StoreError& e) {
        throw e.retold(std::string("ADOQuery: ") + e.what());
    }
}

}  // namespace store
