#include "exchange/Exporter.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <optional>
#include <string_view>

#include "exchange/BookmarkHtmlWriter.h"
#include "exchange/ExchangeError.h"
#include "exchange/GroupList.h"
#include "platform/SiteAddress.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SiteRows.h"
#include "store/Transaction.h"

namespace exchange {

namespace {

constexpr std::int64_t kStep = 1000;
constexpr std::string_view kTitle = "书签";
constexpr std::size_t kMarkupSize = 96;

// What a link of the file is made of.
constexpr store::SiteFields kLinkFields{
    .name = true, .address = true, .notes = true, .group = true};

bool hasAddress(std::string_view address) {
    return address.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos;
}

}  // namespace

// Sorts sites into their folders as the links of the file. Each link is kept
// as text until all are known, since the file lists folder after folder
// while the sites come in any order.
class Exporter::Collector {
  public:
    Collector(store::Connection& connection, std::size_t count)
        : groups_(connection), links_(count), folderOf_(count, kTop) {}

    // Makes the link at this position of the export from the current row of
    // a read of kLinkFields.
    void add(std::size_t position, const store::SiteRows& row) {
        const std::string_view address = row.address();
        if (!hasAddress(address)) {
            ++result_.withoutAddress;
            return;
        }
        std::optional<std::size_t> folder;
        if (const std::optional<long long> id = row.group(); id && *id != groups_.allGroupsId())
            folder = groups_.indexOf(*id);
        if (folder) folderOf_[position] = *folder;
        const std::string_view name = row.name();
        const std::string_view notes = row.notes();
        std::string& link = links_[position];
        // Room for the markup and a few references, so that the text is not
        // copied again and again as it grows.
        link.reserve(name.size() + address.size() + notes.size() + kMarkupSize);
        BookmarkHtmlWriter::link(link, folder ? 1 : 0, name, platform::addressForBrowsers(address),
                                 notes);
        ++result_.exported;
    }

    ExportResult write(const std::string& path) {
        // The positions of each folder's links, in order; the top level last.
        std::vector<std::vector<std::size_t>> members(groups_.groups().size() + 1);
        for (std::size_t p = 0; p < links_.size(); ++p)
            if (!links_[p].empty())
                members[std::min(folderOf_[p], groups_.groups().size())].push_back(p);

        QSaveFile file(QString::fromStdString(path));
        const auto fail = [&] {
            throw ExchangeError("无法写入文件 " + path + ": " + file.errorString().toStdString());
        };
        if (!file.open(QIODevice::WriteOnly)) fail();
        std::string text;
        // Written in pieces of about this size, so that the file's text is
        // never held twice.
        constexpr std::size_t kFlush = 1024 * 1024;
        const auto flush = [&](bool always) {
            if (!always && text.size() < kFlush) return;
            if (file.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size()))
                fail();
            text.clear();
        };
        const auto putLinks = [&](const std::vector<std::size_t>& positions) {
            for (const std::size_t p : positions) {
                text += links_[p];
                std::string().swap(links_[p]);
                flush(false);
            }
        };
        BookmarkHtmlWriter::begin(text, kTitle);
        putLinks(members.back());
        for (std::size_t i = 0; i < groups_.groups().size(); ++i) {
            if (members[i].empty()) continue;
            BookmarkHtmlWriter::beginFolder(text, groups_.groups()[i].name);
            putLinks(members[i]);
            BookmarkHtmlWriter::endFolder(text);
            ++result_.folders;
        }
        BookmarkHtmlWriter::end(text);
        flush(true);
        if (!file.commit()) fail();
        return result_;
    }

  private:
    static constexpr std::size_t kTop = static_cast<std::size_t>(-1);

    GroupList groups_;
    std::vector<std::string> links_;
    std::vector<std::size_t> folderOf_;
    ExportResult result_;
};

ExportResult Exporter::exportAll(const std::string& path, const store::Progress& progress) {
    // One read transaction: the groups and the sites as of one moment.
    store::Transaction snapshot(connection_, store::Transaction::Behavior::Deferred);
    const auto count = static_cast<std::size_t>(store::siteCount(connection_));
    Collector collector(connection_, count);
    store::ProgressMeter meter(progress, static_cast<std::int64_t>(count), kStep);
    store::SiteRows rows = store::SiteRows::all(connection_, kLinkFields);
    std::size_t done = 0;
    while (done < count && rows.step()) {
        collector.add(done, rows);
        meter.update(static_cast<std::int64_t>(++done));
    }
    meter.finish();
    snapshot.commit();
    return collector.write(path);
}

ExportResult Exporter::exportSites(const std::string& path, const std::vector<long long>& rowids,
                                   const store::Progress& progress) {
    store::Transaction snapshot(connection_, store::Transaction::Behavior::Deferred);
    Collector collector(connection_, rowids.size());
    store::ProgressMeter meter(progress, static_cast<std::int64_t>(rowids.size()), kStep);
    // The sites are read in the order of their rowids, which walks the
    // table's pages once from front to back, not in the order of the view.
    std::vector<std::size_t> byRowid(rowids.size());
    for (std::size_t i = 0; i < byRowid.size(); ++i) byRowid[i] = i;
    std::sort(byRowid.begin(), byRowid.end(),
              [&](std::size_t a, std::size_t b) { return rowids[a] < rowids[b]; });
    store::SiteRows row = store::SiteRows::byRowid(connection_, kLinkFields);
    std::int64_t done = 0;
    for (const std::size_t position : byRowid) {
        row.restart(rowids[position]);
        if (row.step()) collector.add(position, row);
        meter.update(++done);
    }
    meter.finish();
    snapshot.commit();
    return collector.write(path);
}

}  // namespace exchange
