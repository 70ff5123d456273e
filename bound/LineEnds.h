#pragma once

#include <QString>

namespace bound {

// What a text control shows of a stored text: every line end, whether
// "\r\n", a lone "\r" or "\n", as "\n", and so every other character a
// text document starts a new paragraph at (U+2029, U+FDD0, U+FDD1). A line
// separator (U+2028) stays, shown as a line break inside its paragraph.
QString shownText(const QString& stored);

// The stored text once the user changed what is shown from shownBefore to
// shownAfter: only the part that changed is replaced, so the line ends the
// user did not touch stay as they were, and line ends typed into it take the
// text's own convention (that of its first line end; "\n" for a text with
// none). shownBefore is what shownText(stored) gave.
QString storedText(const QString& stored, const QString& shownBefore, const QString& shownAfter);

}  // namespace bound
