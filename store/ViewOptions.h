#pragma once

#include <optional>
#include <string>

#include "store/Value.h"

namespace store {

class Connection;

// The view's settings that the settings row has no field for, kept by name
// in a table of their own.

// The value kept under the name; nothing when none is (nor the table).
std::optional<Value> readViewOption(Connection& connection, const std::string& name);
// Keeps the value under the name, making the table when it is not there.
void saveViewOption(Connection& connection, const std::string& name, const Value& value);

}  // namespace store
