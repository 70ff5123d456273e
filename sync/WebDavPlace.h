#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sync/Place.h"

namespace sitesync {

struct WebDavOptions {
    // A request whose bytes stop moving for this long has failed (Offline).
    int timeoutMs = 30000;
    // Certificates (PEM) trusted besides the system's: only the tests hand
    // one in, for the server they start; a user never sets one.
    std::string extraCaCertificates;
};

// A sync place on a WebDAV server (坚果云, Nextcloud, ownCloud, Apache's
// mod_dav, ...), spoken over QtNetwork. The address is the collection the
// user chose; the sync's own folder is made inside it, never the collection
// itself. The user name and (app) password go with every request as Basic
// authentication, over TLS trusted by the system; plain http:// is taken
// only for a server on this computer or the local network, where the
// password does not cross the Internet. Redirects are not followed.
//
// Every call blocks until the server has answered, running a local event
// loop of the calling thread, so it works on a worker thread and on the main
// thread of a command-line tool alike; the place is made, used and destroyed
// on one thread. Nothing is ever retried: a failure is a SyncError at once.
//
// Writes never show part of a file under its name: create() uploads to a
// hidden temporary name and moves it into place with Overwrite: F, holding
// an exclusive WebDAV lock on the name around the move where the server
// offers locks (Apache's mod_dav_fs checks Overwrite: F and If-None-Match
// before it writes and holds nothing in between, so without the lock two
// writers of one name at the same moment could both be told they won).
// Apache gives a file changed within the last second a weak ETag, which no
// If-Match accepts: replace() of so fresh a file ends with Exists, as if
// someone else had changed it.
class WebDavPlace : public Place {
  public:
    // folder: the name of the sync's folder inside the collection.
    WebDavPlace(const std::string& address, const std::string& folder, const std::string& user,
                const std::string& password, WebDavOptions options = {});
    ~WebDavPlace() override;
    WebDavPlace(const WebDavPlace&) = delete;
    WebDavPlace& operator=(const WebDavPlace&) = delete;

    std::string describe() const override;
    void prepare(const store::Progress& progress) override;
    std::vector<PlaceEntry> list(const store::Progress& progress) override;
    std::string read(const std::string& name, const store::Progress& progress) override;
    void create(const std::string& name, const std::string& bytes,
                const store::Progress& progress) override;
    void replace(const std::string& name, const std::string& bytes, const std::string& tag,
                 const store::Progress& progress) override;
    void remove(const std::string& name, const store::Progress& progress) override;
    Traffic traffic() const override;

  private:
    class Session;
    std::unique_ptr<Session> session_;
};

// Whether an IP address is this computer's or one of a private network
// (loopback, 10/8, 172.16/12, 192.168/16, link-local, fc00::/7): where plain
// http:// may carry the password.
bool isLocalNetworkAddress(const std::string& address);

// Whether a file name in the sync's folder is one of the temporary files
// create() writes before it moves them into place; list() leaves them out.
bool isWebDavTemporaryName(const std::string& name);

}  // namespace sitesync
