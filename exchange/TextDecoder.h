#pragma once

#include <QString>
#include <QStringDecoder>
#include <memory>
#include <string>
#include <string_view>

#include "exchange/Charset.h"

namespace exchange {

// Turns the bytes of a text, given in pieces of any size, into UTF-8. What
// comes out does not depend on where the pieces end: a character cut by the
// end of one piece waits for the rest, a byte-order mark is only ever
// skipped by the caller, never here, and each sequence that is not valid in
// the charset becomes one U+FFFD, as it would in the whole text.
class TextDecoder {
  public:
    explicit TextDecoder(const Charset& charset);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Appends the text of the next piece to out; last: no piece follows, so
    // that a character the text ends inside becomes U+FFFD.
    void decode(std::string_view bytes, std::string& out, bool last);

    // Whether a sequence that is not valid in the charset was met (a
    // character cut by the end of the text aside).
    bool replaced() const { return replaced_; }

    // The text of bytes decoded a piece of pieceSize bytes at a time.
    static std::string decodeAll(const Charset& charset, std::string_view bytes,
                                 std::size_t pieceSize);

  private:
    enum class Form { Utf8, Utf16Le, Utf16Be, Gb18030, Other };

    void decodeUtf8(std::string_view bytes, std::string& out, bool last);
    void decodeUtf16(std::string_view bytes, std::string& out, bool last);
    void decodeOther(std::string_view bytes, std::string& out, bool last);
    // Appends U+FFFD for a sequence that is not valid.
    void replace(std::string& out);

    Form form_;
    // The bytes of a character the last piece ended inside.
    std::string pending_;
    // UTF-16: the first half of a surrogate pair the last piece ended with.
    char16_t high_ = 0;
    std::unique_ptr<QStringDecoder> decoder_;
    bool replaced_ = false;
};

}  // namespace exchange
