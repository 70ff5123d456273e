#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exchange {

// The character set a text file is written in, and the conversion of its
// bytes to UTF-8. Files name it by a byte-order mark or a declaration; files
// that do neither are UTF-8 when they are valid UTF-8 and otherwise GB18030,
// the code page of the Chinese systems that wrote them.
class Charset {
  public:
    static Charset utf8() { return Charset("UTF-8"); }
    static Charset gb18030() { return Charset("GB18030"); }

    // The charset a byte-order mark at the start names, and the mark's length.
    static std::optional<Charset> fromByteOrderMark(std::string_view bytes,
                                                    std::size_t& markLength);
    // The charset a file declares by name (as in a META tag), when it is one
    // this machine can convert. GBK and GB2312 are read as GB18030, which
    // holds both.
    static std::optional<Charset> fromName(std::string_view name);
    // UTF-8 when the bytes are valid UTF-8, else GB18030.
    static Charset guess(std::string_view bytes);

    const std::string& name() const { return name_; }
    bool isUtf8() const { return name_ == "UTF-8"; }

    // Text is converted a piece of this size at a time, so that the UTF-16
    // stage of a conversion stays small.
    static constexpr std::size_t kPieceSize = 1024 * 1024;

    // The text in UTF-8; sequences that are not valid in this charset become
    // U+FFFD.
    std::string toUtf8(std::string_view bytes, std::size_t pieceSize = kPieceSize) const;

    static bool isValidUtf8(std::string_view bytes);

  private:
    explicit Charset(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace exchange
