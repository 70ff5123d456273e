#include "exchange/TextDecoder.h"

#include <QByteArray>
#include <algorithm>

#include "exchange/HtmlTokenizer.h"
#include "exchange/Utf8.h"

namespace exchange {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the well-formed UTF-8 sequence that starts at i, or 0 when
// none does; then `valid` is how many bytes at i start one (at least 1),
// which together read as one U+FFFD. `cut` tells that the bytes end inside
// a sequence that may still be well-formed.
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& valid, bool& cut) {
    const unsigned char lead = byteAt(s, i);
    cut = false;
    valid = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) {
            cut = true;
            return 0;
        }
        const unsigned char b = byteAt(s, i + k);
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
        valid = k + 1;
    }
    return length;
}

// How many bytes at the start of a GB18030 text end where a character
// ends: a lead byte (0x81 to 0xFE) takes one more byte, or three more when
// the next is a digit, valid or not. The converter must see the bytes of
// such a sequence together: given them in two calls, it loses the byte that
// shows them invalid.
std::size_t wholeGb18030(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char lead = byteAt(s, i);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return i;
        const unsigned char second = byteAt(s, i + 1);
        if (second < 0x30 || second > 0x39) {
            i += 2;
            continue;
        }
        if (i + 2 >= s.size()) return i;
        const unsigned char third = byteAt(s, i + 2);
        if (third < 0x81 || third == 0xFF) {
            i += 2;
            continue;
        }
        if (i + 3 >= s.size()) return i;
        i += 4;
    }
    return i;
}

bool sameName(const Charset& c, std::string_view name) {
    return HtmlTokenizer::equalsLower(c.name(), name);
}

}  // namespace

TextDecoder::TextDecoder(const Charset& charset) {
    if (charset.isUtf8()) {
        form_ = Form::Utf8;
    } else if (sameName(charset, "utf-16le")) {
        form_ = Form::Utf16Le;
    } else if (sameName(charset, "utf-16be")) {
        form_ = Form::Utf16Be;
    } else {
        form_ = sameName(charset, "gb18030") ? Form::Gb18030 : Form::Other;
        // A U+FEFF at the start of the bytes given is text: a mark before
        // it has been skipped already.
        decoder_ = std::make_unique<QStringDecoder>(charset.name().c_str(),
                                                    QStringConverter::Flag::ConvertInitialBom);
    }
}

TextDecoder::~TextDecoder() = default;

void TextDecoder::decode(std::string_view bytes, std::string& out, bool last) {
    if (pending_.empty()) {
        switch (form_) {
            case Form::Utf8:
                return decodeUtf8(bytes, out, last);
            case Form::Utf16Le:
            case Form::Utf16Be:
                return decodeUtf16(bytes, out, last);
            case Form::Gb18030:
            case Form::Other:
                return decodeOther(bytes, out, last);
        }
    }
    // The few bytes kept from the last piece go first; the copy is taken only
    // when a character was cut.
    std::string joined = std::move(pending_);
    pending_.clear();
    joined.append(bytes);
    decode(joined, out, last);
}

void TextDecoder::replace(std::string& out) {
    replaced_ = true;
    out.append(kReplacement);
}

void TextDecoder::decodeUtf8(std::string_view bytes, std::string& out, bool last) {
    // Most text is valid: up to the last character, which the piece may cut,
    // it is checked at once and copied as it is.
    std::size_t whole = bytes.size();
    while (whole > 0 && bytes.size() - whole < 3 && (byteAt(bytes, whole - 1) & 0xC0) == 0x80)
        --whole;
    if (whole > 0 && byteAt(bytes, whole - 1) >= 0xC0) --whole;
    if (Charset::isValidUtf8(bytes.substr(0, whole))) {
        out.append(bytes.substr(0, whole));
        bytes.remove_prefix(whole);
    }
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (byteAt(bytes, i) < 0x80) {
            ++i;
            continue;
        }
        std::size_t valid = 0;
        bool cut = false;
        const std::size_t length = sequenceAt(bytes, i, valid, cut);
        if (length > 0) {
            i += length;
            continue;
        }
        out.append(bytes.substr(runStart, i - runStart));
        if (cut && !last) {
            pending_.assign(bytes.substr(i));
            return;
        }
        // A character the whole text ends inside is a cut file, not another charset.
        if (!cut) replaced_ = true;
        out.append(kReplacement);
        i += valid;
        runStart = i;
    }
    out.append(bytes.substr(runStart));
}

void TextDecoder::decodeUtf16(std::string_view bytes, std::string& out, bool last) {
    const bool little = form_ == Form::Utf16Le;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<char16_t>(byteAt(bytes, i));
        const auto second = static_cast<char16_t>(byteAt(bytes, i + 1));
        const char16_t unit = little ? static_cast<char16_t>(first | (second << 8))
                                     : static_cast<char16_t>((first << 8) | second);
        if (high_ != 0) {
            const char16_t high = high_;
            high_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            replace(out);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            high_ = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            replace(out);
        else
            appendUtf8(out, unit);
    }
    if (i < bytes.size()) pending_.assign(bytes.substr(i));
    if (last) {
        if (high_ != 0 || !pending_.empty()) replace(out);
        high_ = 0;
        pending_.clear();
    }
}

void TextDecoder::decodeOther(std::string_view bytes, std::string& out, bool last) {
    if (form_ == Form::Gb18030 && !last) {
        const std::size_t whole = wholeGb18030(bytes);
        pending_.assign(bytes.substr(whole));
        bytes = bytes.substr(0, whole);
    }
    QString text = (*decoder_)(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    replaced_ |= decoder_->hasError();
    if (high_ != 0) {
        text.prepend(QChar(high_));
        high_ = 0;
    }
    // A pair of UTF-16 units the piece ended between is joined with the next.
    if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
        high_ = text.back().unicode();
        text.chop(1);
    }
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string TextDecoder::decodeAll(const Charset& charset, std::string_view bytes,
                                   std::size_t pieceSize) {
    TextDecoder decoder(charset);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(pieceSize, bytes.size() - at);
        decoder.decode(bytes.substr(at, n), out, at + n == bytes.size());
        at += n;
    } while (at < bytes.size());
    return out;
}

}  // namespace exchange
