#pragma once

#include <QString>
#include <memory>

class TForm_sites;

namespace app {

// The base path of the files beside the executable: its full path less the
// last three characters.
QString basePathOf(const QString& executablePath);

// Creates the main window and runs its opening sequence, reporting any error
// of either; the window is returned even when a table failed to open, so
// that it keeps what was opened before the failure. Null, after the one
// report, when the installation settings could not be read or the data file
// refused to open: the start ends there.
std::unique_ptr<TForm_sites> createMainWindow(const QString& basePath);

}  // namespace app
