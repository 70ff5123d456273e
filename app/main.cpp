#include <QCoreApplication>

#include "app/Application.h"
#include "app/Startup.h"
#include "forms/Unit_sites.h"
#include "platform/Fonts.h"

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    platform::installFontSubstitutions();
    const QString basePath = app::basePathOf(QCoreApplication::applicationFilePath());
    const auto window = app::createMainWindow(basePath);
    if (!window) return 1;
    if (!window->ADOTable_yhb.active()) return 1;
    window->show();
    return application.exec();
}
