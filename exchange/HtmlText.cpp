#include "exchange/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "exchange/Utf8.h"
#include "platform/AsciiText.h"

namespace exchange {

namespace {

struct Entity {
    std::string_view name;
    char32_t code;
    // Browsers also read it without its ';'.
    bool legacy;
};

// Sorted by name, for a binary search.
constexpr std::array<Entity, 145> kEntities{{
    {"AElig", 0xC6, true},     {"AMP", 0x26, true},       {"Aacute", 0xC1, true},
    {"Acirc", 0xC2, true},     {"Agrave", 0xC0, true},    {"Aring", 0xC5, true},
    {"Atilde", 0xC3, true},    {"Auml", 0xC4, true},      {"COPY", 0xA9, true},
    {"Ccedil", 0xC7, true},    {"Dagger", 0x2021, false}, {"ETH", 0xD0, true},
    {"Eacute", 0xC9, true},    {"Ecirc", 0xCA, true},     {"Egrave", 0xC8, true},
    {"Euml", 0xCB, true},      {"GT", 0x3E, true},        {"Iacute", 0xCD, true},
    {"Icirc", 0xCE, true},     {"Igrave", 0xCC, true},    {"Iuml", 0xCF, true},
    {"LT", 0x3C, true},        {"Ntilde", 0xD1, true},    {"OElig", 0x152, false},
    {"Oacute", 0xD3, true},    {"Ocirc", 0xD4, true},     {"Ograve", 0xD2, true},
    {"Oslash", 0xD8, true},    {"Otilde", 0xD5, true},    {"Ouml", 0xD6, true},
    {"QUOT", 0x22, true},      {"REG", 0xAE, true},       {"Scaron", 0x160, false},
    {"THORN", 0xDE, true},     {"Uacute", 0xDA, true},    {"Ucirc", 0xDB, true},
    {"Ugrave", 0xD9, true},    {"Uuml", 0xDC, true},      {"Yacute", 0xDD, true},
    {"Yuml", 0x178, false},    {"aacute", 0xE1, true},    {"acirc", 0xE2, true},
    {"acute", 0xB4, true},     {"aelig", 0xE6, true},     {"agrave", 0xE0, true},
    {"amp", 0x26, true},       {"apos", 0x27, false},     {"aring", 0xE5, true},
    {"atilde", 0xE3, true},    {"auml", 0xE4, true},      {"bdquo", 0x201E, false},
    {"brvbar", 0xA6, true},    {"bull", 0x2022, false},   {"ccedil", 0xE7, true},
    {"cedil", 0xB8, true},     {"cent", 0xA2, true},      {"circ", 0x2C6, false},
    {"copy", 0xA9, true},      {"curren", 0xA4, true},    {"dagger", 0x2020, false},
    {"darr", 0x2193, false},   {"deg", 0xB0, true},       {"divide", 0xF7, true},
    {"eacute", 0xE9, true},    {"ecirc", 0xEA, true},     {"egrave", 0xE8, true},
    {"emsp", 0x2003, false},   {"ensp", 0x2002, false},   {"eth", 0xF0, true},
    {"euml", 0xEB, true},      {"euro", 0x20AC, false},   {"fnof", 0x192, false},
    {"frac12", 0xBD, true},    {"frac14", 0xBC, true},    {"frac34", 0xBE, true},
    {"gt", 0x3E, true},        {"hearts", 0x2665, false}, {"hellip", 0x2026, false},
    {"iacute", 0xED, true},    {"icirc", 0xEE, true},     {"iexcl", 0xA1, true},
    {"igrave", 0xEC, true},    {"iquest", 0xBF, true},    {"iuml", 0xEF, true},
    {"laquo", 0xAB, true},     {"larr", 0x2190, false},   {"ldquo", 0x201C, false},
    {"lrm", 0x200E, false},    {"lsaquo", 0x2039, false}, {"lsquo", 0x2018, false},
    {"lt", 0x3C, true},        {"macr", 0xAF, true},      {"mdash", 0x2014, false},
    {"micro", 0xB5, true},     {"middot", 0xB7, true},    {"nbsp", 0xA0, true},
    {"ndash", 0x2013, false},  {"not", 0xAC, true},       {"ntilde", 0xF1, true},
    {"oacute", 0xF3, true},    {"ocirc", 0xF4, true},     {"oelig", 0x153, false},
    {"ograve", 0xF2, true},    {"ordf", 0xAA, true},      {"ordm", 0xBA, true},
    {"oslash", 0xF8, true},    {"otilde", 0xF5, true},    {"ouml", 0xF6, true},
    {"para", 0xB6, true},      {"permil", 0x2030, false}, {"plusmn", 0xB1, true},
    {"pound", 0xA3, true},     {"quot", 0x22, true},      {"raquo", 0xBB, true},
    {"rarr", 0x2192, false},   {"rdquo", 0x201D, false},  {"reg", 0xAE, true},
    {"rlm", 0x200F, false},    {"rsaquo", 0x203A, false}, {"rsquo", 0x2019, false},
    {"sbquo", 0x201A, false},  {"scaron", 0x161, false},  {"sect", 0xA7, true},
    {"shy", 0xAD, true},       {"star", 0x2606, false},   {"sup1", 0xB9, true},
    {"sup2", 0xB2, true},      {"sup3", 0xB3, true},      {"szlig", 0xDF, true},
    {"thinsp", 0x2009, false}, {"thorn", 0xFE, true},     {"tilde", 0x2DC, false},
    {"times", 0xD7, true},     {"trade", 0x2122, false},  {"uacute", 0xFA, true},
    {"uarr", 0x2191, false},   {"ucirc", 0xFB, true},     {"ugrave", 0xF9, true},
    {"uml", 0xA8, true},       {"uuml", 0xFC, true},      {"yacute", 0xFD, true},
    {"yen", 0xA5, true},       {"yuml", 0xFF, true},      {"zwj", 0x200D, false},
    {"zwnj", 0x200C, false},
}};

constexpr std::size_t kLongestLegacy = 6;
constexpr std::size_t kLongestName = 32;

// Numeric references to 0x80..0x9F mean the characters of windows-1252 there,
// as browsers read them.
constexpr std::array<char32_t, 32> kWindows1252{
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

const Entity* findEntity(std::string_view name) {
    const auto it =
        std::lower_bound(kEntities.begin(), kEntities.end(), name,
                         [](const Entity& e, std::string_view n) { return e.name < n; });
    return it != kEntities.end() && it->name == name ? &*it : nullptr;
}

char32_t numericCharacter(std::uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
    return value;
}

bool isAlnum(char c) { return platform::isAsciiDigit(c) || platform::isAsciiLetter(c); }

// Decodes the reference at raw[i] == '&' into out; returns the index after
// it, or i when there is no reference there.
std::size_t decodeReference(std::string& out, std::string_view raw, std::size_t i,
                            HtmlText::Context context) {
    std::size_t j = i + 1;
    if (j < raw.size() && raw[j] == '#') {
        ++j;
        const bool hex = j < raw.size() && (raw[j] == 'x' || raw[j] == 'X');
        if (hex) ++j;
        const std::size_t digits = j;
        std::uint32_t value = 0;
        for (; j < raw.size(); ++j) {
            const int d =
                hex ? hexValue(raw[j]) : (raw[j] >= '0' && raw[j] <= '9' ? raw[j] - '0' : -1);
            if (d < 0) break;
            // Anything past the last code point means the replacement character.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d),
                                            0x110000);
        }
        if (j == digits) return i;
        if (j < raw.size() && raw[j] == ';') ++j;
        appendUtf8(out, numericCharacter(value));
        return j;
    }
    std::size_t end = j;
    while (end < raw.size() && end - j < kLongestName && isAlnum(raw[end])) ++end;
    if (end == j) return i;
    if (end < raw.size() && raw[end] == ';') {
        if (const Entity* e = findEntity(raw.substr(j, end - j))) {
            appendUtf8(out, e->code);
            return end + 1;
        }
        return i;
    }
    // Without ';' only the old names count, longest first.
    for (std::size_t n = std::min(end - j, kLongestLegacy); n >= 2; --n) {
        const Entity* e = findEntity(raw.substr(j, n));
        if (!e || !e->legacy) continue;
        const std::size_t after = j + n;
        if (context == HtmlText::Context::Attribute && after < raw.size() &&
            (isAlnum(raw[after]) || raw[after] == '='))
            return i;
        appendUtf8(out, e->code);
        return after;
    }
    return i;
}

void appendReference(std::string& out, unsigned char c) {
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

}  // namespace

void HtmlText::appendDecoded(std::string& out, std::string_view raw, Context context) {
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, amp - i));
        const std::size_t next = decodeReference(out, raw, amp, context);
        if (next == amp) {
            out += '&';
            i = amp + 1;
        } else {
            i = next;
        }
    }
}

std::string_view HtmlText::trimmedBlanks(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    std::size_t e = s.size();
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

namespace {

// Which blanks a text keeps as they are: none in an attribute value (readers
// may fold them), tabs in a name, tabs and line feeds in notes.
enum class Keep { Nothing, Tabs, TabsAndLineFeeds };

bool plain(unsigned char c, Keep keep) {
    if (c >= 0x20) return c != '&' && c != '<' && c != '>' && c != '"' && c != 0x7F;
    if (c == '\t') return keep != Keep::Nothing;
    return c == '\n' && keep == Keep::TabsAndLineFeeds;
}

// Appends text[from, to) escaped, runs of plain characters at once.
void appendEscaped(std::string& out, std::string_view text, std::size_t from, std::size_t to,
                   Keep keep) {
    while (from < to) {
        std::size_t run = from;
        while (run < to && plain(static_cast<unsigned char>(text[run]), keep)) ++run;
        out.append(text.substr(from, run - from));
        if (run == to) return;
        switch (text[run]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                appendReference(out, static_cast<unsigned char>(text[run]));
        }
        from = run + 1;
    }
}

}  // namespace

void HtmlText::appendEscapedText(std::string& out, std::string_view text, bool rawLineFeeds) {
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1])) --last;
    // Blanks at the ends would be trimmed by a reader.
    for (std::size_t i = 0; i < first; ++i)
        appendReference(out, static_cast<unsigned char>(text[i]));
    appendEscaped(out, text, first, last, rawLineFeeds ? Keep::TabsAndLineFeeds : Keep::Tabs);
    for (std::size_t i = last; i < text.size(); ++i)
        appendReference(out, static_cast<unsigned char>(text[i]));
}

void HtmlText::appendEscapedAttribute(std::string& out, std::string_view text) {
    appendEscaped(out, text, 0, text.size(), Keep::Nothing);
}

}  // namespace exchange
