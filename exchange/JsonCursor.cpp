/*
 * Walks JSON text with a single position, pos_, that only errors and a failed surrogate pair move
 * back or aside. Callers enter a container, then alternate nextKey or nextElement with exactly one
 * read or skip of the value that follows. The stack first_ records, for each container entered,
 * whether a comma is due before the next member. Reading and skipping apply the same grammar, and
 * every violation ends in fail, which derives line and column from pos_ only then.
 */
#include "exchange/JsonCursor.h"

#include <algorithm>

#include "exchange/Utf8.h"

namespace exchange {

namespace {

// JSON allows these four blanks and no others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters a string must hold escaped.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

}  // namespace

// A byte-order mark is stepped over, not cut off, so positions still count from the start of the
// text given.
JsonCursor::JsonCursor(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

void JsonCursor::fail() const {
    const std::size_t at = std::min(pos_, text_.size());
    const std::string_view before = text_.substr(0, at);
    const std::size_t lineStart = before.rfind('\n') + 1;  // 0 when there is none
    const auto line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    // Characters, not bytes: what follows a UTF-8 lead byte does not count.
    const auto column = static_cast<std::size_t>(
        std::count_if(before.begin() + static_cast<std::ptrdiff_t>(lineStart), before.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    throw Error(at, line + 1, column + 1, pos_ >= text_.size());
}

void JsonCursor::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

// Does not consume the character. Having returned, it guarantees that pos_ is inside the text,
// which skipNumber and the string functions rely on when they index it unchecked.
char JsonCursor::peekChar() {
    skipBlanks();
    if (pos_ >= text_.size()) fail();
    return text_[pos_];
}

void JsonCursor::expect(char c) {
    if (peekChar() != c) fail();
    ++pos_;
}

JsonCursor::Type JsonCursor::peek() {
    switch (peekChar()) {
        case '{':
            return Type::Object;
        case '[':
            return Type::Array;
        case '"':
            return Type::String;
        default:
            return Type::Other;
    }
}

void JsonCursor::enter(char open) {
    expect(open);
    // Checked before the push, so 512 containers may be open and the 513th fails.
    if (first_.size() >= kMaxDepth) fail();
    first_.push_back(true);
}

void JsonCursor::enterObject() { enter('{'); }
void JsonCursor::enterArray() { enter('['); }

// Looks for the closing character before the comma, so an empty container ends at once. In "[1,]"
// the comma is accepted and true returned; the caller then meets "]" where a value must be, and
// reading or skipping it fails.
bool JsonCursor::nextInContainer(char close) {
    if (first_.empty()) fail();
    if (peekChar() == close) {
        ++pos_;
        first_.pop_back();
        return false;
    }
    if (!first_.back()) expect(',');
    first_.back() = false;
    return true;
}

// Leaves the cursor before the key's value, which the caller must read or skip before the next
// call.
bool JsonCursor::nextKey(std::string& key) {
    if (!nextInContainer('}')) return false;
    key.clear();
    if (peekChar() != '"') fail();
    readStringInto(key);
    expect(':');
    return true;
}

bool JsonCursor::nextElement() { return nextInContainer(']'); }

std::string JsonCursor::readString() {
    std::string out;
    if (peekChar() != '"') fail();
    readStringInto(out);
    return out;
}

std::string JsonCursor::readStringOrSkip() {
    if (peek() == Type::String) return readString();
    skipValue();
    return {};
}

void JsonCursor::readStringInto(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
        // Copies plain characters in whole runs; bytes of multi-byte UTF-8 characters pass through
        // unchanged.
        std::size_t run = pos_;
        while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
               !isControl(text_[run]))
            ++run;
        out.append(text_.substr(pos_, run - pos_));
        pos_ = run;
        if (pos_ >= text_.size() || isControl(text_[pos_])) fail();
        if (text_[pos_] == '"') {
            ++pos_;
            return;
        }
        if (pos_ + 1 >= text_.size()) {
            // Moved to the end so that the error says the text was cut short, not that it holds a
            // bad character.
            pos_ = text_.size();
            fail();
        }
        const char e = text_[pos_ + 1];
        pos_ += 2;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const auto unit = [this]() -> char32_t {
                    if (pos_ + 4 > text_.size()) {
                        pos_ = text_.size();
                        fail();
                    }
                    char32_t v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int d = hexValue(text_[pos_ + static_cast<std::size_t>(i)]);
                        if (d < 0) fail();
                        v = v * 16 + static_cast<char32_t>(d);
                    }
                    pos_ += 4;
                    return v;
                };
                char32_t c = unit();
                if (c >= 0xD800 && c <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                    const std::size_t back = pos_;
                    pos_ += 2;
                    const char32_t low = unit();
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    else
                        pos_ = back;
                }
                // A lone half of a surrogate pair is no character.
                appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
                break;
            }
            default:
                // Puts the error at the character after the backslash.
                pos_ -= 1;
                fail();
        }
    }
}

// Accepts the same strings as readStringInto without storing them. Surrogates need no check here,
// since a lone half is not an error there either.
void JsonCursor::skipString() {
    ++pos_;
    for (;;) {
        while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
               !isControl(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size() || isControl(text_[pos_])) fail();
        if (text_[pos_] == '"') {
            ++pos_;
            return;
        }
        ++pos_;
        if (pos_ >= text_.size()) fail();
        const char e = text_[pos_];
        if (e == 'u') {
            for (int i = 0; i < 4; ++i)
                if (++pos_ >= text_.size() || hexValue(text_[pos_]) < 0) fail();
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
            fail();
        }
        ++pos_;
    }
}

void JsonCursor::skipKey() {
    if (peekChar() != '"') fail();
    skipString();
    expect(':');
}

void JsonCursor::skipLiteral(std::string_view word) {
    for (const char c : word) {
        if (pos_ >= text_.size() || text_[pos_] != c) fail();
        ++pos_;
    }
}

// Requires at least one digit, which rejects "-", "1." and "1e". Any character that starts no
// value also ends up failing here, by way of skipScalar and skipNumber.
void JsonCursor::skipDigits() {
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) fail();
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
}

void JsonCursor::skipNumber() {
    if (text_[pos_] == '-') ++pos_;
    // A leading zero stands alone: "01" stops after the 0, and the 1 then fails where a comma, a
    // closing character or the end is expected.
    if (pos_ < text_.size() && text_[pos_] == '0')
        ++pos_;
    else
        skipDigits();
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        skipDigits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        skipDigits();
    }
}

void JsonCursor::skipScalar() {
    switch (peekChar()) {
        case 't':
            return skipLiteral("true");
        case 'f':
            return skipLiteral("false");
        case 'n':
            return skipLiteral("null");
        default:
            return skipNumber();
    }
}

void JsonCursor::skipValue() {
    // Nesting is kept in a list, not in calls, so that no input can exhaust
    // the stack: the closing character of each container entered here.
    std::vector<char> open;
    for (;;) {
        const char c = peekChar();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            // Counts the containers entered through the cursor as well, so the limit is the same
            // whether a value is read or skipped.
            if (first_.size() + open.size() >= kMaxDepth) fail();
            // An empty container is already a complete value. For {"a":[1]} both closers are
            // pushed, the 1 is skipped, and the inner loop pops "]" and then "}" before returning.
            if (peekChar() != close) {
                open.push_back(close);
                if (close == '}') skipKey();
                continue;
            }
            ++pos_;
        } else if (c == '"') {
            skipString();
        } else {
            skipScalar();
        }
        // After a value: close what ends here, then step to the next member.
        for (;;) {
            if (open.empty()) return;
            const char after = peekChar();
            if (after == open.back()) {
                ++pos_;
                open.pop_back();
                continue;
            }
            expect(',');
            if (open.back() == '}') skipKey();
            break;
        }
    }
}

void JsonCursor::finish() {
    skipBlanks();
    if (pos_ < text_.size()) fail();
}

}  // namespace exchange
