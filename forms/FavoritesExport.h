#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace store {
class Table;
}

namespace forms {

// Writes one Internet shortcut file (platform::writeInternetShortcut does);
// it runs on the export's worker thread.
using ShortcutWriter = std::function<void(const QString& file, const QString& address)>;

// Copies the sites in view into the user's Favorites folder: one Internet
// shortcut per site with an address, named after the site, in a folder named
// after the group shown ("全部" when all groups are shown). The current
// record is committed to the settings row (指针) first and is current again
// afterwards. The files are written in the background with the window
// responsive; a long export shows its progress over the window and can be
// cancelled, which stops it and returns to that record. A file that cannot
// be written stops the export at its site with an error naming the file.
void exportFavorites(store::Table& settings, store::Table& sites, const QString& groupName,
                     QWidget* window, const ShortcutWriter& write);

}  // namespace forms
