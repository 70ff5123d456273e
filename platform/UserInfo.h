#pragma once

#include <QString>

namespace platform {

// The login name of the user running the program; empty if the system
// cannot tell.
QString userName();

// The user's Favorites folder with a trailing '/': on Windows
// "Documents and Settings/<user>/Favorites/" on the system drive, elsewhere
// "Favorites" in the home folder. Empty when the user name cannot be found.
// The folder need not exist.
QString favoritesFolder();

// Makes favoritesFolder() use "Favorites" inside this folder; an empty text
// goes back to the user's own folders.
void setHomeFolderForTests(const QString& home);

}  // namespace platform
