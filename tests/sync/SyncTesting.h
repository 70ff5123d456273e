#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "sync/FolderPlace.h"
#include "sync/SyncEngine.h"
#include "sync/SyncError.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/TempFolder.h"

namespace synctest {

inline const std::string kPassword = "同步密码 2027";

// The problem a SyncError of the work names; a failure when it throws none.
inline sitesync::SyncProblem problemOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const sitesync::SyncError& e) {
        return e.problem();
    }
    ADD_FAILURE() << "no SyncError";
    return sitesync::SyncProblem::Local;
}

// A quick key for tests; a place's key file says how its key is made.
inline sitesync::SyncOptions quickOptions() {
    sitesync::SyncOptions o;
    o.keyLog2N = 10;
    return o;
}

// One computer's installation: its own data file and settings file, open.
class Installation {
  public:
    Installation() {
        c.setConnectionString(file.connectionString());
        c.open();
    }

    sitesync::SyncSummary sync(const std::string& folder, const std::string& password = kPassword,
                               const store::Progress& progress = {}) {
        sitesync::FolderPlace place(folder);
        return sitesync::syncCollection(c, place, password, progress, quickOptions());
    }
    sitesync::SyncSummary sync(sitesync::Place& place,
                               const sitesync::SyncOptions& options = quickOptions()) {
        return sitesync::syncCollection(c, place, kPassword, {}, options);
    }

    // Takes over the data file of another installation, as someone setting
    // up a second computer carries the file there (closed on both sides
    // meanwhile).
    void carryFrom(Installation& original) {
        c.close();
        original.c.close();
        std::filesystem::remove(std::filesystem::u8path(file.dataPath()));
        std::filesystem::copy_file(std::filesystem::u8path(original.file.dataPath()),
                                   std::filesystem::u8path(file.dataPath()));
        c.setConnectionString(store::Connection::connectionString(
            file.dataPath(), original.file.settings().databasePassword));
        original.c.open();
        c.open();
    }

    long long addGroup(long long fz, const std::string& name) {
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)",
                  {store::Value(fz), store::Value(name)});
        return fz;
    }
    long long addSite(const std::string& name, const std::string& address, long long fz,
                      const std::string& notes = "") {
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, ?, ?)",
            {store::Value(name), store::Value(address), store::Value(notes), store::Value(fz)});
        return c.scalar("SELECT last_insert_rowid()").asInt();
    }
    long long rowidOf(const std::string& name) {
        return c.scalar("SELECT rowid FROM 网站收藏 WHERE 网站 = ?", {store::Value(name)}).asInt();
    }
    long long fzOf(const std::string& group) {
        return c.scalar("SELECT fz FROM 分组 WHERE 分组 = ?", {store::Value(group)}).asInt();
    }
    std::string notesOf(const std::string& name) {
        return c.scalar("SELECT 内容 FROM 网站收藏 WHERE 网站 = ?", {store::Value(name)}).asText();
    }
    void set(const std::string& name, const std::string& field, const std::string& value) {
        c.execute("UPDATE 网站收藏 SET \"" + field + "\" = ? WHERE 网站 = ?",
                  {store::Value(value), store::Value(name)});
    }
    void move(const std::string& name, const std::string& group) {
        c.execute("UPDATE 网站收藏 SET 分组 = ? WHERE 网站 = ?",
                  {store::Value(fzOf(group)), store::Value(name)});
    }
    void remove(const std::string& name) {
        c.execute("DELETE FROM 网站收藏 WHERE 网站 = ?", {store::Value(name)});
    }
    // As the group editor moves a group up: the contents of its row and the
    // row before it exchanged.
    void moveGroupUp(const std::string& group) {
        const long long row =
            c.scalar("SELECT rowid FROM 分组 WHERE 分组 = ?", {store::Value(group)}).asInt();
        const long long before =
            c.scalar("SELECT max(rowid) FROM 分组 WHERE rowid < ?", {store::Value(row)}).asInt();
        store::Transaction t(c);
        const store::Value fzA =
            c.scalar("SELECT fz FROM 分组 WHERE rowid = ?", {store::Value(row)});
        const store::Value nameA =
            c.scalar("SELECT 分组 FROM 分组 WHERE rowid = ?", {store::Value(row)});
        const store::Value fzB =
            c.scalar("SELECT fz FROM 分组 WHERE rowid = ?", {store::Value(before)});
        const store::Value nameB =
            c.scalar("SELECT 分组 FROM 分组 WHERE rowid = ?", {store::Value(before)});
        c.execute("UPDATE 分组 SET fz = ?, 分组 = ? WHERE rowid = ?",
                  {fzA, nameA, store::Value(before)});
        c.execute("UPDATE 分组 SET fz = ?, 分组 = ? WHERE rowid = ?",
                  {fzB, nameB, store::Value(row)});
        t.commit();
    }

    // The collection as the user sees it: the group list in order, then
    // every site with its group's name, sorted.
    std::vector<std::string> collection() {
        std::vector<std::string> out;
        {
            store::Statement groups(c, "SELECT fz, 分组 FROM 分组 ORDER BY rowid");
            while (groups.step()) out.push_back("group " + std::string(groups.text(1)));
        }
        std::vector<std::string> sites;
        store::Statement rows(
            c,
            "SELECT coalesce(g.分组, '<none>'), s.网站, coalesce(s.网址, ''), "
            "coalesce(s.内容, '') FROM 网站收藏 s LEFT JOIN 分组 g ON g.fz = s.分组 "
            "AND g.rowid = (SELECT min(rowid) FROM 分组 WHERE fz = s.分组)");
        while (rows.step())
            sites.push_back(std::string(rows.text(0)) + " | " + std::string(rows.text(1)) + " | " +
                            std::string(rows.text(2)) + " | " + std::string(rows.text(3)));
        std::sort(sites.begin(), sites.end());
        out.insert(out.end(), sites.begin(), sites.end());
        return out;
    }

    TempDataFile file;
    store::Connection c;
};

// A small collection as one computer holds it before it ever synced.
inline void fill(Installation& i) {
    i.addGroup(1, "新闻");
    i.addGroup(2, "工具");
    i.addSite("新浪", "www.sina.com.cn", 1, "每天看");
    i.addSite("网易", "news.163.com", 1);
    i.addSite("百度", "www.baidu.com", 2, "搜索");
    i.addSite("必应", "cn.bing.com", 2);
}

// A place that leaves files out of its first listing, as a sync tool that
// has not brought them yet, or a server another computer wrote to a moment
// after the listing.
class LateListing : public sitesync::Place {
  public:
    LateListing(sitesync::Place& place, std::function<bool(const std::string&)> late)
        : place_(place), late_(std::move(late)) {}
    std::string describe() const override { return place_.describe(); }
    void prepare(const store::Progress& p) override { place_.prepare(p); }
    std::vector<sitesync::PlaceEntry> list(const store::Progress& p) override {
        std::vector<sitesync::PlaceEntry> all = place_.list(p);
        if (listings_++ == 0)
            all.erase(
                std::remove_if(all.begin(), all.end(),
                               [this](const sitesync::PlaceEntry& e) { return late_(e.name); }),
                all.end());
        return all;
    }
    std::string read(const std::string& name, const store::Progress& p) override {
        return place_.read(name, p);
    }
    void create(const std::string& name, const std::string& bytes,
                const store::Progress& p) override {
        place_.create(name, bytes, p);
    }
    void replace(const std::string& name, const std::string& bytes, const std::string& tag,
                 const store::Progress& p) override {
        place_.replace(name, bytes, tag, p);
    }
    void remove(const std::string& name, const store::Progress& p) override {
        place_.remove(name, p);
    }
    sitesync::Traffic traffic() const override { return place_.traffic(); }

  private:
    sitesync::Place& place_;
    std::function<bool(const std::string&)> late_;
    int listings_ = 0;
};

// The folder a sync tool keeps, and the sync's own folder inside it.
class SyncFolder {
  public:
    SyncFolder() { std::filesystem::create_directory(std::filesystem::u8path(path)); }
    std::filesystem::path inner() const {
        return std::filesystem::u8path(path) /
               std::filesystem::u8path(sitesync::FolderPlace::kSyncFolder);
    }
    // The sync's files there, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(inner())) {
            const std::u8string name = e.path().filename().u8string();
            out.emplace_back(name.begin(), name.end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder root;
    std::string path = root.path() + "/Sync 文件夹";
};

}  // namespace synctest
