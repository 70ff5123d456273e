#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments in UTF-8. Windows hands main() its arguments in the
// ANSI code page, which cannot hold every file name; there they are taken
// from the system's own wide-character command line.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes text written to a Windows console read as UTF-8, as the program's
// messages are written; nothing to do elsewhere.
void useUtf8Console();

// Libraries the program loads while it runs (Qt's plugins and what they
// need) are looked up in the program's folder and the system's only, never
// in the current folder or along PATH; nothing to do elsewhere.
void restrictLibrarySearch();

}  // namespace platform
