#pragma once

#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>

#include "sync/FolderPlace.h"
#include "sync/WebDavPlace.h"
#include "tests/support/DavServer.h"
#include "tests/sync/MeetingPlace.h"

namespace synctest {

// A folder on the test program's WebDAV server, made as a user makes one in
// the service's web pages, where installations meet; the sync's own folder
// goes inside it, named as the window names it.
class DavMeeting : public MeetingPlace {
  public:
    explicit DavMeeting(testing_dav::DavServer& server = testing_dav::sharedDavServer())
        : server_(server) {
        static int count = 0;
        chosen_ = "我的坚果云 " + std::to_string(++count);
        comeBackEmpty();
    }

    // The address a user gives, on the server or through a proxy's port.
    std::string address(quint16 port = 0) const {
        return server_.collection(port) +
               QUrl::toPercentEncoding(QString::fromStdString(chosen_)).toStdString() + "/";
    }
    std::unique_ptr<sitesync::WebDavPlace> through(
        quint16 port, sitesync::WebDavOptions options = {},
        const std::string& password = testing_dav::DavServer::kPassword) const {
        return std::make_unique<sitesync::WebDavPlace>(
            address(port), sitesync::FolderPlace::kSyncFolder, testing_dav::DavServer::kUser,
            password, std::move(options));
    }
    std::unique_ptr<sitesync::Place> open() override { return through(port); }

    void vanish() override { std::filesystem::rename(chosenOnDisk(), aside()); }
    void comeBackAsItWas() override {
        std::filesystem::remove_all(chosenOnDisk());
        std::filesystem::rename(aside(), chosenOnDisk());
    }
    void comeBackEmpty() override {
        sitesync::WebDavPlace top(server_.collection(), chosen_, testing_dav::DavServer::kUser,
                                  testing_dav::DavServer::kPassword);
        top.prepare({});
    }

    // The sync's folder on the server's disk, and a file in it.
    std::filesystem::path onDisk(const std::string& name = {}) const {
        return chosenOnDisk() / std::filesystem::u8path(sitesync::FolderPlace::kSyncFolder) /
               std::filesystem::u8path(name);
    }
    testing_dav::DavServer& server() const { return server_; }

    // The port every sync of open() goes to: a proxy's, or 0 for the server's own.
    quint16 port = 0;

  private:
    std::filesystem::path chosenOnDisk() const {
        return std::filesystem::path(server_.davRoot()) / std::filesystem::u8path(chosen_);
    }
    std::filesystem::path aside() const {
        return std::filesystem::path(server_.davRoot()) / std::filesystem::u8path(chosen_ + " 旧");
    }

    testing_dav::DavServer& server_;
    std::string chosen_;
};

inline PlaceKind davKind() {
    return {"WebDav", [] { return std::make_unique<DavMeeting>(); }};
}

}  // namespace synctest
