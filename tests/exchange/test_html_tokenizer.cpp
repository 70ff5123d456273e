/*
 * Checks that the tokens do not depend on how the markup is handed over. One helper runs the
 * tokenizer over one or two pieces and turns the tokens into lines. The tests compare those lines
 * for every cut into two pieces with the lines of the uncut text, and expect a final "truncated"
 * where markup is left open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/HtmlTokenizer.h"

using exchange::HtmlTokenizer;

namespace {

const std::string kMarkup =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- a -- comment -->"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT='text/html; charset=UTF-8'>"
    "<script>if (a < b) x = '</DL>';</script><?xml version?>"
    "<DL><p><DT><A HREF=\"http://a/?x=1&amp;y=2\" ICON=data:xyz ADD_DATE=1>Name &lt; 1 < 2</A>"
    "<DD>中文 notes</ 3><hr/></DL>\n";

// The tokens as one line each, runs of text joined: pieces may split text.
std::vector<std::string> describe(const std::string& first, const std::string& rest) {
    std::vector<std::string> out;
    std::string window = first;
    bool more = !rest.empty();
    HtmlTokenizer tokens(window, more);
    for (;;) {
        const HtmlTokenizer::Token t = tokens.next();
        // A stop while more text is due is no result yet: the unread tail from position() is
        // joined to the rest and reading goes on after refill. Leaving before the pushes below
        // keeps the unfinished token out of the lines.
        if (more &&
            (t.kind == HtmlTokenizer::Kind::Truncated || t.kind == HtmlTokenizer::Kind::End)) {
            window = window.substr(tokens.position()) + rest;
            more = false;
            tokens.refill(window, more);
            continue;
        }
        if (t.kind == HtmlTokenizer::Kind::End) return out;
        if (t.kind == HtmlTokenizer::Kind::Truncated) {
            out.push_back("truncated");
            return out;
        }
        std::string line = std::to_string(static_cast<int>(t.kind)) + ":" +
                           std::to_string(static_cast<int>(t.tag)) + ":" + std::string(t.text);
        std::string_view href;
        if (t.kind == HtmlTokenizer::Kind::StartTag && tokens.attribute("href", href))
            line += " href=" + std::string(href);
        // Only the bare text is appended, so "0:0:ab" followed by "cd" becomes "0:0:abcd". The
        // prefix test relies on text tokens having kind 0 and tag 0.
        if (t.kind == HtmlTokenizer::Kind::Text && !out.empty() && out.back().starts_with("0:0:"))
            out.back() += t.text;
        else
            out.push_back(line);
    }
}

TEST(HtmlTokenizer, GivesTheSameTokensWhereverTheTextIsCutIntoTwoPieces) {
    const std::vector<std::string> whole = describe(kMarkup, "");
    ASSERT_GT(whole.size(), 10u);
    // Both pieces stay non-empty, since an empty rest would mean no refill at all.
    for (std::size_t cut = 1; cut < kMarkup.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(describe(kMarkup.substr(0, cut), kMarkup.substr(cut)), whole);
    }
}

TEST(HtmlTokenizer, SaysWhereTheTextEndsInsideMarkup) {
    for (const std::string cut :
         {"<DL><A HREF=\"http://a", "<DL><!-- open", "<script>x", "<DL></DL"}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(describe(cut, "").back(), "truncated");
    }
}

}  // namespace
