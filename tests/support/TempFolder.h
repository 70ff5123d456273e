#pragma once

#include <QTemporaryDir>
#include <stdexcept>
#include <string>

// An empty temporary folder, removed with everything in it by the destructor.
class TempFolder {
  public:
    TempFolder() {
        if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary folder");
    }
    std::string path() const { return dir_.path().toStdString(); }
    // Folder + "/sites." : what the program computes from its executable's path.
    std::string base() const { return path() + "/sites."; }

  private:
    QTemporaryDir dir_;
};
