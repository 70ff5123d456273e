#pragma once

namespace platform {

// Lets the Windows face names the windows ask for ("宋体", "MS Sans Serif",
// "Tahoma", ...) resolve to faces that are installed here, in order of
// preference. Call once after the application object exists.
void installFontSubstitutions();

}  // namespace platform
