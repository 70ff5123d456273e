#pragma once

#include <string>

namespace store {

class Connection;

// A part of the transaction open on a connection that can be undone on its
// own: rolled back to and released by the destructor unless it was released
// before. Releasing keeps its changes for the transaction around it, which
// alone writes them to the file.
class Savepoint {
  public:
    // Throws StoreError outside a transaction, where the savepoint would
    // quietly be a deferred transaction of its own that its release commits.
    explicit Savepoint(Connection& connection);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

  private:
    Connection& connection_;
    std::string name_;
    bool done_ = false;
};

}  // namespace store
