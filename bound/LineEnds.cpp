/*
 * Turns a stored text into the one shown, and an edit of the shown text back into an edit of the
 * stored one. storedText() finds the start and end that the shown texts before and after have in
 * common, and replaces only what lies between them in the stored text. This works because
 * shownText() shortens nothing but "\r\n", the rule by which storedPosition() counts.
 */
#include "bound/LineEnds.h"

#include <algorithm>

namespace bound {

namespace {

const QChar kCr = QLatin1Char('\r');
const QChar kLf = QLatin1Char('\n');

QString lineEndOf(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == kLf) return QStringLiteral("\n");
        if (text[i] == kCr)
            return i + 1 < text.size() && text[i + 1] == kLf ? QStringLiteral("\r\n")
                                                             : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

// The position in the stored text of a position in the shown text.
qsizetype storedPosition(const QString& stored, qsizetype shown) {
    // Steps through both texts together, "\r\n" counting as one shown character: in "a\r\nb" the
    // shown position 2 is the stored position 3.
    qsizetype s = 0;
    for (qsizetype i = 0; i < shown && s < stored.size(); ++i) {
        if (stored[s] == kCr && s + 1 < stored.size() && stored[s + 1] == kLf) ++s;
        ++s;
    }
    return s;
}

}  // namespace

QString shownText(const QString& stored) {
    QString shown = stored;
    // Has to come before the loop, which would turn the "\r" of a pair into a second line feed.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The characters a text document starts a new paragraph at.
    for (const QChar c :
         {kCr, QChar(QChar::ParagraphSeparator), QChar(char16_t(0xFDD0)), QChar(char16_t(0xFDD1))})
        shown.replace(c, kLf);
    return shown;
}

QString storedText(const QString& stored, const QString& shownBefore, const QString& shownAfter) {
    const QString lineEnd = lineEndOf(stored);
    const auto typed = [&lineEnd](QString text) {
        if (lineEnd != QStringLiteral("\n")) text.replace(kLf, lineEnd);
        return text;
    };
    // Positions in shownBefore mean nothing in a stored text it was not made from, so the whole
    // new text is then taken as typed.
    if (shownText(stored) != shownBefore) return typed(shownAfter);

    const qsizetype shortest = std::min(shownBefore.size(), shownAfter.size());
    qsizetype prefix = 0;
    while (prefix < shortest && shownBefore[prefix] == shownAfter[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The limit keeps the common end from overlapping the common start: from "aa" to "aaa" the
    // prefix is 2 and the suffix 0, so one "a" is inserted.
    while (suffix < shortest - prefix && shownBefore[shownBefore.size() - 1 - suffix] ==
                                             shownAfter[shownAfter.size() - 1 - suffix])
        ++suffix;

    const qsizetype from = storedPosition(stored, prefix);
    const qsizetype to = storedPosition(stored, shownBefore.size() - suffix);
    return stored.left(from) + typed(shownAfter.mid(prefix, shownAfter.size() - prefix - suffix)) +
           stored.mid(to);
}

}  // namespace bound
