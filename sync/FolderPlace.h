#pragma once

#include <string>

#include "sync/Place.h"

namespace sitesync {

// A sync place in a folder: one a sync tool keeps (OneDrive, Dropbox,
// Syncthing, Nextcloud's desktop client, ...), a network share or a USB
// stick. The sync's files live in a folder of their own inside the one the
// user chose, made when missing; the chosen folder itself is never made,
// so that a stick that is not plugged in reads as a place that vanished.
// Every file is written under a temporary name starting with "." (which no
// listing shows), put on the disk and then renamed, never over another file.
class FolderPlace : public Place {
  public:
    // The name of the sync's own folder inside the chosen one.
    static constexpr const char* kSyncFolder = "青梧网站收藏同步";

    explicit FolderPlace(std::string chosenFolder);

    std::string describe() const override { return chosen_; }
    void prepare(const store::Progress& progress) override;
    std::vector<PlaceEntry> list(const store::Progress& progress) override;
    std::string read(const std::string& name, const store::Progress& progress) override;
    void create(const std::string& name, const std::string& bytes,
                const store::Progress& progress) override;
    void replace(const std::string& name, const std::string& bytes, const std::string& tag,
                 const store::Progress& progress) override;
    void remove(const std::string& name, const store::Progress& progress) override;
    Traffic traffic() const override { return traffic_; }

  private:
    std::string pathOf(const std::string& name) const;
    std::string temporaryFor(const std::string& name) const;
    void call(const store::Progress& progress);

    std::string chosen_;
    std::string folder_;
    Traffic traffic_;
};

}  // namespace sitesync
