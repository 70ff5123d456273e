#pragma once

#include <stdexcept>
#include <string>

namespace sitesync {

// What kept a sync from going through. The collection itself is never the
// problem: whatever the kind, the local data file stays whole.
enum class SyncProblem {
    Offline,   // no connection to the server, or the connection dropped
    Refused,   // the server refused the user name or the password (401, 403)
    Vanished,  // the sync place itself is not there (a folder gone, 404 on the address)
    Full,      // the place has no room left (507, a full disk)
    Exists,    // a file of that name was written by someone else first (412, a file already there)
    Server,    // any other answer of the server
    WrongPassword,  // the sync files cannot be read with this sync password
    NewerVersion,   // a sync file written by a newer version of the program
    Damaged,        // a sync file that is damaged or cut short
    Local,          // the local side: settings missing, the data file cannot be written
};

// A sync that could not go through; the message is one line for the user,
// in Chinese, and names what happened (never a password).
class SyncError : public std::runtime_error {
  public:
    SyncError(SyncProblem problem, const std::string& message)
        : std::runtime_error(message), problem_(problem) {}
    SyncProblem problem() const { return problem_; }

  private:
    SyncProblem problem_;
};

}  // namespace sitesync
