#include "platform/KeepOnTop.h"

#include <QWidget>

namespace platform {

void setKeepOnTop(QWidget* window, bool on) {
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const QRect geometry = window->geometry();
    const bool wasVisible = window->isVisible();
    // Changing a window's flags re-creates its native window hidden, and some
    // window managers place the new one elsewhere.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (window->windowState() == Qt::WindowNoState) window->setGeometry(geometry);
    if (!wasVisible) return;
    const bool quietBefore = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quietBefore);
}

}  // namespace platform
