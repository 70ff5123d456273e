#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace store {
class Connection;
}

namespace forms {

// Rewrites the data file at dataPath into tempPath and puts the copy in its
// place, asking goOn now and then during the copy whether to go on (false
// stops it, leaving the data file as it was). store::compactInPlace does it.
using Compactor =
    std::function<void(const std::string& dataPath, const std::string& tempPath,
                       const std::string& password, const std::function<bool()>& goOn)>;

// Compacts the data file of a window: saveView commits what was typed and
// saves the view state, then the connection is closed, the file rewritten
// into base path + "da_" and put in place of base path + "dat", and reopen
// runs the window's opening sequence again, so that group, sort and current
// record are as before. The connection is opened again in the background
// too: reopen finds it open unless that failed. The rewriting runs in the background with the window
// responsive and, when it takes longer than a moment, a progress dialog over
// it whose 取消 stops it. Returns false when it was cancelled: the data file
// is then as it was and the window reopened on it. When the compaction fails
// the window reopens the file as it was and the error is thrown on.
bool compactSites(store::Connection& connection, const QString& basePath,
                  const std::string& password, const std::function<void()>& saveView,
                  const std::function<void()>& reopen, QWidget* window, const Compactor& compact);

}  // namespace forms
