#pragma once

#include <QString>

namespace platform {

// The name made fit to be exactly one file-name component on Windows and
// Linux: characters a file name cannot hold (\ / : * ? " < > | and control
// characters) become '_', trailing dots and spaces go, and names that would
// mean something else ("", ".", "..", device names such as CON or LPT1)
// are changed so that joined to a folder they name an entry inside it.
QString safeFileNameComponent(const QString& name);

}  // namespace platform
