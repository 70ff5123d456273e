#pragma once

#include <string>
#include <string_view>

#include "exchange/JsonCursor.h"

namespace exchange {

// What the JSON readers tell the user about a JSON file they cannot read.
class JsonFile {
  public:
    // "文件 X 不完整..." when the text just ends, "文件 X 已损坏..." otherwise.
    static std::string damaged(const std::string& path, const JsonCursor::Error& e);
    // The JSON text of a file's bytes: a UTF-8 byte-order mark dropped,
    // anything not valid UTF-8 replaced.
    static std::string utf8Text(std::string bytes);
};

}  // namespace exchange
