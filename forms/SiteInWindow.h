#pragma once

#include <cstdint>
#include <vector>

class TForm_sites;

namespace forms {

// Shows a site in the main window: its group chosen in the group selector
// (全部 when its group is not in the list), the site current. False when the
// site is stored no more.
bool showSiteInWindow(TForm_sites& window, std::int64_t rowid);

// Asks whether to delete these sites and, when the user agrees, deletes them
// from the data file and the main window's search index and view. False when
// the user said no.
bool deleteSitesAfterAsking(TForm_sites& window, const std::vector<std::int64_t>& rowids);

// The main window reads its group lists and the sites in view again after a
// dialog changed them in the data file.
void rereadSites(TForm_sites& window);

}  // namespace forms
