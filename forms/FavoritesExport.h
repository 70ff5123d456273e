#pragma once

#include <QString>

class QWidget;

namespace store {
class Table;
}

namespace forms {

// Copies the sites in view into the user's Favorites folder: one Internet
// shortcut per site with an address, named after the site, in a folder named
// after the group shown ("全部" when all groups are shown). The current
// record is committed to the settings row (指针) first and is current again
// afterwards. A long export shows its progress over the window and can be
// cancelled, which stops it and returns to that record. A file that cannot
// be written stops the export at its site with an error naming the file.
void exportFavorites(store::Table& settings, store::Table& sites, const QString& groupName,
                     QWidget* window);

}  // namespace forms
