#include "store/Savepoint.h"

#include <cstdint>

#include "store/Connection.h"
#include "store/StoreError.h"

namespace store {

Savepoint::Savepoint(Connection& connection)
    : connection_(connection),
      // Named after the object, so that savepoints nested in each other differ.
      name_("savepoint_" + std::to_string(reinterpret_cast<std::uintptr_t>(this))) {
    if (!connection_.inTransaction()) throw StoreError("保存点只能在事务中开始");
    connection_.execute("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
    if (done_) return;
    try {
        connection_.execute("ROLLBACK TO " + name_);
        connection_.execute("RELEASE " + name_);
    } catch (...) {
        // A failed statement may have ended the transaction, and the savepoint with it.
    }
}

void Savepoint::release() {
    connection_.execute("RELEASE " + name_);
    done_ = true;
}

}  // namespace store
