#pragma once

#include <stdexcept>
#include <string>

namespace store {

// Every failure of the store travels as this exception, carrying the text
// the general error report shows. Its text never holds the database password.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace store
