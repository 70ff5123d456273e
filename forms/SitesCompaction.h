#pragma once

class TForm_sites;

namespace forms {

// Compacts the data file behind the main window: commits what was typed into
// the current site, saves the view state, disconnects, has the file rewritten
// into base path + "da_" and put in place of base path + "dat", then runs the
// window's opening sequence again, so that group, sort and current record are
// as before. When the compaction fails the window reopens the file as it was
// and the error is thrown on.
void compactSites(TForm_sites& w);

}  // namespace forms
