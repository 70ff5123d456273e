/*
 * Cuts HTML into tokens on demand. Each call to next picks a reader by the character at the
 * position and the one after it, and that reader moves the position past what it took. A start tag
 * also fills the attribute list, and for script, style and title it makes the following call read
 * raw text up to the end tag. Tokens and attributes are views, so the text must outlive them.
 * Truncated puts the position back, so a caller with no more text to add must stop there: asking
 * again gives the same answer.
 */
#include "exchange/HtmlTokenizer.h"

#include <array>

#include "platform/AsciiText.h"

namespace exchange {

namespace {

using platform::isAsciiLetter;
using platform::lowerAscii;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct TagName {
    std::string_view name;
    HtmlTokenizer::Tag tag;
};

constexpr std::array<TagName, 16> kTags{{
    {"a", HtmlTokenizer::Tag::A},
    {"dd", HtmlTokenizer::Tag::Dd},
    {"dl", HtmlTokenizer::Tag::Dl},
    {"dt", HtmlTokenizer::Tag::Dt},
    {"h1", HtmlTokenizer::Tag::Heading},
    {"h2", HtmlTokenizer::Tag::Heading},
    {"h3", HtmlTokenizer::Tag::Heading},
    {"h4", HtmlTokenizer::Tag::Heading},
    {"h5", HtmlTokenizer::Tag::Heading},
    {"h6", HtmlTokenizer::Tag::Heading},
    {"hr", HtmlTokenizer::Tag::Hr},
    {"br", HtmlTokenizer::Tag::Br},
    {"meta", HtmlTokenizer::Tag::Meta},
    {"title", HtmlTokenizer::Tag::Title},
    {"script", HtmlTokenizer::Tag::Script},
    {"style", HtmlTokenizer::Tag::Style},
}};

HtmlTokenizer::Tag tagOf(std::string_view name) {
    for (const TagName& t : kTags)
        if (HtmlTokenizer::equalsLower(name, t.name)) return t.tag;
    return HtmlTokenizer::Tag::Other;
}

}  // namespace

// Only text is lowered here; the second argument must already be in lower case to match.
bool HtmlTokenizer::equalsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lowerAscii(text[i]) != lower[i]) return false;
    return true;
}

std::size_t HtmlTokenizer::findLower(std::string_view text, std::string_view lower) {
    if (lower.empty()) return 0;
    // Adding on the left avoids an unsigned subtraction, which would wrap when lower is longer
    // than text.
    for (std::size_t i = 0; i + lower.size() <= text.size(); ++i)
        if (lowerAscii(text[i]) == lower[0] && equalsLower(text.substr(i, lower.size()), lower))
            return i;
    return std::string_view::npos;
}

// The first match wins: a tag with href=x HREF=y gives x. When the name is not found, value is
// left untouched.
bool HtmlTokenizer::attribute(std::string_view lowerName, std::string_view& value) const {
    for (const auto& [name, v] : attributes_) {
        if (equalsLower(name, lowerName)) {
            value = v;
            return true;
        }
    }
    return false;
}

HtmlTokenizer::Token HtmlTokenizer::next() {
    const std::size_t start = pos_;
    const Token t = token();
    // A reader may have moved pos_ past an opening, and the loop past whole comments before it.
    // Going back to the start lets all of it be read again after refill.
    if (t.kind == Kind::Truncated) pos_ = start;
    return t;
}

HtmlTokenizer::Token HtmlTokenizer::token() {
    // Comments, processing instructions and end tags a browser reads as
    // comments give no token; a loop, not a call, steps over each, so that
    // no run of them can exhaust the stack.
    for (;;) {
        // Tested before the end of the text, so an unclosed script gives Truncated and not End,
        // even when nothing more follows.
        if (!rawTextEnd_.empty()) return rawText();
        if (pos_ >= html_.size()) return {Kind::End, Tag::Other, {}};
        // A '<' that ends the piece may start a tag in the next.
        if (html_[pos_] == '<' && pos_ + 1 == html_.size() && moreFollows_)
            return {Kind::Truncated, Tag::Other, {}};
        if (html_[pos_] != '<' || pos_ + 1 >= html_.size()) return text();
        const char c = html_[pos_ + 1];
        if (isAsciiLetter(c)) return startTag();
        if (c == '/') {
            const Token t = endTag();
            if (t.kind != Kind::Text) return t;
            continue;
        }
        if (c == '!') {
            // A piece that ends in "<!-" also comes this way, finds no '>' and is Truncated; once
            // refilled, it is recognised as a comment.
            if (html_.compare(pos_, 4, "<!--") != 0) {
                pos_ += 2;
                return skipTo(">", Kind::Declaration);
            }
            pos_ += 4;
            const Token t = skipTo("-->", Kind::Text);
            if (t.kind == Kind::Truncated) return t;
            continue;
        }
        if (c != '?') return text();
        pos_ += 2;
        const Token t = skipTo(">", Kind::Text);
        if (t.kind == Kind::Truncated) return t;
    }
}

HtmlTokenizer::Token HtmlTokenizer::text() {
    // Text runs to the next '<' that starts markup; a lone '<' is text.
    const std::size_t start = pos_;
    // token() has already settled that the character at pos_ is text, even if it is '<'. Starting
    // one further on means that a token is never empty and the position always advances.
    std::size_t at = pos_ + 1;
    for (;;) {
        at = html_.find('<', at);
        if (at == std::string_view::npos) at = html_.size();
        // A '<' in last place is left for the next call, which decides by moreFollows_. Text
        // itself is never held back, so a run cut by the end of a piece arrives as two Text
        // tokens.
        if (at + 1 >= html_.size()) break;
        const char c = html_[at + 1];
        if (isAsciiLetter(c) || c == '/' || c == '!' || c == '?') break;
        ++at;
    }
    pos_ = at;
    return {Kind::Text, Tag::Other, html_.substr(start, at - start)};
}

HtmlTokenizer::Token HtmlTokenizer::skipTo(std::string_view terminator, Kind kind) {
    const std::size_t end = html_.find(terminator, pos_);
    if (end == std::string_view::npos) return {Kind::Truncated, Tag::Other, {}};
    const std::string_view inside = html_.substr(pos_, end - pos_);
    pos_ = end + terminator.size();
    return {kind, Tag::Other, inside};
}

HtmlTokenizer::Token HtmlTokenizer::startTag() {
    std::size_t i = pos_ + 1;
    const std::size_t nameStart = i;
    while (i < html_.size() && !isSpace(html_[i]) && html_[i] != '>' && html_[i] != '/') ++i;
    const std::string_view name = html_.substr(nameStart, i - nameStart);
    // Cleared before the tag is known to be complete, so a Truncated tag also drops the attributes
    // of the one before.
    attributes_.clear();
    for (;;) {
        while (i < html_.size() && (isSpace(html_[i]) || html_[i] == '/')) ++i;
        if (i >= html_.size()) break;
        if (html_[i] == '>') {
            pos_ = i + 1;
            const Tag tag = tagOf(name);
            if (tag == Tag::Script)
                rawTextEnd_ = "</script";
            else if (tag == Tag::Style)
                rawTextEnd_ = "</style";
            else if (tag == Tag::Title)
                rawTextEnd_ = "</title";
            return {Kind::StartTag, tag, name};
        }
        // A stray '=' here gives an empty name, but the value branch below still moves i on, so
        // the loop cannot stall.
        const std::size_t attrStart = i;
        while (i < html_.size() && !isSpace(html_[i]) && html_[i] != '>' && html_[i] != '=' &&
               !(html_[i] == '/' && i > attrStart))
            ++i;
        const std::string_view attrName = html_.substr(attrStart, i - attrStart);
        // j looks past blanks for a '=' while i stays behind the name. In "checked href=x" the
        // first attribute thus gets an empty value, and the next round starts before href.
        std::size_t j = i;
        while (j < html_.size() && isSpace(html_[j])) ++j;
        std::string_view value;
        if (j < html_.size() && html_[j] == '=') {
            ++j;
            while (j < html_.size() && isSpace(html_[j])) ++j;
            if (j >= html_.size()) break;
            // A quoted value may contain blanks and '>'; it ends only at the same kind of quote.
            if (html_[j] == '"' || html_[j] == '\'') {
                const std::size_t close = html_.find(html_[j], j + 1);
                if (close == std::string_view::npos) break;
                value = html_.substr(j + 1, close - j - 1);
                i = close + 1;
            } else {
                // A '/' belongs to an unquoted value, so href=a/b/ gives "a/b/".
                const std::size_t valueStart = j;
                while (j < html_.size() && !isSpace(html_[j]) && html_[j] != '>') ++j;
                value = html_.substr(valueStart, j - valueStart);
                i = j;
            }
        }
        attributes_.emplace_back(attrName, value);
    }
    return {Kind::Truncated, Tag::Other, {}};
}

HtmlTokenizer::Token HtmlTokenizer::endTag() {
    std::size_t i = pos_ + 2;
    const std::size_t nameStart = i;
    while (i < html_.size() && !isSpace(html_[i]) && html_[i] != '>' && html_[i] != '/') ++i;
    const std::string_view name = html_.substr(nameStart, i - nameStart);
    // The first '>' ends the tag, even inside quotes, and whatever stands between it and the name
    // is dropped.
    const std::size_t close = html_.find('>', i);
    if (close == std::string_view::npos) return {Kind::Truncated, Tag::Other, {}};
    pos_ = close + 1;
    // "</ 3>" and the like are comments to a browser: they give no token,
    // which the caller learns from a Text kind.
    if (name.empty() || !isAsciiLetter(name[0])) return {Kind::Text, Tag::Other, {}};
    return {Kind::EndTag, tagOf(name), name};
}

HtmlTokenizer::Token HtmlTokenizer::rawText() {
    const std::size_t start = pos_;
    std::size_t at = pos_;
    for (;;) {
        at = html_.find("</", at);
        // Too few characters are left to hold the end tag; its rest may come with the next piece.
        if (at == std::string_view::npos || at + rawTextEnd_.size() > html_.size())
            return {Kind::Truncated, Tag::Other, {}};
        if (equalsLower(html_.substr(at, rawTextEnd_.size()), rawTextEnd_)) break;
        at += 2;
    }
    // pos_ stops in front of the end tag, so with this cleared the next call reads it as an
    // ordinary EndTag.
    rawTextEnd_ = {};
    pos_ = at;
    return {Kind::Text, Tag::Other, html_.substr(start, at - start)};
}

}  // namespace exchange
