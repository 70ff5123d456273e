#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

class Connection;
class Statement;

// The sync's reading and writing of the history tables (store/History.h),
// in the file's own terms: stamps numbered by this file's devices, sites by
// rowid, groups by fz. The writes run inside the caller's transaction.
namespace history {

// The stamps a text of the history holds ("知", "删知": stamps separated by
// blanks), and the text of some stamps.
std::vector<long long> stampsIn(const std::string& text);
std::string textOf(const std::vector<long long>& stamps);

struct DeviceRow {
    long long number = 0;
    std::string id;
    bool own = false;  // this file's, now or before it was copied
};
std::vector<DeviceRow> readDevices(Connection& connection);
// This computer's number.
long long ownDevice(Connection& connection);
// What the history holds about one site or group.
struct ItemRow {
    std::string id;
    long long created = 0;
    // Per field, the stamp of its last change; none while unchanged since the creation.
    std::vector<std::optional<long long>> stamps;
    std::optional<long long> top;
    std::string known;
    std::string deletedKnown;
    std::optional<long long> exported;

    // The highest counter the item has seen.
    long long topCounter() const;
    // Whether it changed since it was last written to a sync place.
    bool unsent() const { return !exported || *exported < topCounter(); }
};

// Sites' fields in the order of ItemRow::stamps: 网站, 网址, 内容, 分组.
inline constexpr std::size_t kSiteFields = 4;
// Groups' fields: the name, the place in the list.
inline constexpr std::size_t kGroupFields = 2;

struct SiteHistory : ItemRow {
    std::int64_t rowid = 0;
    // The site's group when no fz of this file stands for it.
    std::string groupId;
};

struct GroupHistory : ItemRow {
    long long fz = 0;
    std::string name;
    std::optional<double> position;
};

// A deleted site or group with its last values; also one found to be the
// same as another item and merged into it (successor).
struct DeletedRow : ItemRow {
    std::int64_t rowid = 0;  // of the record itself
    bool group = false;
    long long deletion = 0;  // the deletion's stamp
    std::string successor;
    std::optional<long long> formerFz;
    // A site's name, address, notes and group id; a group's name; empty
    // where the values were gone before the record was made.
    std::vector<std::string> values;
    std::optional<double> position;
};

// Every site's history, in rowid order.
void forEachSite(Connection& connection, const std::function<void(const SiteHistory&)>& each);
std::optional<SiteHistory> siteHistory(Connection& connection, std::int64_t rowid);
std::vector<GroupHistory> readGroups(Connection& connection);
void forEachDeleted(Connection& connection, const std::function<void(const DeletedRow&)>& each);

// A site's fields as the sync compares them: texts as stored (null as
// empty) and its fz.
struct SiteValues {
    std::string name;
    std::string address;
    std::string notes;
    std::optional<long long> fz;
    bool operator==(const SiteValues&) const = default;
};
std::optional<SiteValues> siteValues(Connection& connection, std::int64_t rowid);
// Every site's history with its fields, in rowid order; unsentOnly: those
// changed since they were last written to a sync place.
void forEachSiteWithValues(Connection& connection, bool unsentOnly,
                           const std::function<void(const SiteHistory&, const SiteValues&)>& each);
// The sites that keep their group's id because no fz stood for it.
std::vector<std::pair<std::int64_t, std::string>> sitesKeepingGroupIds(Connection& connection);
// How many sites have this fz.
long long sitesWithFz(Connection& connection, long long fz);
// The recorded sites in this fz, by rowid.
std::vector<std::int64_t> sitesInFz(Connection& connection, long long fz);

// The groups' rows: in stored order, the first row of each fz.
struct ListedGroup {
    long long fz = 0;
    std::string name;
};
std::vector<ListedGroup> listedGroups(Connection& connection);

// While it lives, the sync's own writes of the collection leave no record
// through the triggers; the sync writes the history itself. Inside a
// transaction only. It counts as a change of the history (changeCount).
class Applying {
  public:
    explicit Applying(Connection& connection);
    ~Applying();
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

  private:
    Connection& connection_;
};

// A number that every change of the collection or of its history counts
// up, whoever makes it: the triggers, the reconcile, the sync's own writes.
// Where it stayed the same, what was read of them is still so (sites added
// since aside, which no one has heard of yet).
long long changeCount(Connection& connection);

// The sync's writes of the collection and of its history, each statement
// prepared once: a sync may write every site there is. Inside a
// transaction, with the triggers quiet (Applying).
class Writer {
  public:
    explicit Writer(Connection& connection);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void addDevice(long long number, const std::string& id);
    // Returns the new site's rowid.
    std::int64_t insertSite(const SiteValues& values);
    void updateSite(std::int64_t rowid, const SiteValues& values);
    void deleteSite(std::int64_t rowid);
    void writeSite(const SiteHistory& site);
    void removeSite(std::int64_t rowid);
    void writeGroup(const GroupHistory& group);
    void removeGroup(long long fz);
    // Adds the record under its rowid, or replaces the one there.
    void writeDeleted(const DeletedRow& row);
    void removeDeleted(std::int64_t rowid);

  private:
    enum Which {
        kDevice,
        kInsert,
        kUpdate,
        kDelete,
        kSite,
        kRemoveSite,
        kGroup,
        kRemoveGroup,
        kDeleted,
        kRemoveDeleted,
        kLastRowid,
        kStatements
    };
    Statement& statement(Which which);

    Connection& c_;
    std::vector<std::unique_ptr<Statement>> statements_;
};

// Rewrites the rows of the groups table so that they list these groups in
// this order, keeping the rowids of the rows there; rows of an fz listed
// twice or of none stay after them as they are.
void writeGroupList(Connection& connection, const std::vector<ListedGroup>& groups);

// After the sync wrote these to a sync place: each counts as sent unless
// it changed since (its top is no longer the one given). Each statement is
// prepared once.
class SentMarks {
  public:
    explicit SentMarks(Connection& connection);
    ~SentMarks();
    SentMarks(const SentMarks&) = delete;
    SentMarks& operator=(const SentMarks&) = delete;

    void site(std::int64_t rowid, long long top);
    void group(long long fz, long long top);
    void deleted(std::int64_t rowid);

  private:
    std::unique_ptr<Statement> site_, group_, deleted_;
};

// What was read from a sync place: per device the highest sequence number
// read (this computer's own: the highest written or read), and the files
// read apart from those numbers (copies a sync tool made) with their tags.
std::vector<std::pair<std::string, long long>> placeSequences(Connection& connection,
                                                              const std::string& place);
void setPlaceSequence(Connection& connection, const std::string& place, const std::string& device,
                      long long sequence);
struct PlaceFile {
    std::string name;
    std::string tag;
    std::string contents;  // kept only where the sync asks (the key file)
};
std::vector<PlaceFile> placeFiles(Connection& connection, const std::string& place);
void setPlaceFile(Connection& connection, const std::string& place, const PlaceFile& file);
void removePlaceFile(Connection& connection, const std::string& place, const std::string& name);

}  // namespace history

}  // namespace store
