#include "bound/FieldText.h"

namespace bound {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at position i and its code point;
// 0 when the bytes there are not one (overlong forms, surrogates and code
// points above U+10FFFF are not).
int sequenceAt(std::string_view s, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = byte(0);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + static_cast<std::size_t>(length) > s.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(byte(static_cast<std::size_t>(k)))) return 0;
        code = (code << 6) | (byte(static_cast<std::size_t>(k)) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

QString textOfBytes(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        const int length = sequenceAt(bytes, i, code);
        if (length == 0) {
            text +=
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(static_cast<char16_t>(code));
        }
        i += static_cast<std::size_t>(length);
    }
    return text;
}

std::string bytesOfText(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    qsizetype written = 0;
    // The characters since the last escaped byte, in UTF-8.
    const auto writeUpTo = [&](qsizetype end) {
        const QByteArray utf8 = QStringView(text).mid(written, end - written).toUtf8();
        out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Such a unit after a high surrogate is the second half of a character.
        if (unit < kEscapeBase + 0x80 || unit > kEscapeBase + 0xFF ||
            (i > 0 && text[i - 1].isHighSurrogate()))
            continue;
        writeUpTo(i);
        out += static_cast<char>(unit - kEscapeBase);
        written = i + 1;
    }
    writeUpTo(text.size());
    return out;
}

}  // namespace bound
