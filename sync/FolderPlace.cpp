#include "sync/FolderPlace.h"

#include <chrono>
#include <filesystem>
#include <random>

#include "platform/FolderFiles.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace {

using platform::FolderError;
using platform::FolderResult;

// Temporary files of writes that never finished (the computer went off)
// are removed once they are this old: no write takes that long.
constexpr auto kStaleTemporary = std::chrono::hours(24);
constexpr const char* kTemporaryEnd = ".tmp";

[[noreturn]] void fail(const FolderResult& r, const std::string& what) {
    switch (r.error) {
        case FolderError::NotFound:
            throw SyncError(SyncProblem::Vanished, what + " 不存在");
        case FolderError::Exists:
            throw SyncError(SyncProblem::Exists, what + " 已经存在");
        case FolderError::NoSpace:
            throw SyncError(SyncProblem::Full, what + " 所在的磁盘已满");
        case FolderError::Denied:
            throw SyncError(SyncProblem::Refused, "没有权限写入 " + what + " (" + r.reason + ")");
        case FolderError::None:
        case FolderError::Other:
            break;
    }
    throw SyncError(SyncProblem::Offline, "无法访问 " + what + ": " + r.reason);
}

bool isTemporary(const std::string& name) { return !name.empty() && name[0] == '.'; }

}  // namespace

FolderPlace::FolderPlace(std::string chosenFolder)
    : chosen_(std::move(chosenFolder)), folder_(chosen_ + "/" + kSyncFolder) {}

std::string FolderPlace::pathOf(const std::string& name) const {
    if (name.empty() || isTemporary(name) || name.find_first_of("/\\:") != std::string::npos)
        throw SyncError(SyncProblem::Local, "同步文件名不对: " + name);
    return folder_ + "/" + name;
}

std::string FolderPlace::temporaryFor(const std::string& name) const {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return folder_ + "/." + name + "." + std::to_string(rng() % 1'000'000'000) + kTemporaryEnd;
}

void FolderPlace::call(const store::Progress& progress) {
    if (progress && !progress(0, 1)) throw store::Cancelled();
    ++traffic_.requests;
}

void FolderPlace::prepare(const store::Progress& progress) {
    call(progress);
    const FolderResult chosen = platform::checkFolder(chosen_);
    if (!chosen.ok()) fail(chosen, "同步文件夹 " + chosen_);
    const FolderResult made = platform::makeFolder(folder_);
    if (!made.ok() && made.error != FolderError::Exists) fail(made, "同步文件夹 " + folder_);
    std::vector<platform::FolderEntry> files;
    if (!platform::listFolder(folder_, files).ok()) return;
    // Temporaries of writes that never finished, on this computer or another.
    for (const platform::FolderEntry& f : files) {
        if (!isTemporary(f.name) || f.name.size() < 5 ||
            f.name.compare(f.name.size() - 4, 4, kTemporaryEnd) != 0)
            continue;
        const auto modified =
            std::filesystem::file_time_type(std::filesystem::file_time_type::duration(f.modified));
        if (std::filesystem::file_time_type::clock::now() - modified > kStaleTemporary)
            platform::removeFile(folder_ + "/" + f.name);
    }
}

std::vector<PlaceEntry> FolderPlace::list(const store::Progress& progress) {
    call(progress);
    std::vector<platform::FolderEntry> files;
    const FolderResult listed = platform::listFolder(folder_, files);
    if (!listed.ok()) fail(listed, "同步文件夹 " + folder_);
    std::vector<PlaceEntry> out;
    for (const platform::FolderEntry& f : files) {
        if (isTemporary(f.name)) continue;
        out.push_back({f.name, f.size, std::to_string(f.size) + ":" + std::to_string(f.modified)});
    }
    return out;
}

std::string FolderPlace::read(const std::string& name, const store::Progress& progress) {
    call(progress);
    std::string bytes;
    const FolderResult r = platform::readWholeFile(pathOf(name), bytes);
    if (!r.ok()) fail(r, "同步文件 " + name);
    traffic_.bytesReceived += static_cast<std::int64_t>(bytes.size());
    return bytes;
}

void FolderPlace::create(const std::string& name, const std::string& bytes,
                         const store::Progress& progress) {
    call(progress);
    const std::string path = pathOf(name);
    const FolderResult r = platform::publishNewFile(temporaryFor(name), path, bytes);
    if (!r.ok()) fail(r, "同步文件 " + name);
    traffic_.bytesSent += static_cast<std::int64_t>(bytes.size());
}

void FolderPlace::replace(const std::string& name, const std::string& bytes, const std::string& tag,
                          const store::Progress& progress) {
    call(progress);
    const std::string path = pathOf(name);
    platform::FolderEntry now;
    const FolderResult there = platform::fileEntry(path, now);
    if (!there.ok()) fail(there, "同步文件 " + name);
    if (std::to_string(now.size) + ":" + std::to_string(now.modified) != tag)
        throw SyncError(SyncProblem::Exists, "同步文件 " + name + " 已被别的电脑改写");
    const FolderResult r = platform::publishReplacement(temporaryFor(name), path, bytes);
    if (!r.ok()) fail(r, "同步文件 " + name);
    traffic_.bytesSent += static_cast<std::int64_t>(bytes.size());
}

void FolderPlace::remove(const std::string& name, const store::Progress& progress) {
    call(progress);
    const FolderResult r = platform::removeFile(pathOf(name));
    if (!r.ok()) fail(r, "同步文件 " + name);
}

}  // namespace sitesync
