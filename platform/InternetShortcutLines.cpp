/*
 * Cuts the text into lines once, at construction, then scans them for the section header and its
 * key, noting their indexes. Lines and address are views into the caller's text, not copies. Each
 * line's text and end, joined in order, give the input back byte for byte.
 */
#include "platform/InternetShortcutLines.h"

#include <algorithm>

#include "platform/AsciiText.h"

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t\v\f";

std::string_view trimmed(std::string_view s) { return platform::trimmed(s, kBlanks); }

// Whether a name in the file, blanks around it aside, is wanted (given in
// any case); the names of this format are ASCII.
bool sameName(std::string_view inFile, std::string_view wanted) {
    const std::string_view name = trimmed(inFile);
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lowerAscii(name[i]) != lowerAscii(wanted[i])) return false;
    return true;
}

bool isHeader(std::string_view text) { return trimmed(text).starts_with('['); }

bool isShortcutHeader(std::string_view text) {
    const std::string_view t = trimmed(text);
    const std::size_t close = t.find(']');
    // The '[' test comes first, so close - 1 cannot wrap; "[InternetShortcut]" has close at 17 and
    // a name of 16 characters.
    return t.starts_with('[') && close != std::string_view::npos &&
           sameName(t.substr(1, close - 1), "InternetShortcut");
}

bool isUrlKey(std::string_view text) {
    const std::size_t eq = text.find('=');
    return eq != std::string_view::npos && sameName(text.substr(0, eq), "URL");
}

std::vector<InternetShortcutLines::Line> split(std::string_view text) {
    std::vector<InternetShortcutLines::Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        // CR LF is tested as a pair, or it would count as two lines: in "a\r\nb" stop is 1 and
        // endSize 2, so the next line starts at 3.
        const std::size_t endSize = stop == text.size()              ? 0
                                    : text.substr(stop, 2) == "\r\n" ? 2
                                                                     : 1;
        lines.push_back({text.substr(start, stop - start), text.substr(stop, endSize)});
        start = stop + endSize;
    }
    return lines;
}

}  // namespace

InternetShortcutLines::InternetShortcutLines(std::string_view text) : lines_(split(text)) {
    std::size_t i = 0;
    while (i < lines_.size() && !isShortcutHeader(lines_[i].text)) ++i;
    if (i == lines_.size()) return;
    section_ = i;
    lastOfSection_ = i;
    for (std::size_t j = i + 1; j < lines_.size() && !isHeader(lines_[j].text); ++j) {
        if (isUrlKey(lines_[j].text)) {
            urlKey_ = j;
            return;
        }
        // Blank lines do not count, so an added key joins the entries: with the header at 0, an
        // entry at 1 and a blank line at 2, this stays 1.
        if (!trimmed(lines_[j].text).empty()) lastOfSection_ = j;
    }
}

std::string_view InternetShortcutLines::address() const {
    if (!urlKey_) return {};
    const std::string_view text = lines_[*urlKey_].text;
    return trimmed(text.substr(text.find('=') + 1));
}

}  // namespace platform
