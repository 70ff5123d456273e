#include "exchange/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "exchange/Utf8.h"
#include "platform/AsciiText.h"

namespace exchange {

namespace {

struct Entity {
    std::string_view name;
    char32_t code;
    // A few names stand for two characters; 0 for the others.
    char32_t second;
    // Browsers also read it without its ';'.
    bool legacy;
};

// Every named reference of HTML, sorted by name for a binary search.
constexpr Entity kEntities[] = {
#include "exchange/HtmlEntities.inc"
};
static_assert(std::is_sorted(std::begin(kEntities), std::end(kEntities),
                             [](const Entity& a, const Entity& b) { return a.name < b.name; }));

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
        std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                         [](const Entity& e, std::string_view n) { return e.name < n; });
    return it != std::end(kEntities) && it->name == name ? &*it : nullptr;
}

char32_t numericCharacter(std::uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
    return value;
}

void appendEntity(std::string& out, const Entity& e) {
    appendUtf8(out, e.code);
    if (e.second) appendUtf8(out, e.second);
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
            appendEntity(out, *e);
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
        appendEntity(out, *e);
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
