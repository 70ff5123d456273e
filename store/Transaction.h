#pragma once

namespace store {

class Connection;

// A transaction on a connection: rolled back by the destructor unless it was
// committed. A connection holds one at a time; a piece of work that must be
// undone on its own inside a larger one takes a Savepoint instead.
class Transaction {
  public:
    // How the transaction takes the file's locks: Deferred at its first read
    // or write, Immediate (the usual kind for writers) the write lock at
    // once, Exclusive keeps other connections from reading as well.
    enum class Behavior { Deferred, Immediate, Exclusive };

    // Throws StoreError when the connection is in a transaction already,
    // whose locks would not be the ones asked for.
    explicit Transaction(Connection& connection, Behavior behavior = Behavior::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace store
