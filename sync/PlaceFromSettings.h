#pragma once

#include <memory>
#include <string>

#include "sync/Place.h"
#include "sync/WebDavPlace.h"

namespace store {
struct SyncSettings;
}

namespace sitesync {

// Whether the place a user gave is a WebDAV address (http:// or https://)
// rather than a folder.
bool isWebDavAddress(const std::string& place);

// The place an installation's sync settings name: a WebDAV server for an
// http:// or https:// address, with the settings' user name and app
// password, otherwise a folder (made absolute, so that the same folder is
// the same place however it was written). Either keeps the sync's files in
// FolderPlace::kSyncFolder inside the place chosen. No place chosen, or an
// address of another kind, is a SyncError (Local).
std::unique_ptr<Place> placeFromSettings(const store::SyncSettings& settings,
                                         const WebDavOptions& options = {});

}  // namespace sitesync
