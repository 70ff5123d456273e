/*
 * Ties a transaction to an object's lifetime: the constructor begins it, commit() ends it and sets
 * done_, and the destructor rolls back while done_ is unset.
 */
#include "store/Transaction.h"

#include "store/Connection.h"
#include "store/StoreError.h"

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
    if (connection_.inTransaction()) throw StoreError("连接已在事务中, 不能再开始一个事务");
    connection_.execute(beginStatement(behavior));
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        connection_.execute("ROLLBACK");
    } catch (...) {
        // A failed statement may have ended the transaction already.
    }
}

void Transaction::commit() {
    // done_ is set only after COMMIT has returned, so a COMMIT that throws still leaves the
    // rollback to the destructor.
    connection_.execute("COMMIT");
    done_ = true;
}

}  // namespace store
