#pragma once

#include <QString>
#include <memory>

class TForm_sites;

namespace app {

// The base path of the files beside the executable: its full path less the
// last three characters.
QString basePathOf(const QString& executablePath);

// Creates the main window and runs its opening sequence, reporting any error
// of either; the window is returned even when the store failed to open, so
// that it keeps what was opened before the failure. Null when even the
// installation settings could not be read.
std::unique_ptr<TForm_sites> createMainWindow(const QString& basePath);

}  // namespace app
