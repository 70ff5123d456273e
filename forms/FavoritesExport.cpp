#include "forms/FavoritesExport.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <string>
#include <vector>

#include "forms/BackgroundWork.h"
#include "platform/FileNames.h"
#include "platform/InternetShortcut.h"
#include "platform/UserInfo.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SiteRows.h"
#include "store/Table.h"

namespace forms {

namespace {

// Writes the shortcuts of the sites with these rowids, in this order, through
// a connection of the worker's own. failedAt tells which site's file failed.
void writeShortcuts(const store::Connection::Alike& file, const std::vector<std::int64_t>& rowids,
                    const QString& folder, const ShortcutWriter& write,
                    const store::Progress& progress, std::optional<size_t>& failedAt) {
    store::Connection connection;
    connection.openAlike(file, store::Connection::Use::Reading);
    store::SiteRows site = store::SiteRows::byRowid(connection, {.name = true, .address = true});
    store::ProgressMeter meter(progress, static_cast<std::int64_t>(rowids.size()), 50);
    for (size_t i = 0; i < rowids.size(); ++i) {
        meter.update(static_cast<std::int64_t>(i));
        site.restart(rowids[i]);
        if (!site.step()) continue;  // deleted by another program meanwhile
        const QString address = platform::shortcutAddress(QString::fromUtf8(site.address()));
        if (address.isEmpty()) continue;
        const QString file = folder +
                             platform::safeFileNameComponent(QString::fromUtf8(site.name())) +
                             QStringLiteral(".url");
        failedAt = i;
        write(file, address);
        failedAt.reset();
    }
    meter.finish();
}

}  // namespace

void exportFavorites(store::Table& settings, store::Table& sites, const QString& groupName,
                     QWidget* window, const ShortcutWriter& write) {
    settings.edit();
    settings.setField(store::names::settings::kPointer, store::Value(sites.recNo() - 1));
    settings.post();

    const QString folder =
        platform::favoritesFolder() + platform::safeFileNameComponent(groupName) + QLatin1Char('/');
    // One level only: without the Favorites folder itself the first file
    // cannot be written, and its error names the file.
    if (!QFileInfo::exists(folder)) QDir().mkdir(folder);

    // The first move commits what was typed into the current site, so that
    // the worker reads it as stored.
    sites.first();
    const std::vector<std::int64_t> rowids = sites.viewRowids();
    const store::Connection::Alike file = sites.connection().alike();
    std::optional<size_t> failedAt;
    try {
        runInBackground(window, QStringLiteral("正在添加到收藏夹..."),
                        [&](const store::Progress& progress) {
                            writeShortcuts(file, rowids, folder, write, progress, failedAt);
                        });
    } catch (...) {
        // The export stops at the site whose file failed, and shows it.
        if (failedAt) sites.moveTo(static_cast<int>(*failedAt));
        throw;
    }
    sites.first();
    sites.moveBy(static_cast<int>(settings.integer(store::names::settings::kPointer)));
}

}  // namespace forms
