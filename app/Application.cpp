/*
 * Sets up the Qt application while it is being constructed: name, Qt translations, window icon and
 * desktop file name. configure() is static and uses only Qt's static setters, so it acts on
 * whichever application object is current.
 */
#include "app/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "desktop/ProgramIcon.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { configure(); }

void Application::configure() {
    QApplication::setApplicationName(title());
    installQtTranslations();
    QApplication::setWindowIcon(desktop::programIcon());
    // Wayland desktops find the menu entry, and through it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("qingwu-sites"));
}

const QString& Application::title() {
    static const QString t = QStringLiteral("青梧网站收藏 2.0");
    return t;
}

bool Application::installQtTranslations() {
    // Static because Qt keeps only a pointer to an installed translator. Once loaded it is not
    // installed twice; after a failed load it stays empty, so the next call tries again.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    const bool loaded = translator.load(QStringLiteral("qtbase_zh_CN"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return loaded && QCoreApplication::installTranslator(&translator);
}

}  // namespace app
