#pragma once

#include <QFont>
#include <QString>

namespace forms {

// A font given as the windows give it: a face and a height in pixels
// (negative heights in the toolkit's sense are character heights).
QFont windowFont(const QString& face, int pixelHeight);
inline QFont songti(int pixelHeight) { return windowFont(QStringLiteral("宋体"), pixelHeight); }
inline QFont formFont() { return windowFont(QStringLiteral("MS Sans Serif"), 11); }

}  // namespace forms
