#pragma once

#include <lz4.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/BookmarkList.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "tests/support/TempDataFile.h"

// What the exchange tests share: files written from bytes, Firefox's
// container, a data file's groups and sites read back in a form that shows
// what differs.
namespace exchange_testing {

// The container Firefox keeps its backups in, made with liblz4 as Firefox does.
inline std::string mozLz4(const std::string& json) {
    std::string out("mozLz40\0", 8);
    const auto size = static_cast<std::uint32_t>(json.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
    std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(json.size()))),
                      '\0');
    const int n = LZ4_compress_default(json.data(), block.data(), static_cast<int>(json.size()),
                                       static_cast<int>(block.size()));
    return out + block.substr(0, static_cast<std::size_t>(n));
}

// UTF-8 text in another charset, without a byte-order mark.
inline std::string encoded(const char* charset, const std::string& utf8) {
    QStringEncoder encoder(charset);
    return QByteArray(encoder(QString::fromStdString(utf8))).toStdString();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

inline std::unique_ptr<store::Connection> openData(const TempDataFile& f) {
    auto c = std::make_unique<store::Connection>();
    c->setConnectionString(f.connectionString());
    c->open();
    return c;
}

// A link as a reader gave it: "folder / path | name | address | notes".
inline std::vector<std::string> linesOf(const exchange::BookmarkList& list) {
    std::vector<std::string> out;
    for (const exchange::Bookmark& b : list.bookmarks()) {
        std::string folder;
        if (b.folder != exchange::kNoFolder)
            for (const std::string& part : list.folderPath(b.folder))
                folder += (folder.empty() ? "" : " / ") + part;
        out.push_back(folder + " | " + b.name + " | " + b.address + " | " + b.notes);
    }
    return out;
}

struct Group {
    long long id;
    std::string name;
    bool operator==(const Group&) const = default;
};

inline void PrintTo(const Group& g, std::ostream* os) { *os << g.id << ":" << g.name; }

// The group list in its stored order.
inline std::vector<Group> groupsOf(store::Connection& c) {
    std::vector<Group> out;
    store::Statement s(c, "SELECT fz, 分组 FROM 分组 ORDER BY rowid");
    while (s.step()) out.push_back({s.columnInt(0), std::string(s.text(1))});
    return out;
}

// The sites in stored order: "group id | name | address | notes".
inline std::vector<std::string> sitesOf(store::Connection& c) {
    std::vector<std::string> out;
    store::Statement s(c, "SELECT 分组, 网站, 网址, 内容 FROM 网站收藏 ORDER BY rowid");
    while (s.step())
        out.push_back((s.isNull(0) ? std::string("null") : std::to_string(s.columnInt(0))) + " | " +
                      std::string(s.text(1)) + " | " + std::string(s.text(2)) + " | " +
                      std::string(s.text(3)));
    return out;
}

// Everything an import may change, for comparing before and after.
struct Contents {
    std::vector<Group> groups;
    std::vector<std::string> sites;
    bool operator==(const Contents&) const = default;
};

inline Contents contentsOf(store::Connection& c) { return {groupsOf(c), sitesOf(c)}; }

inline void PrintTo(const Contents& x, std::ostream* os) {
    *os << x.groups.size() << " groups, " << x.sites.size() << " sites";
}

}  // namespace exchange_testing
