#include "exchange/JsonCursor.h"

#include "exchange/Utf8.h"

namespace exchange {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

JsonCursor::JsonCursor(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

void JsonCursor::fail() const { throw Error(pos_, pos_ >= text_.size()); }

void JsonCursor::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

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
    if (first_.size() >= kMaxDepth) fail();
    first_.push_back(true);
}

void JsonCursor::enterObject() { enter('{'); }
void JsonCursor::enterArray() { enter('['); }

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
        std::size_t run = pos_;
        while (run < text_.size() && text_[run] != '"' && text_[run] != '\\') ++run;
        out.append(text_.substr(pos_, run - pos_));
        pos_ = run;
        if (pos_ >= text_.size()) fail();
        if (text_[pos_] == '"') {
            ++pos_;
            return;
        }
        if (pos_ + 1 >= text_.size()) {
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
                pos_ -= 1;
                fail();
        }
    }
}

void JsonCursor::skipString() {
    ++pos_;
    for (;;) {
        while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\') ++pos_;
        if (pos_ >= text_.size()) fail();
        if (text_[pos_] == '"') {
            ++pos_;
            return;
        }
        pos_ += 2;
        if (pos_ > text_.size()) {
            pos_ = text_.size();
            fail();
        }
    }
}

void JsonCursor::skipScalar() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (isBlank(c) || c == ',' || c == '}' || c == ']' || c == ':') break;
        if (c == '{' || c == '[' || c == '"') fail();
        ++pos_;
    }
    // A number or literal running into the end may have been cut.
    if (pos_ >= text_.size() || pos_ == start) fail();
}

void JsonCursor::skipValue() {
    // Nesting is counted, not recursed into, so that no input can exhaust the stack.
    std::size_t depth = 0;
    do {
        const char c = peekChar();
        if (c == '{' || c == '[') {
            ++pos_;
            ++depth;
            if (peekChar() == (c == '{' ? '}' : ']')) {
                ++pos_;
                --depth;
            } else if (c == '{') {
                if (peekChar() != '"') fail();
                skipString();
                expect(':');
                continue;
            } else {
                continue;
            }
        } else if (c == '"') {
            skipString();
        } else {
            skipScalar();
        }
        // After a value: close what ends here, then step to the next member.
        while (depth > 0) {
            const char after = peekChar();
            if (after == '}' || after == ']') {
                ++pos_;
                --depth;
                continue;
            }
            expect(',');
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == '"') {
                // In an object the next member starts with its key; in an
                // array a string is simply the next value.
                const std::size_t at = pos_;
                skipString();
                if (peekChar() == ':') {
                    ++pos_;
                } else {
                    pos_ = at;
                }
            }
            break;
        }
    } while (depth > 0);
}

}  // namespace exchange
