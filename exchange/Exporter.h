#pragma once

#include <string>
#include <vector>

#include "store/Progress.h"

namespace store {
class Connection;
}

namespace exchange {

struct ExportResult {
    int exported = 0;        // links written
    int folders = 0;         // folders written, one per group with links
    int withoutAddress = 0;  // sites left out because they have no address
};

// Writes sites of the data file as one bookmark file that browsers import:
// one folder per group in the order of the group list (全部 and groups
// without exported sites left out), each site a link with its notes as the
// description; sites whose group id matches no group (or is 全部's, or
// null) at the top level. An address without a scheme, which browsers would
// drop, is written as the program opens it ("http://" in front); every other
// address as stored. The file is written beside itself and renamed into
// place, so a failed or cancelled export leaves no half file.
//
// The exporter can run on any thread with a connection of its own; it
// reports progress through the callback and touches nothing else.
class Exporter {
  public:
    explicit Exporter(store::Connection& connection) : connection_(connection) {}

    // Every site, in stored order within its folder. Throws ExchangeError
    // naming the file when it cannot be written, store::StoreError, or
    // Cancelled; reports sites done.
    ExportResult exportAll(const std::string& path, const store::Progress& progress = {});
    // The sites with these rowids, in this order within their folders (the
    // sites in view); rowids of sites that are gone are passed over.
    ExportResult exportSites(const std::string& path, const std::vector<long long>& rowids,
                             const store::Progress& progress = {});

  private:
    class Collector;

    store::Connection& connection_;
};

}  // namespace exchange
