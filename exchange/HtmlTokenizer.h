#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace exchange {

// Splits HTML into text and tags the tolerant way browsers read it: tag and
// attribute names in any case, attribute values in double, single or no
// quotes, comments and declarations stepped over, the contents of script,
// style and title elements taken as plain text. Tokens point into the text,
// so long attribute values (icons as data: addresses) are never copied.
//
// The text may come in pieces: while more follows, markup cut off by the end
// of the piece is Truncated and the position stays at its start, so that the
// caller can add the next piece (refill) and ask again.
class HtmlTokenizer {
  public:
    enum class Kind {
        Text,  // raw text, references not decoded
        StartTag,
        EndTag,
        Declaration,  // <!DOCTYPE ...> and the like; text() is what is inside
        End,
        Truncated,  // the text ends inside a tag or a comment; position() is its start
    };
    // The elements a bookmark file is made of; the rest are Other.
    enum class Tag { Other, A, Dd, Dl, Dt, Heading, Hr, Br, Meta, Title, Script, Style };

    struct Token {
        Kind kind = Kind::End;
        Tag tag = Tag::Other;
        std::string_view text;
    };

    explicit HtmlTokenizer(std::string_view html, bool moreFollows = false)
        : html_(html), moreFollows_(moreFollows) {}

    // Goes on with new text that starts where position() was.
    void refill(std::string_view html, bool moreFollows) {
        html_ = html;
        pos_ = 0;
        moreFollows_ = moreFollows;
    }

    Token next();
    // Where the next token starts, in bytes.
    std::size_t position() const { return pos_; }

    // An attribute of the last start tag, found by name in any case; the raw
    // value (references not decoded), or nothing when the tag lacks it.
    bool attribute(std::string_view lowerName, std::string_view& value) const;

    static bool equalsLower(std::string_view text, std::string_view lower);
    // Where lower occurs in text, ASCII letters in any case; npos when it does not.
    static std::size_t findLower(std::string_view text, std::string_view lower);
    static bool containsLower(std::string_view text, std::string_view lower) {
        return findLower(text, lower) != std::string_view::npos;
    }

  private:
    Token token();
    Token startTag();
    // An end tag, or a Text kind for one that is a comment to a browser.
    Token endTag();
    Token text();
    Token skipTo(std::string_view terminator, Kind kind);
    Token rawText();

    std::string_view html_;
    bool moreFollows_;
    std::size_t pos_ = 0;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
    // After <script>, <style> or <title>: their end tag, which alone ends their text.
    std::string_view rawTextEnd_;
};

}  // namespace exchange
