#include "app/Application.h"

#include "app/ErrorReport.h"
#include "desktop/ProgramIcon.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(title());
    setApplicationDisplayName(title());
    setWindowIcon(desktop::programIcon());
    // Wayland desktops find the menu entry, and through it the icon, by this name.
    setDesktopFileName(QStringLiteral("qingwu-sites"));
}

const QString& Application::title() {
    static const QString t = QStringLiteral("青梧网站收藏 2.0");
    return t;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("未知错误"));
    }
    return false;
}

}  // namespace app
