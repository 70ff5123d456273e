#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "forms/Unit_sites.h"
#include "tests/support/TempDataFile.h"

// A prepared data file with the groups 新闻 (fz 1) and 工具 (fz 2) and a few
// sites in each, and a main window opened on it.
class SitesWindowFixture {
  public:
    SitesWindowFixture();
    virtual ~SitesWindowFixture();

    // Opens a (new) main window on the data file, as the program does.
    TForm_sites& openWindow();
    void closeWindow();
    TForm_sites& w() { return *window_; }

    // Names of the sites in the grid, top to bottom.
    std::vector<std::string> gridNames();
    // Chooses the entry of the group selector that shows this text with the
    // keyboard, showing the window first.
    void chooseGroup(const QString& name);
    void addSite(const std::string& name, const std::string& address, const std::string& notes,
                 int group);
    std::string storedAddress(const std::string& name);

    TempDataFile file;

  private:
    std::unique_ptr<TForm_sites> window_;
};
