#pragma once

// Where the installations of a sync test meet, and what they do there.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/SyncConflicts.h"
#include "sync/FolderPlace.h"
#include "tests/sync/SyncTesting.h"

namespace synctest {

// Where the installations of one test meet.
class MeetingPlace {
  public:
    virtual ~MeetingPlace() = default;
    // A place for one sync, made on the thread that syncs with it.
    virtual std::unique_ptr<sitesync::Place> open() = 0;
    // The folder the user chose goes, with everything in it (deleted on
    // the server, a stick unplugged); it is made again, empty (or an empty
    // mount point is left where the stick was); the one that went comes
    // back in its place.
    virtual void vanish() = 0;
    virtual void comeBackEmpty() = 0;
    virtual void comeBackAsItWas() = 0;
};

struct PlaceKind {
    std::string name;
    std::function<std::unique_ptr<MeetingPlace>()> make;
};
inline void PrintTo(const PlaceKind& kind, std::ostream* out) { *out << kind.name; }

class FolderMeeting : public MeetingPlace {
  public:
    std::unique_ptr<sitesync::Place> open() override {
        return std::make_unique<sitesync::FolderPlace>(folder.path);
    }
    void vanish() override { std::filesystem::rename(chosen(), aside()); }
    void comeBackEmpty() override { std::filesystem::create_directory(chosen()); }
    void comeBackAsItWas() override {
        std::filesystem::remove_all(chosen());
        std::filesystem::rename(aside(), chosen());
    }
    SyncFolder folder;

  private:
    std::filesystem::path chosen() const { return std::filesystem::u8path(folder.path); }
    std::filesystem::path aside() const { return std::filesystem::u8path(folder.path + " 拔下"); }
};

inline PlaceKind folderKind() {
    return {"Folder", [] { return std::make_unique<FolderMeeting>(); }};
}

inline sitesync::SyncSummary syncAt(Installation& i, MeetingPlace& m) {
    const std::unique_ptr<sitesync::Place> place = m.open();
    return i.sync(*place);
}

// Each installation syncs in the order given, twice round, so that all have
// heard from all.
inline void syncRounds(MeetingPlace& m, const std::vector<Installation*>& order) {
    for (int round = 0; round < 2; ++round)
        for (Installation* i : order) syncAt(*i, m);
}

// The id of the computer an installation syncs as, which begins the names
// of its files at the place.
inline std::string deviceOf(Installation& i) {
    return i.c.scalar("SELECT 标识 FROM 同步设备 WHERE 编号 = (SELECT 设备 FROM 同步本机)")
        .asText();
}

// A collection of seven sites in four groups, before it ever synced.
inline void fillSeven(Installation& i) {
    fill(i);
    i.addGroup(3, "学习");
    i.addGroup(4, "购物");
    i.addSite("知乎", "www.zhihu.com", 3);
    i.addSite("淘宝", "www.taobao.com", 4);
    i.addSite("京东", "www.jd.com", 4);
}

inline void renameGroup(Installation& i, const std::string& from, const std::string& to) {
    i.c.execute("UPDATE 分组 SET 分组 = ? WHERE 分组 = ?", {store::Value(to), store::Value(from)});
}
inline void removeGroup(Installation& i, const std::string& name) {
    i.c.execute("DELETE FROM 分组 WHERE 分组 = ?", {store::Value(name)});
}

// The conflicts an installation keeps, as "item field: lost value → taken value".
inline std::vector<std::string> conflictsOf(Installation& i) {
    std::vector<std::string> out;
    for (const store::SyncConflict& k : store::listSyncConflicts(i.c))
        out.push_back(k.itemName + " " + k.field + ": " + k.kept + " → " + k.taken);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace synctest
