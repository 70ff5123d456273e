#include "exchange/Exporter.h"

#include <QSaveFile>
#include <QString>
#include <optional>
#include <string_view>

#include "exchange/BookmarkHtmlWriter.h"
#include "exchange/Columns.h"
#include "exchange/ExchangeError.h"
#include "exchange/GroupList.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace exchange {

namespace {

constexpr std::int64_t kStep = 1000;
constexpr std::string_view kTitle = "书签";

std::string selectSites() {
    return std::string("SELECT ") + columns::kSiteName + ", " + columns::kSiteAddress + ", " +
           columns::kSiteNotes + ", " + columns::kSiteGroup + " FROM " + columns::sites();
}

bool hasAddress(std::string_view address) {
    return address.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos;
}

}  // namespace

// Sorts sites into their folders as the links of the file, kept as text
// until all are known, since the file lists folder after folder while the
// sites come in any order.
class Exporter::Collector {
  public:
    explicit Collector(store::Connection& connection)
        : groups_(connection), folders_(groups_.groups().size()) {}

    // Adds the site in the current row of a statement selecting selectSites().
    void add(const store::Statement& row) {
        const std::string_view address = row.text(1);
        if (!hasAddress(address)) {
            ++result_.withoutAddress;
            return;
        }
        std::optional<std::size_t> folder;
        if (!row.isNull(3)) {
            const long long id = row.columnInt(3);
            if (id != groups_.allGroupsId()) folder = groups_.indexOf(id);
        }
        std::string& out = folder ? folders_[*folder] : top_;
        BookmarkHtmlWriter::link(out, folder ? 1 : 0, row.text(0), address, row.text(2));
        ++result_.exported;
    }

    ExportResult write(const std::string& path) {
        QSaveFile file(QString::fromStdString(path));
        const auto fail = [&] {
            throw ExchangeError("无法写入文件 " + path + ": " + file.errorString().toStdString());
        };
        if (!file.open(QIODevice::WriteOnly)) fail();
        const auto put = [&](const std::string& text) {
            if (file.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size()))
                fail();
        };
        std::string text;
        BookmarkHtmlWriter::begin(text, kTitle);
        text += top_;
        put(text);
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            if (folders_[i].empty()) continue;
            text.clear();
            BookmarkHtmlWriter::beginFolder(text, groups_.groups()[i].name);
            put(text);
            put(folders_[i]);
            text.clear();
            BookmarkHtmlWriter::endFolder(text);
            put(text);
            ++result_.folders;
        }
        text.clear();
        BookmarkHtmlWriter::end(text);
        put(text);
        if (!file.commit()) fail();
        return result_;
    }

  private:
    GroupList groups_;
    std::vector<std::string> folders_;
    std::string top_;
    ExportResult result_;
};

ExportResult Exporter::exportAll(const std::string& path, const Progress& progress) {
    // One read transaction: the groups and the sites as of one moment.
    store::Transaction snapshot(connection_, store::Transaction::Behavior::Deferred);
    Collector collector(connection_);
    const long long count = connection_.scalar("SELECT count(*) FROM " + columns::sites()).asInt();
    ProgressMeter meter(progress, count, kStep);
    store::Statement rows(connection_, selectSites() + " ORDER BY rowid");
    std::int64_t done = 0;
    while (rows.step()) {
        collector.add(rows);
        meter.update(++done);
    }
    meter.finish();
    snapshot.commit();
    return collector.write(path);
}

ExportResult Exporter::exportSites(const std::string& path, const std::vector<long long>& rowids,
                                   const Progress& progress) {
    store::Transaction snapshot(connection_, store::Transaction::Behavior::Deferred);
    Collector collector(connection_);
    ProgressMeter meter(progress, static_cast<std::int64_t>(rowids.size()), kStep);
    store::Statement row(connection_, selectSites() + " WHERE rowid = ?");
    std::int64_t done = 0;
    for (const long long rowid : rowids) {
        row.bind(1, store::Value(rowid));
        if (row.step()) collector.add(row);
        row.reset();
        meter.update(++done);
    }
    meter.finish();
    snapshot.commit();
    return collector.write(path);
}

}  // namespace exchange
