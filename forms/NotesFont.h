#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace forms {

// The notes font's fields as the settings row keeps them: the windows'
// character set number, a colour with red in the low byte (the top bit set
// for system colours), a height in pixels (negative for the character
// height), the face, a size in points at 96 pixels an inch, the pitch
// ("fpDefault", "fpVariable", "fpFixed") and each style as its own name or
// an empty text.
struct NotesFontFields {
    long long charset = 0;
    long long color = 0;
    long long height = 0;
    std::string name;
    long long size = 0;
    std::string pitch;
    std::string bold;
    std::string italic;
    std::string underline;
    std::string strikeout;

    bool operator==(const NotesFontFields&) const = default;
};

// The notes font with what Qt's font does not hold: the character set, the
// colour and the pitch as they were saved, written back unchanged.
struct NotesFont {
    QFont font;
    long long charset = 1;
    unsigned color = 0;
    QString pitch = QStringLiteral("fpDefault");
};

// Loads the saved fields onto the font as the view state is restored:
// character set and colour, then height, face (an empty one leaves the face,
// at most 31 characters) and size (set last, it decides); a known pitch is
// taken, another leaves the pitch; styles are only added, never removed.
void loadNotesFont(const NotesFontFields& fields, NotesFont& font);

// The fields to save for a font the user chose, keeping the character set
// and colour of the current notes font; the pitch is fixed or default.
NotesFontFields notesFontFields(const QFont& chosen, const NotesFont& current);

// The colour the notes are shown in: system colours follow the palette's text.
bool isSystemColor(unsigned color);

}  // namespace forms
