/*
 * Sizes the font in pixels, so screen resolution leaves it unchanged.
 */
#include "forms/Fonts.h"

namespace forms {

QFont windowFont(const QString& face, int pixelHeight) {
    QFont f(face);
    f.setPixelSize(pixelHeight);
    return f;
}

}  // namespace forms
