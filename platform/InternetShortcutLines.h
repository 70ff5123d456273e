#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The lines of an Internet shortcut (.url) file and where its address is in
// them: the URL key of the first [InternetShortcut] section. The reader of
// Favorites folders and the writer of shortcuts go by these rules alone: a
// line ends at CR LF, LF or a CR alone; a line whose first character that is
// not blank is '[' heads a section, named by what lies up to the first ']';
// a key is what comes before a line's first '='; names match without regard
// to ASCII case or to the blanks (space, tab, vertical tab, form feed)
// around them; a second [InternetShortcut] section and a second URL key are
// not looked at.
class InternetShortcutLines {
  public:
    struct Line {
        std::string_view text;
        // The line's own break, so that a writer keeps it; empty on a last
        // line without one.
        std::string_view end;
    };

    // Views into text, which must outlive this.
    explicit InternetShortcutLines(std::string_view text);

    const std::vector<Line>& lines() const { return lines_; }
    // The index of the first [InternetShortcut] header; none when missing.
    std::optional<std::size_t> section() const { return section_; }
    // The index of the URL key's line in that section; none when missing.
    std::optional<std::size_t> urlKey() const { return urlKey_; }
    // Without a URL key in the section: the index of its last line that is
    // not blank (its header when it has none), after which the key goes.
    std::size_t lastOfSection() const { return lastOfSection_; }
    // The URL key's value, trimmed; empty when there is none.
    std::string_view address() const;

  private:
    std::vector<Line> lines_;
    std::optional<std::size_t> section_;
    std::optional<std::size_t> urlKey_;
    std::size_t lastOfSection_ = 0;
};

}  // namespace platform
