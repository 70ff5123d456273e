/*
 * Checks links over the network, several at a time, and sorts the outcomes into LinkStates.
 * start() queues links by host, schedule() turns them into jobs within the total and per-host
 * limits, and request() sends a HEAD or GET. replyFinished() either sends the job again, for a
 * redirect or a refused HEAD, or hands it to settle(), which records the result and calls
 * schedule() for the next. active_ owns each job under its current reply; results_, urls_ and
 * checked_ share one index. Signals drive the work, so an event loop must run.
 */
#include "health/LinkChecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslError>
#include <QTimer>
#include <optional>
#include <string_view>

#include "platform/SiteAddress.h"

namespace health {

namespace {

// What a GET may hold of a body before it is stopped at its headers.
constexpr qint64 kReadBufferBytes = 16 * 1024;

// Other 3xx codes, such as 300 or 304, are not followed; being below 400, they count as a working
// answer.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string text(const QString& s) { return s.toStdString(); }

bool isWebScheme(std::string_view scheme) {
    const QString name = QString::fromUtf8(scheme.data(), static_cast<qsizetype>(scheme.size()));
    return name.compare(u"http", Qt::CaseInsensitive) == 0 ||
           name.compare(u"https", Qt::CaseInsensitive) == 0;
}

}  // namespace

// There is no default label, so a compiler can warn when a new state lacks a text.
QString linkStateText(LinkState state) {
    switch (state) {
        case LinkState::Ok:
            return QStringLiteral("正常");
        case LinkState::Redirected:
            return QStringLiteral("已重定向");
        case LinkState::Broken:
            return QStringLiteral("失效");
        case LinkState::TimedOut:
            return QStringLiteral("超时");
        case LinkState::Unreachable:
            return QStringLiteral("无法连接");
        case LinkState::CertificateError:
            return QStringLiteral("证书错误");
        case LinkState::NotChecked:
            break;
    }
    return QStringLiteral("未检查");
}

QUrl checkedUrl(const std::string& address) {
    QString a = QString::fromStdString(address).trimmed();
    if (a.isEmpty()) return {};
    const std::string trimmed = a.toStdString();
    if (const std::optional<std::string_view> scheme = platform::schemeOf(trimmed)) {
        if (!isWebScheme(*scheme)) return {};
    } else {
        // "//host/p" names its host as it is, as the duplicate finder reads it.
        a.prepend(a.startsWith(u"//") ? QStringLiteral("http:") : QStringLiteral("http://"));
    }
    QUrl url(a, QUrl::TolerantMode);
    // "http:/x" has the scheme but no host.
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

// One link on its way: the request under way and where it has been.
struct LinkChecker::Job {
    std::size_t index = 0;
    std::string host;  // the host the link counts against, its first one
    QUrl url;
    bool get = false;
    int redirects = 0;
    // The addresses this link was sent to; a redirect back to one of them is a loop.
    QSet<QUrl> seen;
    int status = 0;  // read from the headers of a GET, which is then stopped
    bool timedOut = false;
    std::string sslErrors;
    // Null while no request is under way, which the timer's callback tests before it aborts.
    QNetworkReply* reply = nullptr;
    // Deleted later: a job ends inside its timer's own timeout, when that aborts the request.
    struct DeleteLater {
        void operator()(QTimer* t) const { t->deleteLater(); }
    };
    std::unique_ptr<QTimer, DeleteLater> timer;
};

LinkChecker::LinkChecker(std::vector<LinkToCheck> links, LinkCheckOptions options, QObject* parent)
    : QObject(parent), network_(std::make_unique<QNetworkAccessManager>()), options_(options) {
    // Each request sets its own redirect policy; the manager keeps nothing between them.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    results_.reserve(links.size());
    for (LinkToCheck& l : links) {
        LinkResult r;
        r.rowid = l.rowid;
        r.address = std::move(l.address);
        urls_.push_back(checkedUrl(r.address));
        results_.push_back(std::move(r));
    }
    checked_.assign(results_.size(), false);
    total_ = static_cast<int>(results_.size());
}

LinkChecker::~LinkChecker() {
    // Replies belong to the manager; they must not report into a checker that is going.
    for (auto& [reply, job] : active_) {
        job->timer->stop();
        // Disconnected before the abort: abort() emits finished(), and replyFinished() would then
        // erase from active_ during this loop.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void LinkChecker::start() {
    running_ = true;
    cancelled_ = false;
    for (std::size_t i = 0; i < results_.size(); ++i) {
        // Counted as done at once and never queued, so progress can still reach the total.
        if (urls_[i].isEmpty()) {
            results_[i].detail = "不是 http 或 https 网址";
            ++done_;
            continue;
        }
        const std::string host = text(urls_[i].host().toLower());
        auto& queue = waiting_[host];
        // A host is listed with its first link only, so it enters startable_ once however many
        // links it has.
        if (queue.empty()) startable_.push_back(host);
        queue.push_back(i);
    }
    emit progressed(done_, total_);
    schedule();
    // Ends the run here when no link could be queued, as no reply would come to do it.
    finishIfDone();
}

// Hosts take turns: one is taken from the front and goes to the back while it has links and room.
// With perHost 2, three links on A and one on B start as A, B, A; the third of A waits for
// settle().
void LinkChecker::schedule() {
    while (!cancelled_ && static_cast<int>(active_.size()) < options_.parallel &&
           !startable_.empty()) {
        const std::string host = startable_.front();
        startable_.pop_front();
        auto& queue = waiting_[host];
        auto job = std::make_unique<Job>();
        job->index = queue.front();
        queue.pop_front();
        job->host = host;
        job->url = urls_[job->index];
        job->seen.insert(job->url);
        const int busy = ++busy_[host];
        if (!queue.empty() && busy < options_.perHost) startable_.push_back(host);
        Job& j = *job;
        // The request comes first because its reply is the key in active_. The job stays at the
        // same heap address when its pointer is moved, so the pointers held by the signal handlers
        // remain valid.
        request(j);
        active_.emplace(j.reply, std::move(job));
    }
}

// Sends the job's current URL and restarts its timer, so the time limit holds for each request and
// not for the whole link. The caller must then file the job in active_ under the new reply.
void LinkChecker::request(Job& job) {
    QNetworkRequest r(job.url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookies or cached answers are used or kept, so one link's check does not affect
    // another's.
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setHeader(QNetworkRequest::UserAgentHeader,
                QStringLiteral("Mozilla/5.0 (compatible; QingwuSites link check)"));
    job.status = 0;
    job.timedOut = false;
    job.reply = job.get ? network_->get(r) : network_->head(r);
    QNetworkReply* reply = job.reply;
    Job* j = &job;
    if (job.get) {
        reply->setReadBufferSize(kReadBufferBytes);
        // The status line and the headers say all; the body is never read.
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, j] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The signal can come more than once; the first valid status is kept and the abort
            // queued once.
            if (!status.isValid() || j->status != 0) return;
            j->status = status.toInt();
            // Not from inside the reply's own signal, which Qt's HTTP reply
            // does not expect (it then reports its error twice).
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    }
    connect(reply, &QNetworkReply::sslErrors, this, [j](const QList<QSslError>& errors) {
        // Told, never ignored: the handshake then fails.
        if (!errors.isEmpty() && j->sslErrors.empty())
            j->sslErrors = text(errors.front().errorString());
    });
    connect(reply, &QNetworkReply::finished, this, [this, j] { replyFinished(*j); });
    if (!job.timer) {
        job.timer.reset(new QTimer);
        job.timer->setSingleShot(true);
        connect(job.timer.get(), &QTimer::timeout, this, [j] {
            j->timedOut = true;
            if (j->reply) j->reply->abort();
        });
    }
    job.timer->start(options_.timeoutMs);
}

// Decides what a finished request means: discard it after a cancel, send the job again, or settle
// it. Aborted requests arrive here too, so the order of the tests matters.
void LinkChecker::replyFinished(Job& job) {
    job.timer->stop();
    QNetworkReply* reply = job.reply;
    const auto found = active_.find(reply);
    if (found == active_.end()) return;
    // Keeps the job alive after its entry is erased, since job refers to the same object.
    std::unique_ptr<Job> owned = std::move(found->second);
    active_.erase(found);
    reply->disconnect(this);
    reply->deleteLater();
    job.reply = nullptr;

    // The job keeps its place in busy_ while it is sent again, so a link counts against its first
    // host even after a redirect elsewhere.
    const auto again = [&] {
        request(job);
        active_.emplace(job.reply, std::move(owned));
    };
    if (cancelled_) {
        --busy_[job.host];
        finishIfDone();
        return;
    }
    // Tested before the reply's error, because the timer's own abort would otherwise be reported
    // as an unreachable host.
    if (job.timedOut) return settle(job, LinkState::TimedOut, "没有在限定时间内回答");

    int status = job.status;
    // A GET stopped at its headers ends with an error, but its status was saved before the abort;
    // a HEAD's is read from the reply.
    if (status == 0) {
        const QVariant s = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (s.isValid()) status = s.toInt();
    }
    // Still zero means no HTTP answer came, so the network error decides the state.
    if (status == 0) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::SslHandshakeFailedError || !job.sslErrors.empty())
            return settle(job, LinkState::CertificateError,
                          job.sslErrors.empty() ? text(reply->errorString()) : job.sslErrors);
        if (error == QNetworkReply::TimeoutError)
            return settle(job, LinkState::TimedOut, text(reply->errorString()));
        return settle(job, LinkState::Unreachable, text(reply->errorString()));
    }
    results_[job.index].status = status;
    if (isRedirect(status)) {
        const QByteArray location = reply->rawHeader("Location");
        // A redirect without a Location falls through and is judged as a plain answer below 400.
        if (!location.isEmpty()) {
            const QUrl next = job.url.resolved(QUrl::fromEncoded(location.trimmed()));
            if (job.seen.contains(next)) return settle(job, LinkState::Broken, "重定向循环");
            // With maxRedirects 5, five redirects are followed and the sixth ends the check.
            if (++job.redirects > options_.maxRedirects)
                return settle(job, LinkState::Broken, "重定向次数过多");
            const QString scheme = next.scheme().toLower();
            if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
                return settle(job, LinkState::Broken, "重定向到不是 http 或 https 的网址");
            job.seen.insert(next);
            job.url = next;
            // Each new address is tried with HEAD first, even if the last one needed GET.
            job.get = false;
            return again();
        }
    }
    // Some servers refuse HEAD, or answer it wrongly; GET has the last word.
    if (!job.get && status >= 400) {
        // A HEAD answered 405 is repeated as GET, and a 200 then counts as working. The flag also
        // prevents a second repeat.
        job.get = true;
        return again();
    }
    if (status >= 400) return settle(job, LinkState::Broken);
    if (job.redirects > 0) {
        results_[job.index].finalAddress = text(job.url.toString());
        return settle(job, LinkState::Redirected);
    }
    settle(job, LinkState::Ok);
}

void LinkChecker::settle(Job& job, LinkState state, const std::string& detail) {
    LinkResult& r = results_[job.index];
    r.state = state;
    r.detail = detail;
    checked_[job.index] = true;
    ++done_;
    // With perHost 2, a fall from 2 to 1 lists the host again if links wait. A fall from 1 to 0
    // does not, as the host is then already listed.
    const int busy = --busy_[job.host];
    auto& queue = waiting_[job.host];
    // The host was left out of the startable ones while it was at its limit.
    if (!queue.empty() && busy == options_.perHost - 1) startable_.push_back(job.host);
    emit progressed(done_, total_);
    schedule();
    finishIfDone();
}

void LinkChecker::cancel() {
    if (!running_) return;
    // Set before the aborts, so that replyFinished() drops these jobs without recording a result.
    cancelled_ = true;
    startable_.clear();
    waiting_.clear();
    // Copied first, since abort() can run replyFinished() at once, which erases from active_.
    std::vector<QNetworkReply*> replies;
    for (const auto& [reply, job] : active_) replies.push_back(reply);
    for (QNetworkReply* reply : replies) reply->abort();
    finishIfDone();
}

void LinkChecker::finishIfDone() {
    if (!running_ || !active_.empty()) return;
    if (!cancelled_ && !startable_.empty()) return;
    // Cleared before the signal, so later calls return above and finished() is emitted once per
    // run, even if a progressed() slot calls cancel().
    running_ = false;
    emit finished(cancelled_);
}

}  // namespace health
