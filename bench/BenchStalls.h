#pragma once

#include <string>

// Runs the main window's actions on a prepared data file (base path given)
// of the given number of generated sites, each measured by how long the
// window's event loop went without running, and prints the figures. The
// actions change the data file (an import, a compaction).
void benchStalls(const std::string& basePath, int sites);
