#pragma once

#include <functional>

#include "store/Connection.h"
#include "tests/support/TempDataFile.h"

// Lets work write into the data file through a connection of its own, which
// is closed again afterwards, so that what was written lies in the data file
// itself when a window opens it.
inline void fillDataFile(const TempDataFile& file,
                         const std::function<void(store::Connection& c)>& work) {
    store::Connection c;
    c.setConnectionString(file.connectionString());
    c.open();
    work(c);
}
