#include "store/Transaction.h"

#include <cstdint>
#include <string>

#include "store/Connection.h"

namespace store {

namespace {

const char* beginStatement(Transaction::Behavior behavior) {
    switch (behavior) {
        case Transaction::Behavior::Deferred:
            return "BEGIN DEFERRED";
        case Transaction::Behavior::Exclusive:
            return "BEGIN EXCLUSIVE";
        case Transaction::Behavior::Immediate:
            break;
    }
    return "BEGIN IMMEDIATE";
}

}  // namespace

Transaction::Transaction(Connection& connection, Behavior behavior) : connection_(connection) {
    if (!connection_.inTransaction()) {
        connection_.execute(beginStatement(behavior));
        return;
    }
    // Named after the object, so that savepoints nested in each other differ.
    savepoint_ = "nested_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    connection_.execute("SAVEPOINT " + savepoint_);
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        if (savepoint_.empty()) {
            connection_.execute("ROLLBACK");
        } else {
            connection_.execute("ROLLBACK TO " + savepoint_);
            connection_.execute("RELEASE " + savepoint_);
        }
    } catch (...) {
        // A failed statement may have ended the transaction already.
    }
}

void Transaction::commit() {
    connection_.execute(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
    done_ = true;
}

}  // namespace store
