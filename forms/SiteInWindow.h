#pragma once

#include <cstdint>

class TForm_sites;

namespace forms {

// Shows a site in the main window: its group chosen in the group selector
// (全部 when its group is not in the list), the site current. False when the
// site is stored no more.
bool showSiteInWindow(TForm_sites& window, std::int64_t rowid);

// The main window reads its group lists and the sites in view again after a
// dialog changed them in the data file.
void rereadSites(TForm_sites& window);

}  // namespace forms
