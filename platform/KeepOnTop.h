#pragma once

class QWidget;

namespace platform {

// Puts the top-level window into, or takes it out of, the band of windows
// kept above all others. Its position, size and visibility stay as they
// were, and the window is not activated.
void setKeepOnTop(QWidget* window, bool on);

}  // namespace platform
