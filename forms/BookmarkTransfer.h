#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "exchange/Exporter.h"
#include "exchange/Importer.h"
#include "exchange/Source.h"
#include "store/Connection.h"

class QWidget;

// Imports and exports of whole collections. Each runs in the background on
// a connection of its own to the data file, with the window responsive and
// a progress dialog over it when the work takes longer than a moment.
namespace forms {

// Imports the source into the data file in one transaction; none when the
// user cancelled (the data file is then as it was). Errors are thrown on.
std::optional<exchange::ImportResult> importBookmarks(const store::Connection::Alike& file,
                                                      const exchange::Source& source,
                                                      const exchange::ImportOptions& options,
                                                      QWidget* window);

// Writes all sites, or the sites with these rowids, to a bookmark file;
// none when the user cancelled (no file is then written).
std::optional<exchange::ExportResult> exportBookmarks(
    const store::Connection::Alike& file, const QString& path,
    const std::optional<std::vector<long long>>& rowids, QWidget* window);

// What the user is told when the work is done.
QString importSummary(const exchange::ImportResult& result);
QString exportSummary(const exchange::ExportResult& result, const QString& path);

}  // namespace forms
