/*
 * Holds what the JSON readers share: the wording of a parse error and the preparation of raw bytes
 * for JsonCursor.
 */
#include "exchange/JsonFile.h"

#include "exchange/Charset.h"

namespace exchange {

std::string JsonFile::damaged(const std::string& path, const JsonCursor::Error& e) {
    if (e.atEnd())
        return "文件 " + path + " 不完整: 内容在第 " + std::to_string(e.position()) +
               " 个字节处中断, 文件可能正在被浏览器写入或被截断了";
    return "文件 " + path + " 已损坏: 第 " + std::to_string(e.line()) + " 行第 " +
           std::to_string(e.column()) + " 列 (第 " + std::to_string(e.position()) +
           " 个字节) 处的内容不是有效的 JSON";
}

std::string JsonFile::utf8Text(std::string bytes, std::size_t pieceSize) {
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    // Valid text is handed back without being converted; only text with invalid bytes pays for the
    // pass in pieces.
    if (Charset::isValidUtf8(bytes)) return bytes;
    return Charset::utf8().toUtf8(bytes, pieceSize);
}

}  // namespace exchange
