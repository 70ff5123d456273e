#include "sync/WebDavPlace.h"

#include <QByteArray>
#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "sync/SyncError.h"

namespace sitesync {

namespace {

// Bigger answers than this are no sync file and no listing of one.
constexpr qint64 kMaxAnswerBytes = 512LL * 1024 * 1024;
// How often a request under way asks its progress callback whether to go on.
constexpr int kTickMs = 100;
constexpr std::size_t kTemporaryRandomDigits = 16;
constexpr std::string_view kTemporaryEnd = ".part";
// A lock that outlives the move it guards (the client was killed) expires.
constexpr const char* kLockTimeout = "Second-60";
// Temporary files of writes that never finished (a client killed in the
// middle) are cleared away by the next listing once they are this old.
constexpr qint64 kStaleTemporarySeconds = 24 * 3600;

const QString kDav = QStringLiteral("DAV:");

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

std::string utf8(const QString& s) { return s.toStdString(); }
QString qt(const std::string& s) { return QString::fromStdString(s); }

void checkName(const std::string& name, const char* what) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw std::invalid_argument(std::string("not a file name for a WebDAV place: ") + what);
}

// "W/"a"" and "a" name the same contents for the sync: a tag is kept as the
// strong, quoted form, which If-Match takes.
std::string normalTag(QString tag) {
    tag = tag.trimmed();
    if (tag.startsWith(u"W/")) tag.remove(0, 2);
    if (!tag.startsWith(u'"')) tag = u'"' + tag + u'"';
    return utf8(tag);
}

struct Listed {
    QString href;
    bool collection = false;
    std::optional<QString> tag;
    std::optional<qint64> size;
    QString lastModified;
};

int statusOfLine(const QString& line) {
    // "HTTP/1.1 200 OK"
    const QStringList parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

bool isDav(const QXmlStreamReader& x, const char* name) {
    return x.namespaceUri() == kDav && x.name() == QLatin1String(name);
}

void readProp(QXmlStreamReader& x, Listed& into) {
    while (x.readNextStartElement()) {
        if (isDav(x, "resourcetype")) {
            while (x.readNextStartElement()) {
                if (isDav(x, "collection")) into.collection = true;
                x.skipCurrentElement();
            }
        } else if (isDav(x, "getetag")) {
            into.tag = x.readElementText();
        } else if (isDav(x, "getcontentlength")) {
            bool ok = false;
            const qint64 size = x.readElementText().trimmed().toLongLong(&ok);
            if (ok && size >= 0) into.size = size;
        } else if (isDav(x, "getlastmodified")) {
            into.lastModified = x.readElementText();
        } else {
            x.skipCurrentElement();
        }
    }
}

// Only the properties of a propstat whose status is 200 count.
void readPropstat(QXmlStreamReader& x, Listed& into) {
    Listed found;
    int status = 0;
    while (x.readNextStartElement()) {
        if (isDav(x, "prop")) {
            readProp(x, found);
        } else if (isDav(x, "status")) {
            status = statusOfLine(x.readElementText());
        } else {
            x.skipCurrentElement();
        }
    }
    if (status != 200) return;
    into.collection = into.collection || found.collection;
    if (found.tag) into.tag = found.tag;
    if (found.size) into.size = found.size;
    if (!found.lastModified.isEmpty()) into.lastModified = found.lastModified;
}

// The responses of a PROPFIND's multistatus; nullopt when it is none.
std::optional<std::vector<Listed>> readMultistatus(const QByteArray& xml) {
    QXmlStreamReader x(xml);
    std::vector<Listed> listed;
    if (!x.readNextStartElement() || !isDav(x, "multistatus")) return std::nullopt;
    while (x.readNextStartElement()) {
        if (!isDav(x, "response")) {
            x.skipCurrentElement();
            continue;
        }
        Listed entry;
        while (x.readNextStartElement()) {
            if (isDav(x, "href")) {
                entry.href = x.readElementText().trimmed();
            } else if (isDav(x, "propstat")) {
                readPropstat(x, entry);
            } else {
                x.skipCurrentElement();
            }
        }
        listed.push_back(std::move(entry));
    }
    if (x.hasError()) return std::nullopt;
    return listed;
}

const QByteArray kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
    "<D:resourcetype/><D:getetag/><D:getcontentlength/><D:getlastmodified/>"
    "</D:prop></D:propfind>";

const QByteArray kLockBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype>"
    "<D:owner>青梧网站收藏</D:owner></D:lockinfo>";

bool isSuccess(int status) { return status >= 200 && status < 300; }

// An HTTP date ("Sun, 03 Jan 2027 05:55:11 GMT"), as servers write
// getlastmodified and Date; Qt's RFC 2822 reading does not take "GMT".
QDateTime httpDate(const QString& text) {
    QDateTime time =
        QLocale::c().toDateTime(text.trimmed(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

}  // namespace

bool isLocalNetworkAddress(const std::string& address) {
    QHostAddress a;
    if (!a.setAddress(qt(address))) return false;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    if (a.isLoopback() || a.isLinkLocal()) return true;
    static const char* const kPrivate[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16",
                                           "fc00::/7"};
    for (const char* subnet : kPrivate) {
        if (a.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet)))) return true;
    }
    return false;
}

bool isWebDavTemporaryName(const std::string& name) {
    // "." + the name + "." + random hexadecimal digits + ".part"
    const std::size_t tail = kTemporaryRandomDigits + kTemporaryEnd.size();
    if (name.size() < 3 + tail || name.front() != '.' || !name.ends_with(kTemporaryEnd))
        return false;
    const std::size_t digits = name.size() - tail;
    if (name[digits - 1] != '.') return false;
    for (std::size_t i = digits; i < digits + kTemporaryRandomDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The connection to the server: the addresses, the manager of the thread
// that made the place, the credentials, and what went over the wire.
class WebDavPlace::Session {
  public:
    struct Answer {
        int status = 0;
        QByteArray reason;
        QByteArray body;
        QByteArray lockToken;
        QByteArray date;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        std::string certificateProblem;
        bool timedOut = false;
    };

    Session(const std::string& address, const std::string& folder, const std::string& user,
            const std::string& password, WebDavOptions options)
        : options_(std::move(options)) {
        QUrl url(qt(address).trimmed(), QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
            throw SyncError(SyncProblem::Local,
                            "同步地址不是 http:// 或 https:// 开头的 WebDAV 地址：" +
                                utf8(url.toDisplayString(QUrl::RemoveUserInfo)));
        checkName(folder, "the sync's folder");
        url.setScheme(scheme);
        url.setUserInfo({});
        url.setQuery(QString());
        url.setFragment(QString());
        QString path = url.path(QUrl::FullyDecoded);
        if (!path.endsWith(u'/')) path += u'/';
        url.setPath(path, QUrl::DecodedMode);
        collection_ = url;
        folderPath_ = path + qt(folder) + u'/';
        folder_ = url;
        folder_.setPath(folderPath_, QUrl::DecodedMode);
        plain_ = scheme == u"http";
        if (!user.empty() || !password.empty())
            authorization_ = "Basic " + (qt(user) + u':' + qt(password)).toUtf8().toBase64();
        if (!options_.extraCaCertificates.empty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(
                QSslConfiguration::systemCaCertificates() +
                QSslCertificate::fromData(QByteArray::fromStdString(options_.extraCaCertificates)));
            tls_ = tls;
        }
        network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    std::string describe() const { return utf8(collection_.toDisplayString()); }
    const QUrl& folder() const { return folder_; }
    QUrl file(const std::string& name) const {
        QUrl url = folder_;
        url.setPath(folderPath_ + qt(name), QUrl::DecodedMode);
        return url;
    }
    const Traffic& traffic() const { return traffic_; }

    // The name of an entry of a listing of the folder; empty for the folder
    // itself and for anything not directly in it.
    std::string nameOf(const QString& href) const {
        const QString path =
            folder_.resolved(QUrl(href, QUrl::TolerantMode)).path(QUrl::FullyDecoded);
        if (!path.startsWith(folderPath_)) return {};
        const QString rest = path.mid(folderPath_.size());
        if (rest.isEmpty() || rest.contains(u'/')) return {};
        return utf8(rest);
    }

    Answer send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                const Headers& headers, const store::Progress& progress) {
        if (QThread::currentThread() != network_.thread())
            throw std::logic_error("a WebDAV place is used on another thread than its own");
        if (progress && !progress(0, body.size())) throw store::Cancelled();
        checkPlainHttp();

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QingwuSites-Sync"));
        if (!authorization_.isEmpty()) request.setRawHeader("Authorization", authorization_);
        if (tls_) request.setSslConfiguration(*tls_);
        qint64 headBytes = verb.size() + url.toEncoded().size() + authorization_.size() + 30;
        for (const auto& [key, value] : headers) {
            request.setRawHeader(key, value);
            headBytes += key.size() + value.size() + 4;
        }

        const std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, verb, body));
        ++traffic_.requests;
        Answer answer;
        qint64 sent = 0;
        qint64 received = 0;
        qint64 total = body.size();
        bool cancelled = false;
        bool tooBig = false;
        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(options_.timeoutMs);
        QTimer tick;
        tick.setInterval(kTickMs);
        QNetworkReply* r = reply.get();
        QObject::connect(r, &QNetworkReply::uploadProgress, &loop, [&](qint64 done, qint64) {
            sent = done;
            idle.start();
        });
        QObject::connect(r, &QNetworkReply::downloadProgress, &loop, [&](qint64 done, qint64 all) {
            received = done;
            if (all > 0) total = body.size() + all;
            idle.start();
            if (done > kMaxAnswerBytes && !tooBig) {
                tooBig = true;
                // Not from inside the reply's own signal.
                QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
        QObject::connect(r, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
            // Told, never ignored: the handshake then fails.
            if (!errors.isEmpty() && answer.certificateProblem.empty())
                answer.certificateProblem = utf8(errors.front().errorString());
        });
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
            answer.timedOut = true;
            r->abort();
        });
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (progress && !progress(sent + received, total)) {
                cancelled = true;
                r->abort();
            }
        });
        idle.start();
        tick.start();
        if (!r->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.status = status.isValid() ? status.toInt() : 0;
        answer.reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        answer.error = r->error();
        if (r->isOpen()) answer.body = r->readAll();
        answer.lockToken = r->rawHeader("Lock-Token").trimmed();
        answer.date = r->rawHeader("Date");
        traffic_.bytesSent += headBytes + (answer.status != 0 ? body.size() : sent);
        qint64 answerHead = answer.status != 0 ? 17 + answer.reason.size() : 0;
        for (const auto& [key, value] : r->rawHeaderPairs())
            answerHead += key.size() + value.size() + 4;
        traffic_.bytesReceived += answerHead + answer.body.size();
        if (cancelled) throw store::Cancelled();
        // An answer cut short is no answer, whatever its status line said.
        if (answer.error > QNetworkReply::NoError &&
            answer.error < QNetworkReply::ContentAccessDenied)
            answer.status = 0;
        if (tooBig) answer.status = -1;
        return answer;
    }

    // An exclusive lock on a name, so that two writers of it at the same
    // moment take turns: the lock token, or none where the server offers no
    // locks (it answers LOCK with an error, and the write goes on without).
    // A lock held by someone else is Exists; undo runs before any failure
    // the server answered with.
    QByteArray lock(const QUrl& target, const std::string& what, const store::Progress& progress,
                    const std::function<void()>& undo) {
        const Answer a = send("LOCK", target, kLockBody,
                              {{"Depth", "0"},
                               {"Timeout", kLockTimeout},
                               {"Content-Type", "application/xml; charset=utf-8"}},
                              progress);
        if (a.status == 423) {
            undo();
            throw SyncError(SyncProblem::Exists, what + "：别处正在写入这个文件（HTTP 423）");
        }
        if (a.status == 0 || a.status == 401 || a.status == 507) {
            if (a.status != 0) undo();
            fail(what, a);
        }
        return isSuccess(a.status) ? a.lockToken : QByteArray();
    }
    // Whether a collection is there at the address.
    bool isCollection(const QUrl& url, const store::Progress& progress) {
        const Answer a =
            send("PROPFIND", url, kPropfindBody,
                 {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}}, progress);
        if (a.status != 207) return false;
        const std::optional<std::vector<Listed>> listed = readMultistatus(a.body);
        return listed && std::any_of(listed->begin(), listed->end(),
                                     [](const Listed& l) { return l.collection; });
    }

    // A lock left behind (the client was killed) expires by itself.
    void unlock(const QUrl& target, const QByteArray& token) {
        if (!token.isEmpty()) send("UNLOCK", target, {}, {{"Lock-Token", token}}, {});
    }

    // A failure as the user reads it: what could not be done, and why.
    [[noreturn]] void fail(const std::string& what, const Answer& a) const {
        const auto [problem, why] = reason(a);
        throw SyncError(problem, what + "：" + why);
    }

  private:
    std::pair<SyncProblem, std::string> reason(const Answer& a) const {
        const std::string code = std::to_string(a.status);
        if (a.timedOut)
            return {SyncProblem::Offline,
                    "服务器在 " + std::to_string(options_.timeoutMs / 1000) + " 秒内没有回答"};
        if (a.status == -1) return {SyncProblem::Server, "服务器的回答大得不像同步文件"};
        if (a.status == 0) {
            if (!a.certificateProblem.empty() || a.error == QNetworkReply::SslHandshakeFailedError)
                return {SyncProblem::Server,
                        "服务器的证书不受信任，没有连接（" +
                            (a.certificateProblem.empty() ? std::string("TLS 握手失败")
                                                          : a.certificateProblem) +
                            "）"};
            switch (a.error) {
                case QNetworkReply::ConnectionRefusedError:
                    return {SyncProblem::Offline, "服务器拒绝连接"};
                case QNetworkReply::HostNotFoundError:
                    return {SyncProblem::Offline, "找不到服务器 " + utf8(folder_.host())};
                case QNetworkReply::RemoteHostClosedError:
                    return {SyncProblem::Offline, "连接在传输中断开了"};
                case QNetworkReply::TimeoutError:
                    return {SyncProblem::Offline, "连接超时"};
                default:
                    return {SyncProblem::Offline,
                            "无法连接到服务器（网络错误 " + std::to_string(a.error) + "）"};
            }
        }
        if (a.status == 401)
            return {SyncProblem::Refused, "服务器不接受这个用户名或应用密码（HTTP 401）"};
        if (a.status == 403)
            return {SyncProblem::Refused,
                    "服务器拒绝了这个操作，请检查用户名、应用密码和文件夹的权限（HTTP 403）"};
        if (a.status == 404) return {SyncProblem::Vanished, "服务器上没有这个地址（HTTP 404）"};
        if (a.status == 409) return {SyncProblem::Vanished, "上一级文件夹不存在（HTTP 409）"};
        if (a.status == 412) return {SyncProblem::Exists, "文件已被别处写入或改动（HTTP 412）"};
        if (a.status == 423) return {SyncProblem::Exists, "文件正被别处写入（HTTP 423）"};
        if (a.status == 507) return {SyncProblem::Full, "服务器上的空间用完了（HTTP 507）"};
        if (a.status >= 300 && a.status < 400)
            return {SyncProblem::Server,
                    "服务器把请求转到了别的地址，请检查同步地址（HTTP " + code + "）"};
        std::string phrase = a.reason.left(60).toStdString();
        for (char& c : phrase) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        return {SyncProblem::Server,
                "服务器出错（HTTP " + code + (phrase.empty() ? "" : " " + phrase) + "）"};
    }

    // Plain http carries the password readable by anyone on the way: it is
    // taken only for a server on this computer or the local network.
    void checkPlainHttp() {
        if (!plain_ || authorization_.isEmpty() || plainChecked_) return;
        const QString host = folder_.host();
        QList<QHostAddress> addresses;
        if (QHostAddress literal; literal.setAddress(host)) {
            addresses = {literal};
        } else {
            const QHostInfo info = QHostInfo::fromName(host);
            if (info.error() != QHostInfo::NoError)
                throw SyncError(SyncProblem::Offline, "找不到服务器 " + utf8(host));
            addresses = info.addresses();
        }
        bool local = !addresses.isEmpty();
        for (const QHostAddress& a : addresses)
            local = local && isLocalNetworkAddress(utf8(a.toString()));
        if (!local)
            throw SyncError(SyncProblem::Local,
                            "为了不让密码以明文经过互联网，http:// 只能用于本机或局域网内的服务器，"
                            "请改用 https:// 地址：" +
                                describe());
        plainChecked_ = true;
    }

    WebDavOptions options_;
    QUrl collection_;
    QUrl folder_;
    QString folderPath_;
    bool plain_ = false;
    bool plainChecked_ = false;
    QByteArray authorization_;
    std::optional<QSslConfiguration> tls_;
    QNetworkAccessManager network_;
    Traffic traffic_;
};

WebDavPlace::WebDavPlace(const std::string& address, const std::string& folder,
                         const std::string& user, const std::string& password,
                         WebDavOptions options)
    : session_(std::make_unique<Session>(address, folder, user, password, std::move(options))) {}

WebDavPlace::~WebDavPlace() = default;

std::string WebDavPlace::describe() const { return session_->describe(); }

Traffic WebDavPlace::traffic() const { return session_->traffic(); }

void WebDavPlace::prepare(const store::Progress& progress) {
    const Session::Answer a = session_->send("MKCOL", session_->folder(), {}, {}, progress);
    // 405: the folder is there already.
    if (isSuccess(a.status) || a.status == 405) return;
    if (a.status == 404 || a.status == 409)
        throw SyncError(SyncProblem::Vanished, "同步位置不存在：服务器上没有 " + describe() +
                                                   "（HTTP " + std::to_string(a.status) + "）");
    // Made by another computer at the same moment, the server may refuse
    // this one otherwise (apache answers 403): it is there all the same.
    if (a.status != 0 && a.status != 401 && session_->isCollection(session_->folder(), progress))
        return;
    session_->fail("无法在 " + describe() + " 里建立同步文件夹", a);
}

std::vector<PlaceEntry> WebDavPlace::list(const store::Progress& progress) {
    const std::string what = "无法列出 " + describe() + " 里的同步文件";
    const Session::Answer a = session_->send(
        "PROPFIND", session_->folder(), kPropfindBody,
        {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}}, progress);
    if (a.status == 404)
        throw SyncError(SyncProblem::Vanished, what + "：同步文件夹不存在了（HTTP 404）");
    if (a.status != 207) session_->fail(what, a);
    const std::optional<std::vector<Listed>> listed = readMultistatus(a.body);
    if (!listed) throw SyncError(SyncProblem::Server, what + "：服务器的回答不是 WebDAV 文件列表");

    const QDateTime now = httpDate(QString::fromLatin1(a.date));
    std::vector<PlaceEntry> entries;
    std::vector<std::string> stale;
    for (const Listed& l : *listed) {
        const std::string name = session_->nameOf(l.href);
        if (name.empty() || l.collection) continue;
        if (isWebDavTemporaryName(name)) {
            const QDateTime written = httpDate(l.lastModified);
            if (now.isValid() && written.isValid() && written.secsTo(now) > kStaleTemporarySeconds)
                stale.push_back(name);
            continue;
        }
        // A name held by a lock with nothing written yet (a write under way).
        if (!l.tag && !l.size) continue;
        entries.push_back({name, l.size.value_or(0), l.tag ? normalTag(*l.tag) : std::string()});
    }
    // Left behind by writers that were killed; nothing depends on them.
    for (const std::string& name : stale)
        session_->send("DELETE", session_->file(name), {}, {}, {});
    return entries;
}

std::string WebDavPlace::read(const std::string& name, const store::Progress& progress) {
    checkName(name, "read");
    const std::string what = "无法读取同步文件 " + name;
    const Session::Answer a = session_->send("GET", session_->file(name), {}, {}, progress);
    if (a.status != 200) session_->fail(what, a);
    return a.body.toStdString();
}

void WebDavPlace::create(const std::string& name, const std::string& bytes,
                         const store::Progress& progress) {
    checkName(name, "create");
    const std::string what = "无法写入同步文件 " + name;
    const QUrl target = session_->file(name);
    const quint64 random = QRandomGenerator::system()->generate64();
    const std::string temporary =
        "." + name + "." + QByteArray::number(random, 16).rightJustified(16, '0').toStdString() +
        std::string(kTemporaryEnd);
    const QUrl upload = session_->file(temporary);
    const auto dropUpload = [&] { session_->send("DELETE", upload, {}, {}, {}); };

    const Session::Answer put =
        session_->send("PUT", upload, QByteArray::fromStdString(bytes),
                       {{"Content-Type", "application/octet-stream"}}, progress);
    if (!isSuccess(put.status)) session_->fail(what, put);

    // The lock keeps a second writer of the same name from passing the
    // Overwrite check while this move is under way.
    const QByteArray token = session_->lock(target, what, progress, dropUpload);
    Headers moveHeaders = {{"Destination", target.toEncoded()}, {"Overwrite", "F"}};
    if (!token.isEmpty())
        moveHeaders.push_back({"If", "<" + target.toEncoded() + "> (" + token + ")"});
    const Session::Answer move = session_->send("MOVE", upload, {}, moveHeaders, progress);
    session_->unlock(target, token);
    if (isSuccess(move.status)) return;
    if (move.status != 0) dropUpload();
    if (move.status == 412)
        throw SyncError(SyncProblem::Exists, what + "：已经有同名的文件（HTTP 412）");
    session_->fail(what, move);
}

void WebDavPlace::replace(const std::string& name, const std::string& bytes, const std::string& tag,
                          const store::Progress& progress) {
    checkName(name, "replace");
    const std::string what = "无法更新同步文件 " + name;
    const QUrl target = session_->file(name);
    const QByteArray token = session_->lock(target, what, progress, [] {});
    Headers headers = {{"If-Match", QByteArray::fromStdString(normalTag(qt(tag)))},
                       {"Content-Type", "application/octet-stream"}};
    if (!token.isEmpty()) headers.push_back({"If", "(" + token + ")"});
    const Session::Answer put =
        session_->send("PUT", target, QByteArray::fromStdString(bytes), headers, progress);
    session_->unlock(target, token);
    if (isSuccess(put.status)) return;
    if (put.status == 412)
        throw SyncError(SyncProblem::Exists, what + "：文件已被别处改动（HTTP 412）");
    session_->fail(what, put);
}

void WebDavPlace::remove(const std::string& name, const store::Progress& progress) {
    checkName(name, "remove");
    const Session::Answer a = session_->send("DELETE", session_->file(name), {}, {}, progress);
    if (isSuccess(a.status) || a.status == 404) return;
    session_->fail("无法删除同步文件 " + name, a);
}

}  // namespace sitesync
