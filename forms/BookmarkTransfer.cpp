#include "forms/BookmarkTransfer.h"

#include <QDir>
#include <QStringList>

#include "forms/BackgroundWork.h"
#include "store/Connection.h"

namespace forms {

namespace {

// New groups named in the summary; more are counted only.
constexpr size_t kNamedGroups = 5;

}  // namespace

std::optional<exchange::ImportResult> importBookmarks(const store::Connection::Alike& file,
                                                      const exchange::Source& source,
                                                      const exchange::ImportOptions& options,
                                                      QWidget* window) {
    exchange::ImportResult result;
    const bool done = runInBackground(
        window, QStringLiteral("正在导入书签..."), [&](const store::Progress& progress) {
            store::Connection connection;
            connection.openAlike(file, store::Connection::Use::Writing);
            result = exchange::Importer(connection).run(source, options, progress);
        });
    if (!done) return std::nullopt;
    return result;
}

std::optional<exchange::ExportResult> exportBookmarks(
    const store::Connection::Alike& file, const QString& path,
    const std::optional<std::vector<long long>>& rowids, QWidget* window) {
    exchange::ExportResult result;
    const std::string written = path.toStdString();
    const bool done = runInBackground(
        window, QStringLiteral("正在导出书签..."), [&](const store::Progress& progress) {
            store::Connection connection;
            connection.openAlike(file, store::Connection::Use::Writing);
            exchange::Exporter exporter(connection);
            result = rowids ? exporter.exportSites(written, *rowids, progress)
                            : exporter.exportAll(written, progress);
        });
    if (!done) return std::nullopt;
    return result;
}

QString importSummary(const exchange::ImportResult& result) {
    QStringList lines{QStringLiteral("导入完成。"),
                      QStringLiteral("导入的网站: %1 个").arg(result.imported)};
    QString groups = QStringLiteral("新建的分组: %1 个").arg(result.createdGroups.size());
    if (!result.createdGroups.empty()) {
        QStringList names;
        // With seven new groups the line counts 7, names the first five and ends in "...".
        for (size_t i = 0; i < result.createdGroups.size() && i < kNamedGroups; ++i)
            names << QString::fromStdString(result.createdGroups[i].name);
        if (result.createdGroups.size() > kNamedGroups) names << QStringLiteral("...");
        groups += QStringLiteral(" (%1)").arg(names.join(QStringLiteral("、")));
    }
    lines << groups << QStringLiteral("跳过的重复网站: %1 个").arg(result.duplicates)
          << QStringLiteral("无法读取的条目: %1 个").arg(result.unreadable);
    // Unlike the counts above, which are shown even at 0, this line appears only when a folder
    // could not be opened.
    if (result.unreachable > 0)
        lines << QStringLiteral("无法打开的文件夹: %1 个 (其中的网站没有导入)")
                     .arg(result.unreachable);
    return lines.join(QLatin1Char('\n'));
}

QString exportSummary(const exchange::ExportResult& result, const QString& path) {
    // The path is filled in last: a "%1" inside a folder name would otherwise be taken as a place
    // marker by a later arg(). The sentence added below fills its own marker before it is
    // appended, for the same reason.
    QString text = QStringLiteral("已导出 %1 个网站 (%2 个分组) 到 %3。")
                       .arg(result.exported)
                       .arg(result.folders)
                       .arg(QDir::toNativeSeparators(path));
    if (result.withoutAddress > 0)
        text += QStringLiteral("\n没有网址的 %1 个网站没有导出。").arg(result.withoutAddress);
    return text;
}

}  // namespace forms
