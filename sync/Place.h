#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/Progress.h"

namespace sitesync {

// A file in the sync's folder of a place, as the place lists it.
struct PlaceEntry {
    std::string name;
    std::int64_t size = 0;
    // Changes whenever the file's contents change: the server's ETag, or
    // the file's size and modification time in a folder.
    std::string tag;
};

// What a place has moved so far, for the summary and the benchmark.
struct Traffic {
    std::int64_t bytesSent = 0;
    std::int64_t bytesReceived = 0;
    int requests = 0;
};

// Where the copies of one collection meet: a folder kept by a sync tool (or
// on a USB stick), or a WebDAV server. The sync keeps its files in a folder
// of its own inside the place the user chose; every name here is the name of
// a file directly in that folder. Every call may throw SyncError; the
// progress callback may cancel it (store::Cancelled), and a call cancelled
// or failed leaves no half-written file under its name.
class Place {
  public:
    virtual ~Place() = default;

    // The place as the user named it, for messages.
    virtual std::string describe() const = 0;
    // Checks that the place the user chose is there (SyncProblem::Vanished
    // when it is not; it is never made) and makes the sync's folder inside
    // it when missing.
    virtual void prepare(const store::Progress& progress) = 0;
    // The files in the sync's folder.
    virtual std::vector<PlaceEntry> list(const store::Progress& progress) = 0;
    // The whole contents of one file.
    virtual std::string read(const std::string& name, const store::Progress& progress) = 0;
    // Writes a new file so that no reader ever sees part of it; when a file
    // of that name is there already, nothing is written and the error is
    // SyncProblem::Exists.
    virtual void create(const std::string& name, const std::string& bytes,
                        const store::Progress& progress) = 0;
    // Replaces a file as atomically, only while its tag is still the one
    // given (SyncProblem::Exists when someone changed it since).
    virtual void replace(const std::string& name, const std::string& bytes, const std::string& tag,
                         const store::Progress& progress) = 0;
    // Deletes a file; one already gone is no error.
    virtual void remove(const std::string& name, const store::Progress& progress) = 0;

    virtual Traffic traffic() const = 0;
};

}  // namespace sitesync
