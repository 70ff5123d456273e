#include "sync/SyncEngine.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "store/Connection.h"
#include "store/History.h"
#include "store/HistoryRows.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "sync/Batch.h"
#include "sync/LocalCollection.h"
#include "sync/PlaceFiles.h"
#include "sync/Receiver.h"
#include "sync/Sealed.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace history = store::history;

namespace {

std::string hexOf(const std::string& bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

std::string bytesOf(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Asks the caller's progress callback; its no stops the sync.
class Steps {
  public:
    explicit Steps(const store::Progress& progress) : progress_(progress) {}
    void at(std::int64_t percent) const {
        if (progress_ && !progress_(percent, 100)) throw store::Cancelled();
    }
    // Once the collection took what was read, the sync is done whatever
    // the answer: a cancel comes too late.
    void report(std::int64_t percent) const {
        if (progress_) progress_(percent, 100);
    }
    // For the place's calls, which ask it too.
    store::Progress within(std::int64_t from, std::int64_t to) const {
        return store::progressPart(progress_, from, to, 100);
    }

  private:
    store::Progress progress_;
};

// The key for each set of parameters met, derived once a sync.
class Keys {
  public:
    explicit Keys(std::string password) : password_(std::move(password)) {}
    const SyncKey& of(const KeyParameters& p) {
        for (const auto& key : keys_)
            if (key->parameters() == p) return *key;
        keys_.push_back(std::make_unique<SyncKey>(password_, p));
        return *keys_.back();
    }

  private:
    std::string password_;
    std::vector<std::unique_ptr<SyncKey>> keys_;
};

// Which files of one computer to read, having read its files up to last:
// the files of changes after it when they are all there (a full file then
// adds nothing: it is written right after a file of changes), or else its
// latest full file and the changes after that, whichever is less to
// download. Copies a sync tool made are read apart.
struct Plan {
    std::vector<const PlaceEntry*> files;
    // What counts as read once these are: up to the first gap.
    std::uint64_t last = 0;
};

// The files of changes after from, with their size in bytes, and the
// highest number up to which every file is there.
struct Changes {
    std::vector<const PlaceEntry*> files;
    std::int64_t bytes = 0;
    std::uint64_t whole = 0;
    bool gap = false;
};

Changes changesAfter(
    std::uint64_t from,
    const std::map<std::uint64_t, std::pair<PlaceFileName, const PlaceEntry*>>& files) {
    Changes c;
    c.whole = from;
    for (const auto& [seq, f] : files) {
        if (seq <= from) continue;
        c.gap = c.gap || seq != c.whole + 1;
        if (!c.gap) c.whole = seq;
        if (!f.first.full) {
            c.files.push_back(f.second);
            c.bytes += f.second->size;
        }
    }
    return c;
}

Plan planFor(std::uint64_t last,
             const std::vector<std::pair<PlaceFileName, const PlaceEntry*>>& all) {
    std::map<std::uint64_t, std::pair<PlaceFileName, const PlaceEntry*>> after;
    for (const auto& f : all)
        if (!f.first.copy && f.first.sequence > last) after.emplace(f.first.sequence, f);
    const Changes changes = changesAfter(last, after);
    const auto latestFull = std::find_if(after.rbegin(), after.rend(),
                                         [](const auto& f) { return f.second.first.full; });
    if (latestFull == after.rend()) return {changes.files, changes.whole};
    const PlaceEntry* full = latestFull->second.second;
    const Changes since = changesAfter(latestFull->first, after);
    if (!changes.gap && changes.bytes <= since.bytes + full->size)
        return {changes.files, changes.whole};
    Plan byFull{{full}, since.whole};
    byFull.files.insert(byFull.files.end(), since.files.begin(), since.files.end());
    return byFull;
}

struct Listed {
    std::vector<PlaceEntry> entries;
    std::map<DeviceId, std::vector<std::pair<PlaceFileName, const PlaceEntry*>>> byDevice;
    const PlaceEntry* key = nullptr;
};

void index(Listed& l) {
    l.byDevice.clear();
    l.key = nullptr;
    for (const PlaceEntry& e : l.entries) {
        if (e.name == kKeyFileName) l.key = &e;
        if (const std::optional<PlaceFileName> f = parsePlaceFileName(e.name))
            l.byDevice[f->device].emplace_back(*f, &e);
    }
}

class Sync {
  public:
    Sync(store::Connection& c, Place& place, const std::string& password,
         const store::Progress& progress, const SyncOptions& options)
        : c_(c),
          place_(place),
          where_(place.describe()),
          keys_(password),
          steps_(progress),
          options_(options) {}

    SyncSummary run() {
        const Traffic before = place_.traffic();
        steps_.at(0);
        place_.prepare(steps_.within(0, 2));
        listed_.entries = place_.list(steps_.within(2, 4));
        index(listed_);
        prepareOutgoing();
        steps_.at(10);
        const SyncKey& key = placeKey();
        steps_.at(15);
        readFiles(steps_.within(15, 45));
        writeOwnFile(key);
        steps_.at(75);
        apply();
        steps_.report(95);
        removeOldFiles();
        const Traffic after = place_.traffic();
        summary_.traffic = {after.bytesSent - before.bytesSent,
                            after.bytesReceived - before.bytesReceived,
                            after.requests - before.requests};
        steps_.report(100);
        return summary_;
    }

  private:
    std::uint64_t lastRead(const DeviceId& device) const {
        const auto it = sequences_.find(device);
        return it == sequences_.end() ? 0 : static_cast<std::uint64_t>(it->second);
    }

    // Records what the triggers missed and takes what this computer sends.
    void prepareOutgoing() {
        history::reconcileBriefly(c_);
        store::Transaction t(c_, store::Transaction::Behavior::Deferred);
        LocalCollection local(c_);
        self_ = local.self();
        ownDevices_ = local.ownDevices();
        for (const auto& [device, seq] : history::placeSequences(c_, where_))
            sequences_[device] = seq;
        const auto& own = listed_.byDevice[self_];
        summary_.firstAtPlace = !sequences_.count(self_) && own.empty();
        outgoing_ = local.outgoing(summary_.firstAtPlace);
        // A new full file once the files of changes since the last one grew.
        int files = 0;
        std::int64_t bytes = 0, fullBytes = -1;
        std::uint64_t lastFull = 0;
        for (const auto& [f, e] : own)
            if (f.full && !f.copy && f.sequence > lastFull) {
                lastFull = f.sequence;
                fullBytes = e->size;
            }
        for (const auto& [f, e] : own)
            if (!f.full && f.sequence > lastFull) {
                ++files;
                bytes += e->size;
            }
        // The place no longer holds this computer's latest file (the folder
        // was deleted and made again, a stick was not plugged in): a
        // newcomer could not read all it knows from the files left there.
        std::uint64_t lastListed = 0;
        for (const auto& [f, e] : own)
            if (!f.copy) lastListed = std::max(lastListed, f.sequence);
        const bool lost = sequences_.count(self_) && lastListed < lastRead(self_);
        full_ = !summary_.firstAtPlace && (lost || files + 1 >= options_.filesBeforeFull ||
                                           (fullBytes >= 0 && bytes > 2 * fullBytes));
        if (full_) everything_ = local.outgoing(true);
        t.commit();
    }

    // The key of the place, the key file made by the first computer.
    const SyncKey& placeKey() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (listed_.key) {
                std::string bytes;
                for (const history::PlaceFile& f : history::placeFiles(c_, where_))
                    if (f.name == kKeyFileName && f.tag == listed_.key->tag)
                        bytes = bytesOf(f.contents);
                if (bytes.empty()) bytes = place_.read(kKeyFileName, steps_.within(10, 12));
                const SealedHeader h = readHeader(bytes, kKeyFileName);
                const SyncKey& key = keys_.of(h.parameters);
                checkKeyFile(bytes, key, kKeyFileName);
                keyFile_ = {kKeyFileName, listed_.key->tag, hexOf(bytes)};
                return key;
            }
            const SyncKey& key = keys_.of(newKeyParameters(options_.keyLog2N));
            try {
                place_.create(kKeyFileName, makeKeyFile(key), steps_.within(10, 12));
            } catch (const SyncError& e) {
                if (e.problem() != SyncProblem::Exists) throw;
            }
            listed_.entries = place_.list(steps_.within(12, 14));
            index(listed_);
        }
        throw SyncError(SyncProblem::Server, "无法在 " + where_ + " 建立同步密钥文件");
    }

    void readOne(const PlaceEntry& e, const PlaceFileName& f, const store::Progress& progress) {
        try {
            const std::string bytes = place_.read(e.name, progress);
            const SealedHeader h = readHeader(bytes, e.name);
            if (h.device != f.device || (h.sequence != f.sequence) ||
                (h.kind == SealedKind::Full) != f.full)
                throw SyncError(SyncProblem::Damaged, "同步文件 " + e.name + " 的内容与文件名不符");
            Incoming in{e.name, e.tag, f,
                        decodeBatch(unseal(bytes, keys_.of(h.parameters), e.name), e.name)};
            incoming_.push_back(std::move(in));
        } catch (const SyncError& error) {
            switch (error.problem()) {
                case SyncProblem::Damaged:
                case SyncProblem::NewerVersion:
                case SyncProblem::WrongPassword:
                    summary_.unreadable.push_back({e.name, error.what()});
                    unreadable_.insert(e.name);
                    return;
                case SyncProblem::Vanished:
                    // Deleted by its computer after a full file of its own.
                    unreadable_.insert(e.name);
                    return;
                default:
                    throw;
            }
        }
    }

    void readFiles(const store::Progress& progress) {
        std::vector<std::pair<const PlaceEntry*, PlaceFileName>> wanted;
        std::set<std::pair<std::string, std::string>> copiesRead;
        for (const history::PlaceFile& f : history::placeFiles(c_, where_))
            copiesRead.insert({f.name, f.tag});
        for (const auto& [device, files] : listed_.byDevice) {
            const Plan plan = planFor(lastRead(device), files);
            plans_[device] = plan;
            for (const PlaceEntry* e : plan.files)
                wanted.emplace_back(e, *parsePlaceFileName(e->name));
            for (const auto& [f, e] : files)
                if (f.copy && !copiesRead.count({e->name, e->tag})) wanted.emplace_back(e, f);
        }
        std::int64_t done = 0;
        for (const auto& [e, f] : wanted) {
            readOne(*e, f,
                    store::progressPart(progress, done, done + 1,
                                        static_cast<std::int64_t>(wanted.size())));
            ++done;
        }
    }

    // The next number of this computer's files: after every one it wrote or finds.
    std::uint64_t nextSequence() const {
        std::uint64_t last = std::max(lastRead(self_), refused_);
        const auto own = listed_.byDevice.find(self_);
        if (own != listed_.byDevice.end())
            for (const auto& [f, e] : own->second) last = std::max(last, f.sequence);
        return last + 1;
    }

    void writeOwnFile(const SyncKey& key) {
        if (outgoing_.records.empty() && !full_) return;
        Batch batch;
        for (const auto& [device, seq] : sequences_)
            batch.read.emplace_back(device, static_cast<std::uint64_t>(seq));
        // What the ids this data file had before it was copied made, it
        // knows too: a reader does not take those items for another
        // collection's.
        for (const DeviceId& own : ownDevices_)
            if (!sequences_.count(own)) batch.read.emplace_back(own, 0);
        // One file of this computer's under the number seq.
        const auto write = [&](std::uint64_t seq, const LocalCollection::Outgoing& out, bool full,
                               int from, int to) {
            trying_ = seq;
            batch.records = out.records;
            place_.create(placeFileName(self_, seq, full),
                          seal(encodeBatch(batch), full ? SealedKind::Full : SealedKind::Changes,
                               self_, seq, key),
                          steps_.within(from, to));
            written_ = seq;
        };
        for (int attempt = 0;; ++attempt) {
            std::uint64_t seq = nextSequence();
            try {
                if (!outgoing_.records.empty()) write(seq++, outgoing_, false, 45, 60);
                if (full_) {
                    write(seq, everything_, true, 60, 75);
                    wroteFull_ = seq;
                }
                summary_.sent = static_cast<int>(outgoing_.records.size());
                return;
            } catch (const SyncError& e) {
                // A file of this computer's name is there already (the data
                // file came back from a backup, or wrote it before it was
                // stopped): read what is new of it and number on after it.
                if (e.problem() != SyncProblem::Exists || attempt >= 4) throw;
                // The plans made from the listing keep pointing into it.
                earlierListings_.emplace_back().swap(listed_.entries);
                listed_.entries = place_.list(steps_.within(45, 46));
                index(listed_);
                const Plan plan =
                    planFor(std::max(lastRead(self_), plans_[self_].last), listed_.byDevice[self_]);
                for (const PlaceEntry* own : plan.files)
                    readOne(*own, *parsePlaceFileName(own->name), {});
                plans_[self_].last = std::max(plans_[self_].last, plan.last);
                // Refused a name no file has: a write of it never finished
                // and holds it still (a lock left by a sync that was killed
                // expires only after a while). The next number then, and a
                // full file, so that the others read on past the gap.
                const auto& own = listed_.byDevice[self_];
                if (std::none_of(own.begin(), own.end(),
                                 [this](const auto& f) { return f.first.sequence == trying_; })) {
                    refused_ = std::max(refused_, trying_);
                    if (!full_) {
                        full_ = true;
                        store::Transaction t(c_, store::Transaction::Behavior::Deferred);
                        everything_ = LocalCollection(c_).outgoing(true);
                        t.commit();
                    }
                }
            }
        }
    }

    // Everything read goes into the collection in one transaction, with
    // what was read.
    void apply() {
        if (written_) LocalCollection::markSent(c_, outgoing_.sent);
        mergeIntoCollection(c_, incoming_, summary_, steps_.within(75, 95), false, [this] {
            rememberWhatWasRead();
            steps_.at(95);
        });
    }

    void rememberWhatWasRead() {
        std::set<std::string> read;
        for (const Incoming& in : incoming_) read.insert(in.name);
        for (const auto& [device, plan] : plans_) {
            // Up to the first file that could not be read: it is tried again.
            std::uint64_t upTo = plan.last;
            for (const PlaceEntry* e : plan.files)
                if (!read.count(e->name))
                    upTo = std::min(upTo, parsePlaceFileName(e->name)->sequence - 1);
            if (device == self_) upTo = std::max(upTo, written_);
            if (upTo > lastRead(device))
                history::setPlaceSequence(c_, where_, device, static_cast<long long>(upTo));
        }
        if (written_ > lastRead(self_) && !plans_.count(self_))
            history::setPlaceSequence(c_, where_, self_, static_cast<long long>(written_));
        for (const Incoming& in : incoming_)
            if (in.file.copy) history::setPlaceFile(c_, where_, {in.name, in.tag, {}});
        if (!keyFile_.name.empty()) history::setPlaceFile(c_, where_, keyFile_);
    }

    // After a full file, this computer's files before its previous full
    // file are of no more use: whoever has not read them reads a full file.
    void removeOldFiles() {
        if (!wroteFull_) return;
        const auto own = listed_.byDevice.find(self_);
        if (own == listed_.byDevice.end()) return;
        std::uint64_t previousFull = 0;
        for (const auto& [f, e] : own->second)
            if (f.full && !f.copy && f.sequence < wroteFull_)
                previousFull = std::max(previousFull, f.sequence);
        for (const auto& [f, e] : own->second)
            if (f.sequence < previousFull) {
                try {
                    place_.remove(e->name, {});
                } catch (const SyncError&) {
                    // Left for the next full file.
                }
            }
    }

    store::Connection& c_;
    Place& place_;
    std::string where_;
    Keys keys_;
    Steps steps_;
    SyncOptions options_;
    SyncSummary summary_;
    DeviceId self_;
    std::set<DeviceId> ownDevices_;
    std::map<DeviceId, long long> sequences_;
    Listed listed_;
    std::list<std::vector<PlaceEntry>> earlierListings_;
    LocalCollection::Outgoing outgoing_;
    LocalCollection::Outgoing everything_;
    bool full_ = false;
    std::map<DeviceId, Plan> plans_;
    std::vector<Incoming> incoming_;
    std::set<std::string> unreadable_;
    history::PlaceFile keyFile_;
    std::uint64_t written_ = 0;
    std::uint64_t wroteFull_ = 0;
    // The number of the file being written, and the highest one refused
    // while no file had it.
    std::uint64_t trying_ = 0;
    std::uint64_t refused_ = 0;
};

}  // namespace

std::string SyncSummary::line() const {
    std::string text = "同步完成: 收到 " + std::to_string(received) + " 处更改, 发出 " +
                       std::to_string(sent) + " 处更改";
    if (firstAtPlace) text += " (第一次同步, 已上传整个收藏)";
    return text + metText(false);
}

std::string SyncSummary::mergedLine() const {
    return "合并完成: 从另一份收藏收到 " + std::to_string(received) + " 处更改" + metText(true);
}

std::string SyncSummary::metText(bool twoFiles) const {
    const std::string both = twoFiles ? "在两份收藏中" : "在两台电脑上";
    const std::string oneAndOther =
        twoFiles ? "在一份收藏中删除、另一份中改过" : "在一台电脑上删除、另一台上改过";
    std::string text;
    if (matched > 0)
        text += "; 另一份收藏中相同的 " + std::to_string(matched) + " 项已与这里的合为一项";
    if (conflicts > 0)
        text += "; " + std::to_string(conflicts) + " 处" + both +
                "同时改过, 已采用较晚的修改, 另一份保留在同步冲突中";
    if (keptAfterDelete > 0)
        text += "; " + std::to_string(keptAfterDelete) + " 项" + oneAndOther + ", 已保留";
    if (!unreadable.empty()) {
        text += "; 有 " + std::to_string(unreadable.size()) +
                " 个同步文件无法读取, 其余已同步: " + unreadable.front().reason;
        if (unreadable.size() > 1) text += " 等";
    }
    return text;
}

SyncSummary syncCollection(store::Connection& connection, Place& place,
                           const std::string& syncPassword, const store::Progress& progress,
                           const SyncOptions& options) {
    if (syncPassword.empty()) throw SyncError(SyncProblem::Local, "还没有设置同步密码");
    return changingNothingOnError("同步没有完成", [&] {
        return Sync(connection, place, syncPassword, progress, options).run();
    });
}

}  // namespace sitesync
