/*
 * Checks the conversion between the saved font fields and the font of the notes, in both
 * directions. Loading is table driven: each case applies fields to the same starting font and
 * checks size, face, pitch and styles. The save tests build the fields from a chosen font plus the
 * current charset and colour, and load them again to see that the font survives.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <string>
#include <ostream>

#include "forms/NotesFont.h"

namespace forms {
namespace {

// Saved fields loaded onto the notes font; what the font shows afterwards.
struct LoadCase {
    const char* name;
    // In order: charset, colour, height, face name, size, pitch, then one text each for bold,
    // italic, underline and strikeout.
    NotesFontFields fields;
    int pixelSize;
    const char* family;  // empty: the starting face
    bool fixed, bold, italic, underline, strikeout;
    const char* pitch;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// The font loading starts from: 11 pixels, bold already on.
NotesFont startingFont() {
    // Bold is on at the start so that the cases can show that empty style fields do not switch it
    // off.
    NotesFont nf;
    nf.font = QFont(QStringLiteral("DejaVu Sans"));
    nf.font.setPixelSize(11);
    nf.font.setBold(true);
    return nf;
}

// A size counts in points at 4/3 pixels each, so 12 gives 16 and 9 gives 12. It wins over the
// height; only without a size does height -20 give 20 pixels. A style text counts only in its own
// place, so "fsItalic" in the underline field changes nothing. Of the long face name 26 capitals
// and 5 small letters remain, 31 in all.
const LoadCase kLoadCases[] = {
    {"SizeSetLastDecides",
     {134, 0, -20, "DejaVu Serif", 12, "fpDefault", "", "", "", ""},
     16,
     "DejaVu Serif",
     false,
     true,
     false,
     false,
     false,
     "fpDefault"},
    {"HeightAloneWhenNoSize",
     {134, 0, -20, "", 0, "", "", "", "", ""},
     20,
     "",
     false,
     true,
     false,
     false,
     false,
     "fpDefault"},
    {"FixedPitchAndStylesAdded",
     {0, 0, 0, "", 9, "fpFixed", "fsBold", "fsItalic", "fsUnderline", "fsStrikeout"},
     12,
     "",
     true,
     true,
     true,
     true,
     true,
     "fpFixed"},
    {"StylesAreNeverRemoved",
     {0, 0, 0, "", 0, "", "", "", "", ""},
     11,
     "",
     false,
     true,
     false,
     false,
     false,
     "fpDefault"},
    {"UnknownPitchAndStyleTextsLeaveThemAlone",
     {0, 0, 0, "", 0, "fpWide", "bold", "x", "fsItalic", ""},
     11,
     "",
     false,
     true,
     false,
     false,
     false,
     "fpDefault"},
    {"FaceNamesKeepThirtyOneCharacters",
     {0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 0, "", "", "", "", ""},
     11,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde",
     false,
     true,
     false,
     false,
     false,
     "fpDefault"},
};

class NotesFontLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(NotesFontLoad, ShowsTheSavedFont) {
    const LoadCase& c = GetParam();
    NotesFont nf = startingFont();
    loadNotesFont(c.fields, nf);
    EXPECT_EQ(nf.font.pixelSize(), c.pixelSize);
    EXPECT_EQ(nf.font.family(),
              *c.family ? QString::fromUtf8(c.family) : QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(nf.font.fixedPitch(), c.fixed);
    EXPECT_EQ(nf.font.bold(), c.bold);
    EXPECT_EQ(nf.font.italic(), c.italic);
    EXPECT_EQ(nf.font.underline(), c.underline);
    EXPECT_EQ(nf.font.strikeOut(), c.strikeout);
    EXPECT_EQ(nf.pitch, QString::fromUtf8(c.pitch));
    EXPECT_EQ(nf.charset, c.fields.charset);
    // The field is a wider signed number and is narrowed to the unsigned colour before comparing.
    EXPECT_EQ(nf.color, static_cast<unsigned>(c.fields.color));
}

INSTANTIATE_TEST_SUITE_P(Cases, NotesFontLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotesFontSave, WritesEveryFieldAndKeepsCharsetAndColour) {
    NotesFont current = startingFont();
    // A QFont carries neither charset nor colour, so both must come from the current notes font.
    // Bold does not: it is on in current but not in chosen, and is saved empty.
    current.charset = 134;
    current.color = 0x80000008u;
    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPointSize(14);
    chosen.setFixedPitch(true);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    // 14 points are 18.67 pixels, rounded to 19 and stored as a negative height.
    const NotesFontFields expected{134, 0x80000008LL, -19, "DejaVu Sans Mono", 14, "fpFixed",
                                   "",  "fsItalic",   "",  "fsStrikeout"};
    EXPECT_EQ(notesFontFields(chosen, current), expected);
}

TEST(NotesFontSave, ALoadOfTheSavedFieldsGivesTheChosenFontBack) {
    QFont chosen(QStringLiteral("DejaVu Serif"));
    // 23 pixels are 17.25 points, not a whole size, so this shows that the pixel size survives the
    // way there and back.
    chosen.setPixelSize(23);
    chosen.setBold(true);
    chosen.setUnderline(true);
    // Loading only adds styles, so the target has to start without italic for the last check to
    // mean anything.
    NotesFont loaded;
    loadNotesFont(notesFontFields(chosen, NotesFont{}), loaded);
    EXPECT_EQ(loaded.font.family(), chosen.family());
    EXPECT_EQ(loaded.font.pixelSize(), 23);
    EXPECT_TRUE(loaded.font.bold());
    EXPECT_TRUE(loaded.font.underline());
    EXPECT_FALSE(loaded.font.italic());
}

TEST(NotesFontColour, TheTopBitMarksASystemColour) {
    // 0x80000008 has bit 31 set; 0x000000ff is a plain colour value without it.
    EXPECT_TRUE(isSystemColor(0x80000008u));
    EXPECT_FALSE(isSystemColor(0x000000ffu));
}

}  // namespace
}  // namespace forms
