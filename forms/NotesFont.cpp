/*
 * Converts the notes font between its saved fields and Qt's font, working in pixels on the way.
 * Loading changes the font in place, so an empty face or a zero size leaves what was there, while
 * saving builds every field afresh.
 */
#include "forms/NotesFont.h"

#include <cmath>
#include <cstdlib>

namespace forms {

namespace {

// Font sizes are kept as the windows keep them: points at 96 pixels an inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr int kFaceNameLimit = 31;

int pixelsOfPoints(long long points) {
    // 12 points give 16 pixels; 10 points give 13.33, rounded to 13.
    return static_cast<int>(std::lround(static_cast<double>(points) * kPixelsPerPoint));
}
long long pointsOfPixels(int pixels) { return std::lround(pixels / kPixelsPerPoint); }

int pixelSizeOf(const QFont& f) {
    // A font set in points has a pixel size of -1, so its size is converted.
    if (f.pixelSize() > 0) return f.pixelSize();
    return static_cast<int>(std::lround(f.pointSizeF() * kPixelsPerPoint));
}

std::string styleName(bool on, const char* name) { return on ? name : ""; }

}  // namespace

bool isSystemColor(unsigned color) { return (color & 0x80000000u) != 0; }

void loadNotesFont(const NotesFontFields& f, NotesFont& nf) {
    nf.charset = f.charset;
    // The cast keeps the low 32 bits, so a colour saved as a negative number keeps its top bit:
    // -2147483640 becomes 0x80000008.
    nf.color = static_cast<unsigned>(f.color);
    // Qt takes only positive pixel sizes, so the sign is dropped.
    if (f.height != 0) nf.font.setPixelSize(static_cast<int>(std::llabs(f.height)));
    const QString face = QString::fromStdString(f.name);
    if (!face.isEmpty()) nf.font.setFamily(face.left(kFaceNameLimit));
    if (f.size > 0) nf.font.setPixelSize(pixelsOfPoints(f.size));
    const QString pitch = QString::fromStdString(f.pitch);
    if (pitch == u"fpDefault" || pitch == u"fpVariable" || pitch == u"fpFixed") {
        nf.pitch = pitch;
        nf.font.setFixedPitch(pitch == u"fpFixed");
        nf.font.setStyleHint(pitch == u"fpFixed" ? QFont::TypeWriter : QFont::AnyStyle);
    }
    if (f.bold == "fsBold") nf.font.setBold(true);
    if (f.italic == "fsItalic") nf.font.setItalic(true);
    if (f.underline == "fsUnderline") nf.font.setUnderline(true);
    if (f.strikeout == "fsStrikeout") nf.font.setStrikeOut(true);
}

NotesFontFields notesFontFields(const QFont& chosen, const NotesFont& current) {
    const int pixels = pixelSizeOf(chosen);
    NotesFontFields f;
    f.charset = current.charset;
    f.color = current.color;
    // A 16 pixel font is saved as height -16 and size 12.
    f.height = -pixels;
    f.name = chosen.family().left(kFaceNameLimit).toStdString();
    f.size = pointsOfPixels(pixels);
    f.pitch = chosen.fixedPitch() ? "fpFixed" : "fpDefault";
    f.bold = styleName(chosen.bold(), "fsBold");
    f.italic = styleName(chosen.italic(), "fsItalic");
    f.underline = styleName(chosen.underline(), "fsUnderline");
    f.strikeout = styleName(chosen.strikeOut(), "fsStrikeout");
    return f;
}

}  // namespace forms
