#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace bound {

// A field's stored bytes as the text a control edits, and back, such that
// what the user does not change is stored again byte for byte. Valid UTF-8
// becomes its characters. A byte that is not part of valid UTF-8 (a text
// written in another code page, a damaged one) becomes the lone surrogate
// U+DC80..U+DCFF: the text controls keep it where it stands and show it as a
// mark of its own, and it turns back into the same byte. No valid UTF-8
// decodes to a lone surrogate, so the two never mix.
QString textOfBytes(std::string_view bytes);
std::string bytesOfText(const QString& text);

}  // namespace bound
