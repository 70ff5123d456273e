#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace health {

// What a check found out about one address.
// The numbers are kept in the data file.
enum class LinkState {
    Ok = 0,                // the server answered with success
    Redirected = 1,        // ... after one or more redirects: the final address differs
    Broken = 2,            // an error status (or a redirect loop, or too many redirects)
    TimedOut = 3,          // no answer within the time allowed
    Unreachable = 4,       // no connection: unknown host, refused, reset, ...
    CertificateError = 5,  // the server's certificate was not accepted
    NotChecked = 6,        // not an http or https address, or the check was cancelled first
};

// The user's word for a state: 正常, 已重定向, 失效, 超时, 无法连接, 证书错误, 未检查.
QString linkStateText(LinkState state);

struct LinkToCheck {
    std::int64_t rowid = 0;
    std::string address;
};

struct LinkResult {
    std::int64_t rowid = 0;
    std::string address;
    LinkState state = LinkState::NotChecked;
    int status = 0;            // the last HTTP status, 0 when there was none
    std::string finalAddress;  // where the redirects ended
    std::string detail;        // why it failed, in words
};

struct LinkCheckOptions {
    int parallel = 8;       // requests at a time
    int perHost = 2;        // requests at a time to one host
    int timeoutMs = 15000;  // for each request
    int maxRedirects = 10;
};

// The URL a site's address is checked under: an address without a scheme
// (platform::schemeOf) is read as http:// ("//host" as http://host); invalid
// when it is not an http or https address with a host (mailto:, ftp:,
// "C:\x", "http:/x" are not checked).
QUrl checkedUrl(const std::string& address);

// Checks addresses over HTTP(S) on the thread it lives on, through Qt's
// event loop: HEAD first and GET when the server refuses HEAD, the GET
// stopped as soon as its status line and headers are in; redirects followed
// by hand, so that a loop is seen; no cookies sent or kept; certificate
// errors reported, never ignored.
class LinkChecker : public QObject {
    Q_OBJECT
  public:
    explicit LinkChecker(std::vector<LinkToCheck> links, LinkCheckOptions options = {},
                         QObject* parent = nullptr);
    ~LinkChecker() override;

    void start();
    // Stops the requests under way; the links not checked stay NotChecked.
    void cancel();
    bool running() const { return running_; }

    // In the order given; complete once finished.
    const std::vector<LinkResult>& results() const { return results_; }
    // Which results came from a request (not those left out or cancelled).
    bool checked(std::size_t index) const { return checked_[index]; }

  signals:
    void progressed(int done, int total);
    void finished(bool cancelled);

  private:
    struct Job;
    void schedule();
    void request(Job& job);
    void replyFinished(Job& job);
    void settle(Job& job, LinkState state, const std::string& detail = {});
    void finishIfDone();

    std::unique_ptr<QNetworkAccessManager> network_;
    LinkCheckOptions options_;
    std::vector<LinkResult> results_;
    std::vector<bool> checked_;
    std::vector<QUrl> urls_;
    // Links waiting, per host; hosts that may start one more request now.
    std::unordered_map<std::string, std::deque<std::size_t>> waiting_;
    std::unordered_map<std::string, int> busy_;
    std::deque<std::string> startable_;
    std::unordered_map<QNetworkReply*, std::unique_ptr<Job>> active_;
    int done_ = 0;
    int total_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
};

}  // namespace health
