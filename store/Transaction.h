#pragma once

#include <string>

namespace store {

class Connection;

// A transaction on a connection: rolled back by the destructor unless it was
// committed. Begun inside another one, it is a savepoint of it: its commit
// keeps its changes for the outer transaction to commit, its rollback undoes
// its own changes only.
class Transaction {
  public:
    // How the transaction takes the file's locks: Deferred at its first read
    // or write, Immediate (the usual kind for writers) the write lock at
    // once, Exclusive keeps other connections from reading as well. A
    // savepoint has the locks of the transaction around it.
    enum class Behavior { Deferred, Immediate, Exclusive };

    explicit Transaction(Connection& connection, Behavior behavior = Behavior::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Connection& connection_;
    std::string savepoint_;  // empty for an outermost transaction
    bool done_ = false;
};

}  // namespace store
