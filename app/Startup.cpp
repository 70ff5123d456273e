#include "app/Startup.h"

#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/InstallSettings.h"

namespace app {

QString basePathOf(const QString& executablePath) { return executablePath.chopped(3); }

std::unique_ptr<TForm_sites> createMainWindow(const QString& basePath) {
    store::InstallSettings settings;
    try {
        settings =
            store::InstallSettings::load(store::InstallSettings::pathFor(basePath.toStdString()));
    } catch (const std::exception& e) {
        platform::reportError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    auto window = std::make_unique<TForm_sites>(basePath, settings);
    try {
        window->FormCreate();
    } catch (const std::exception& e) {
        platform::reportError(QString::fromUtf8(e.what()));
        // Without the data file there is no account to sign in to: the one
        // report says why, and the start ends there.
        if (!window->ADOConnection_sites.connected()) return nullptr;
    }
    return window;
}

}  // namespace app
