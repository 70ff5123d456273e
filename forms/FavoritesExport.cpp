#include "forms/FavoritesExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <memory>

#include "platform/FileNames.h"
#include "platform/InternetShortcut.h"
#include "platform/UserInfo.h"
#include "store/Schema.h"
#include "store/Table.h"

namespace forms {

namespace {

// Up to this many sites the export ends before a progress dialog could be read.
constexpr int kQuietExport = 200;
// Sites written between two looks at the event queue.
constexpr int kStep = 50;

QString fieldText(store::Table& t, int index, const char* field) {
    return QString::fromStdString(t.rowValue(index, field).asText());
}

std::unique_ptr<QProgressDialog> progressFor(QWidget* window, int count) {
    if (count <= kQuietExport) return nullptr;
    auto p = std::make_unique<QProgressDialog>(QStringLiteral("正在添加到收藏夹..."),
                                               QStringLiteral("取消"), 0, count, window);
    p->setObjectName(QStringLiteral("ProgressDialog_shoucangjia"));
    p->setWindowTitle(window->windowTitle());
    p->setWindowModality(Qt::WindowModal);
    p->setMinimumDuration(0);
    return p;
}

}  // namespace

void exportFavorites(store::Table& settings, store::Table& sites, const QString& groupName,
                     QWidget* window) {
    settings.edit();
    settings.setField(store::names::settings::kPointer, store::Value(sites.recNo() - 1));
    settings.post();

    const QString folder =
        platform::favoritesFolder() + platform::safeFileNameComponent(groupName) + QLatin1Char('/');
    // One level only: without the Favorites folder itself the first file
    // cannot be written, and its error names the file.
    if (!QFileInfo::exists(folder)) QDir().mkdir(folder);

    // The first move commits what was typed into the current site.
    sites.first();
    const int count = sites.recordCount();
    const std::unique_ptr<QProgressDialog> progress = progressFor(window, count);
    for (int i = 0; i < count; ++i) {
        if (progress && i % kStep == 0) {
            progress->setValue(i);
            QCoreApplication::processEvents();
            if (progress->wasCanceled()) break;
        }
        const QString address =
            platform::shortcutAddress(fieldText(sites, i, store::names::kAddress));
        if (address.isEmpty()) continue;
        const QString file =
            folder + platform::safeFileNameComponent(fieldText(sites, i, store::names::kSiteName)) +
            QStringLiteral(".url");
        try {
            platform::writeInternetShortcut(file, address);
        } catch (...) {
            // The export stops at the site whose file failed, and shows it.
            sites.moveTo(i);
            throw;
        }
    }
    sites.first();
    sites.moveBy(static_cast<int>(settings.integer(store::names::settings::kPointer)));
}

}  // namespace forms
