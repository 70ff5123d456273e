#include "exchange/BookmarkHtmlWriter.h"

#include "exchange/HtmlText.h"

namespace exchange {

namespace {

void indent(std::string& out, int depth) {
    out.append(4 * (static_cast<std::size_t>(depth) + 1), ' ');
}

}  // namespace

void BookmarkHtmlWriter::begin(std::string& out, std::string_view title) {
    out +=
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<!-- This is an automatically generated file.\n"
        "     It will be read and overwritten.\n"
        "     DO NOT EDIT! -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>";
    HtmlText::appendEscapedText(out, title, false);
    out += "</TITLE>\n<H1>";
    HtmlText::appendEscapedText(out, title, false);
    out += "</H1>\n<DL><p>\n";
}

void BookmarkHtmlWriter::end(std::string& out) { out += "</DL><p>\n"; }

void BookmarkHtmlWriter::beginFolder(std::string& out, std::string_view name) {
    indent(out, 0);
    out += "<DT><H3>";
    HtmlText::appendEscapedText(out, name, false);
    out += "</H3>\n";
    indent(out, 0);
    out += "<DL><p>\n";
}

void BookmarkHtmlWriter::endFolder(std::string& out) {
    indent(out, 0);
    out += "</DL><p>\n";
}

void BookmarkHtmlWriter::link(std::string& out, int depth, std::string_view name,
                              std::string_view address, std::string_view notes) {
    indent(out, depth);
    out += "<DT><A HREF=\"";
    HtmlText::appendEscapedAttribute(out, address);
    out += "\">";
    HtmlText::appendEscapedText(out, name, false);
    out += "</A>\n";
    if (notes.empty()) return;
    indent(out, depth);
    out += "<DD>";
    HtmlText::appendEscapedText(out, notes, true);
    out += '\n';
}

}  // namespace exchange
