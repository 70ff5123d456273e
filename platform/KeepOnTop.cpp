#include "platform/KeepOnTop.h"

#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace platform {

void setKeepOnTop(QWidget* window, bool on) {
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    // Setting the flags through the widget would give it a new native window,
    // hidden, placed anew and no longer active; the native window the widget
    // has takes the change as it is, and a window not yet made is made with it.
    window->overrideWindowFlags(flags);
    QWindow* native = window->windowHandle();
    if (!native) return;
    native->setFlags(flags);
#ifdef Q_OS_WIN
    // Into or out of the topmost band without moving, sizing or activating it.
    SetWindowPos(reinterpret_cast<HWND>(native->winId()), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
                 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
#endif
}

}  // namespace platform
