/*
 * Builds the program icon from square PNG resources, such as 16x16.png for size 16.
 */
#include "desktop/ProgramIcon.h"

namespace desktop {

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qingwu-sites/icons/%1x%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace desktop
