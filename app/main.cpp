#include <QCoreApplication>
#include <QPointer>
#include <exception>

#include "app/Application.h"
#include "app/Startup.h"
#include "forms/Unit_dl.h"
#include "forms/Unit_sites.h"
#include "platform/CommandLine.h"
#include "platform/Fonts.h"
#include "platform/MemoryPages.h"
#include "platform/Messages.h"

int main(int argc, char** argv) {
    platform::restrictLibrarySearch();
    platform::giveLargeBlocksBackWhenFreed();
    app::Application application(argc, argv);
    platform::installFontSubstitutions();
    const QString basePath = app::basePathOf(QCoreApplication::applicationFilePath());
    const auto window = app::createMainWindow(basePath);
    if (!window) return 1;
    // The main window stays hidden until the sign-in step shows it.
    QPointer<TForm_dl> signIn;
    try {
        signIn = TForm_dl::start(*window);
    } catch (const std::exception& e) {
        // Nothing is on screen that could end the program later.
        platform::reportError(QString::fromUtf8(e.what()));
        return 1;
    }
    const int code = application.exec();
    // Normally gone already; it must not outlive the main window it refers to.
    delete signIn.data();
    return code;
}
