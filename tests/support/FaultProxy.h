#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

// A small HTTP proxy for tests, between a client and a server on 127.0.0.1,
// that breaks what it is told to: it cuts a connection in the middle of a
// request's body or of an answer, answers a request itself (507, 5xx, 401,
// with a body of its choice) without passing it on, swallows a request and
// never answers, or passes it on and keeps the server's answer to itself. It runs on a thread of
// its own, so that a client blocking any thread of the test is served all the same. Plain HTTP only
// (it reads the requests); one request at a time on each connection.
namespace testing_dav {

enum class Fault {
    DropRequest,  // passes the head and `afterBytes` of the body on, then cuts both sides
    DropAnswer,   // passes the request on, then `afterBytes` of the answer, then cuts
    Answer,       // answers with `status` (and `body`) itself
    Stall,        // takes the request and never answers
    HoldAnswer,   // passes the request on and never passes the answer back
};

struct FaultRule {
    QByteArray method;  // the requests it applies to; empty: all
    Fault fault = Fault::Answer;
    qint64 afterBytes = 0;
    int status = 500;
    QByteArray body;
    int times = -1;  // how many requests it applies to; -1: every one
    int skip = 0;    // how many of the requests it would apply to it passes first

    static FaultRule answer(QByteArray method, int status, QByteArray body = {}) {
        return {std::move(method), Fault::Answer, 0, status, std::move(body)};
    }
    static FaultRule dropRequest(QByteArray method, qint64 afterBytes) {
        return {std::move(method), Fault::DropRequest, afterBytes, 0, {}};
    }
    static FaultRule dropAnswer(QByteArray method, qint64 afterBytes) {
        return {std::move(method), Fault::DropAnswer, afterBytes, 0, {}};
    }
    static FaultRule stall(QByteArray method) {
        return {std::move(method), Fault::Stall, 0, 0, {}};
    }
    static FaultRule holdAnswer(QByteArray method) {
        return {std::move(method), Fault::HoldAnswer, 0, 0, {}};
    }
    FaultRule once() const {
        FaultRule rule = *this;
        rule.times = 1;
        return rule;
    }
    // Applies to the request after the first `passed` it would apply to.
    FaultRule after(int passed) const {
        FaultRule rule = *this;
        rule.skip = passed;
        return rule;
    }
};

class FaultProxy {
  public:
    explicit FaultProxy(quint16 serverPort) : serverPort_(serverPort) {
        thread_.start();
        worker_ = std::make_unique<Worker>(*this);
        worker_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            worker_.get(), [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
        if (port_ == 0) throw std::runtime_error("FaultProxy: cannot listen");
    }
    ~FaultProxy() {
        QMetaObject::invokeMethod(
            worker_.get(), [this] { worker_->closeAll(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    quint16 port() const { return port_; }
    void add(FaultRule rule) {
        const std::lock_guard lock(mutex_);
        rules_.push_back(std::move(rule));
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        rules_.clear();
    }
    // The requests it has seen (answered, passed on or broken).
    int requests() const { return requests_; }
    // Waits until a stalled request has come whole, or a held answer has
    // begun to come from the server (the server then did what was asked),
    // `count` times in all; false if that did not happen in time.
    bool waitUntilHeld(int count, std::chrono::milliseconds within = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return heldChanged_.wait_for(lock, within, [&] { return held_ >= count; });
    }

  private:
    // The first rule that applies to a request of this method, if any.
    std::optional<FaultRule> take(const QByteArray& method) {
        ++requests_;
        const std::lock_guard lock(mutex_);
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (!it->method.isEmpty() && it->method != method) continue;
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            FaultRule rule = *it;
            if (it->times > 0 && --it->times == 0) rules_.erase(it);
            return rule;
        }
        return std::nullopt;
    }
    void held() {
        {
            const std::lock_guard lock(mutex_);
            ++held_;
        }
        heldChanged_.notify_all();
    }

    // One client connection and its connection to the server.
    class Pipe : public QObject {
      public:
        Pipe(FaultProxy& proxy, QTcpSocket* client, quint16 serverPort, QObject* parent)
            : QObject(parent), proxy_(proxy), client_(client) {
            client_->setParent(this);
            server_ = new QTcpSocket(this);
            connect(client_, &QTcpSocket::readyRead, this, &Pipe::fromClient);
            connect(server_, &QTcpSocket::readyRead, this, &Pipe::fromServer);
            connect(client_, &QTcpSocket::disconnected, this, [this] { cut(false); });
            connect(server_, &QTcpSocket::disconnected, this,
                    [this] { client_->disconnectFromHost(); });
            server_->connectToHost(QHostAddress::LocalHost, serverPort);
        }

      private:
        void fromClient() {
            in_.append(client_->readAll());
            while (!closed_) {
                if (!inBody_) {
                    const qsizetype end = in_.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = in_.left(end + 4);
                    in_.remove(0, end + 4);
                    rule_ = proxy_.take(head.left(head.indexOf(' ')));
                    remaining_ = contentLength(head);
                    forwarded_ = 0;
                    answered_ = 0;
                    inBody_ = true;
                    if (!swallowing()) server_->write(head);
                }
                const qint64 n = std::min<qint64>(remaining_, in_.size());
                QByteArray part = in_.left(n);
                in_.remove(0, n);
                remaining_ -= n;
                if (rule_ && rule_->fault == Fault::DropRequest &&
                    forwarded_ + n >= rule_->afterBytes) {
                    server_->write(part.left(rule_->afterBytes - forwarded_));
                    server_->flush();
                    return cut(true);
                }
                if (!swallowing()) server_->write(part);
                forwarded_ += n;
                if (remaining_ > 0) return;
                inBody_ = false;
                if (rule_ && rule_->fault == Fault::Answer) return answer(*rule_);
                if (rule_ && rule_->fault == Fault::Stall) {
                    closed_ = true;
                    proxy_.held();
                    return;
                }
            }
        }

        void fromServer() {
            QByteArray part = server_->readAll();
            if (rule_ && rule_->fault == Fault::HoldAnswer) {
                if (!holding_) proxy_.held();
                holding_ = true;
                return;
            }
            if (rule_ && rule_->fault == Fault::DropAnswer &&
                answered_ + part.size() > rule_->afterBytes) {
                client_->write(part.left(rule_->afterBytes - answered_));
                client_->flush();
                return cut(true);
            }
            answered_ += part.size();
            client_->write(part);
        }

        bool swallowing() const {
            return rule_ && (rule_->fault == Fault::Answer || rule_->fault == Fault::Stall);
        }

        void answer(const FaultRule& rule) {
            closed_ = true;
            client_->write("HTTP/1.1 " + QByteArray::number(rule.status) +
                           " Injected\r\nContent-Type: application/xml\r\nContent-Length: " +
                           QByteArray::number(rule.body.size()) + "\r\nConnection: close\r\n\r\n" +
                           rule.body);
            client_->disconnectFromHost();
            server_->abort();
        }

        void cut(bool hard) {
            closed_ = true;
            if (hard) client_->abort();
            server_->abort();
            deleteLater();
        }

        static qint64 contentLength(const QByteArray& head) {
            for (const QByteArray& line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                    return line.mid(colon + 1).trimmed().toLongLong();
            }
            return 0;
        }

        FaultProxy& proxy_;
        QTcpSocket* client_;
        QTcpSocket* server_;
        QByteArray in_;
        bool inBody_ = false;
        bool closed_ = false;
        bool holding_ = false;
        qint64 remaining_ = 0;
        qint64 forwarded_ = 0;
        qint64 answered_ = 0;
        std::optional<FaultRule> rule_;
    };

    class Worker : public QObject {
      public:
        explicit Worker(FaultProxy& proxy) : proxy_(proxy) {}
        quint16 listen() {
            listener_ = std::make_unique<QTcpServer>();
            if (!listener_->listen(QHostAddress::LocalHost, 0)) return 0;
            connect(listener_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
                while (QTcpSocket* client = listener_->nextPendingConnection())
                    new Pipe(proxy_, client, proxy_.serverPort_, this);
            });
            return listener_->serverPort();
        }
        void closeAll() {
            listener_.reset();
            const QObjectList pipes = children();
            qDeleteAll(pipes);
        }

      private:
        FaultProxy& proxy_;
        std::unique_ptr<QTcpServer> listener_;
    };

    quint16 serverPort_;
    quint16 port_ = 0;
    QThread thread_;
    std::unique_ptr<Worker> worker_;
    std::mutex mutex_;
    std::deque<FaultRule> rules_;
    std::atomic<int> requests_ = 0;
    std::condition_variable heldChanged_;
    int held_ = 0;
};

}  // namespace testing_dav
