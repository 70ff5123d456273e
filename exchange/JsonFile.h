#pragma once

#include <string>
#include <string_view>

#include "exchange/Charset.h"
#include "exchange/JsonCursor.h"

namespace exchange {

// What the JSON readers tell the user about a JSON file they cannot read.
class JsonFile {
  public:
    // "文件 X 不完整..." when the text just ends, "文件 X 已损坏: 第 L 行第 C
    // 列..." otherwise.
    static std::string damaged(const std::string& path, const JsonCursor::Error& e);
    // The JSON text of a file's bytes: a UTF-8 byte-order mark dropped,
    // anything not valid UTF-8 replaced, converted pieceSize bytes at a time.
    static std::string utf8Text(std::string bytes, std::size_t pieceSize = Charset::kPieceSize);
};

}  // namespace exchange
