#include "platform/KeepOnTop.h"

#include <QWidget>
#include <QWindow>

namespace platform {

void setKeepOnTop(QWidget* window, bool on) {
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    // Setting the flags through the widget would give it a new native window,
    // hidden, placed anew and no longer active; the native window the widget
    // has takes the change as it is, and a window not yet made is made with it.
    window->overrideWindowFlags(flags);
    if (QWindow* native = window->windowHandle()) native->setFlags(flags);
}

}  // namespace platform
