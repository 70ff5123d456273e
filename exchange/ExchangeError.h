#pragma once

#include <stdexcept>
#include <string>

namespace exchange {

// Why bookmarks could not be read, imported or exported: a plain message
// that names the file and says what is wrong, for the user to read.
class ExchangeError : public std::runtime_error {
  public:
    explicit ExchangeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace exchange
