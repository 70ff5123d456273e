#pragma once

#include <string>
#include <string_view>

namespace exchange {

// Character references in HTML text, both ways.
class HtmlText {
  public:
    // Where the text stands: in an attribute value, a named reference without
    // its ';' is left alone when a letter, digit or '=' follows it, as
    // browsers do, so that addresses such as "?a=1&copy=2" keep their text.
    enum class Context { Content, Attribute };

    // Appends the text with its references decoded: every named one of
    // HTML, decimal and hexadecimal ones. Unknown references stay as written.
    static void appendDecoded(std::string& out, std::string_view raw,
                              Context context = Context::Content);
    static std::string decoded(std::string_view raw, Context context = Context::Content) {
        // Only &nGt; and &nLt; are shorter than what they stand for, so this
        // is nearly always enough and the text keeps no spare room.
        std::string out;
        out.reserve(raw.size());
        appendDecoded(out, raw, context);
        return out;
    }

    // The text as element content that a reader trimming blanks and then
    // decoding references gives back exactly: markup characters, carriage
    // returns, control characters and the blanks at either end become
    // references; line feeds inside stay line feeds when rawLineFeeds, else
    // they become references too.
    static void appendEscapedText(std::string& out, std::string_view text, bool rawLineFeeds);
    // The text as a double-quoted attribute value.
    static void appendEscapedAttribute(std::string& out, std::string_view text);

    // Blanks of HTML markup, the characters a reader trims.
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    static std::string_view trimmedBlanks(std::string_view s);
};

}  // namespace exchange
