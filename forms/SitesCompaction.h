#pragma once

#include <QString>
#include <functional>
#include <string>

namespace store {
class Connection;
}

namespace forms {

// Compacts the data file of a window: saveView commits what was typed and
// saves the view state, then the connection is closed, the file rewritten
// into base path + "da_" and put in place of base path + "dat", and reopen
// runs the window's opening sequence again, so that group, sort and current
// record are as before. When the compaction fails the window reopens the
// file as it was and the error is thrown on.
void compactSites(store::Connection& connection, const QString& basePath,
                  const std::string& password, const std::function<void()>& saveView,
                  const std::function<void()>& reopen);

}  // namespace forms
