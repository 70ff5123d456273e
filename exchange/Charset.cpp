#include "exchange/Charset.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cctype>

#include "exchange/TextDecoder.h"

namespace exchange {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Alias {
    std::string_view alias;
    std::string_view charset;
};

// Names that browsers read as another, wider charset than the one they name.
constexpr std::array<Alias, 19> kAliases{{
    {"utf-8", "UTF-8"},           {"utf8", "UTF-8"},         {"unicode-1-1-utf-8", "UTF-8"},
    {"gb2312", "GB18030"},        {"gbk", "GB18030"},        {"gb18030", "GB18030"},
    {"x-gbk", "GB18030"},         {"cp936", "GB18030"},      {"ms936", "GB18030"},
    {"windows-936", "GB18030"},   {"euc-cn", "GB18030"},     {"csgb2312", "GB18030"},
    {"chinese", "GB18030"},       {"utf-16", "UTF-16LE"},    {"unicode", "UTF-16LE"},
    {"us-ascii", "windows-1252"}, {"ascii", "windows-1252"}, {"iso-8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
}};

}  // namespace

std::optional<Charset> Charset::fromByteOrderMark(std::string_view bytes, std::size_t& markLength) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        markLength = 3;
        return Charset("UTF-8");
    }
    if (bytes.starts_with("\xFF\xFE")) {
        markLength = 2;
        return Charset("UTF-16LE");
    }
    if (bytes.starts_with("\xFE\xFF")) {
        markLength = 2;
        return Charset("UTF-16BE");
    }
    markLength = 0;
    return std::nullopt;
}

std::optional<Charset> Charset::fromName(std::string_view name) {
    const std::string wanted = lower(name);
    for (const Alias& a : kAliases)
        if (a.alias == wanted) return Charset(std::string(a.charset));
    // A name is printable ASCII; anything else (a NUL above all, which would
    // end the name the converter is asked for early) names no charset.
    if (wanted.empty() || !std::all_of(wanted.begin(), wanted.end(),
                                       [](unsigned char c) { return c > ' ' && c < 0x7F; }))
        return std::nullopt;
    const QStringDecoder decoder(wanted.c_str());
    if (!decoder.isValid()) return std::nullopt;
    // A charset goes by its standard name, so that other names of the Unicode
    // forms and of GB18030 (such as "utf_8", "cp1208" or "windows-54936")
    // take the decoding made for them, which keeps the text the same however
    // it is cut into pieces. UTF-32 and the system's own code page are no
    // charsets of a web page.
    const char* canonical = decoder.name();
    const auto encoding = canonical ? QStringConverter::encodingForName(canonical) : std::nullopt;
    if (!encoding) {
        if (canonical && QStringDecoder(canonical).isValid()) return Charset(canonical);
        return Charset(wanted);
    }
    switch (*encoding) {
        case QStringConverter::Utf8:
            return utf8();
        case QStringConverter::Utf16:
        case QStringConverter::Utf16LE:
            return Charset("UTF-16LE");
        case QStringConverter::Utf16BE:
            return Charset("UTF-16BE");
        case QStringConverter::Latin1:
            return Charset("windows-1252");
        default:
            return std::nullopt;
    }
}

Charset Charset::guess(std::string_view bytes) { return isValidUtf8(bytes) ? utf8() : gb18030(); }

bool Charset::isValidUtf8(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

std::string Charset::toUtf8(std::string_view bytes, std::size_t pieceSize) const {
    if (isUtf8() && isValidUtf8(bytes)) return std::string(bytes);
    return TextDecoder::decodeAll(*this, bytes, pieceSize);
}

}  // namespace exchange
