#pragma once

#include <QIcon>

namespace desktop {

// The program's own icon in every size it is drawn in, read from the
// resources compiled into this library.
QIcon programIcon();

}  // namespace desktop
