#pragma once

#include <string>

// Times the searches of the main window on a prepared data file (base path
// given) holding the given number of generated sites, beside the engine's
// own pattern match of the same rows, and prints the figures.
void benchSearch(const std::string& basePath, int sites, double dataFileMiB);

// Times the reading of the search index beside the engine's own scan of the
// same fields, in elapsed and processor time, and prints the figures.
void benchReading(const std::string& basePath);
