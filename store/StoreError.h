#pragma once

#include <stdexcept>
#include <string>

namespace store {

// Every failure of the store travels as this exception, carrying the text
// the general error report shows and, when the engine raised it, the
// engine's result codes, so that callers can tell a locked file from a wrong
// password. Its text never holds the database password.
class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const std::string& message, int code = 0, int extendedCode = 0)
        : std::runtime_error(message), code_(code), extendedCode_(extendedCode) {}

    // The engine's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...); 0
    // for errors the store raises itself.
    int code() const noexcept { return code_; }
    // The extended result code (SQLITE_IOERR_READ, ...); equals code() when
    // the engine gave none.
    int extendedCode() const noexcept { return extendedCode_; }

    // The same error, its codes kept, under another text.
    StoreError retold(const std::string& message) const {
        return StoreError(message, code_, extendedCode_);
    }

  private:
    int code_;
    int extendedCode_;
};

// A commit or a delete that found the stored record changed or deleted by
// another connection since this one read it; nothing was written. Its text
// is meant for the user as it stands.
class ConflictError : public StoreError {
  public:
    using StoreError::StoreError;
};

}  // namespace store
