#pragma once

#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Messages.h"

// Records the program's message boxes instead of showing them, for one test:
// its own messages, general error reports and questions (answered with
// `answer`).
class MessageLog {
  public:
    MessageLog()
        : previous_(platform::setMessageShower(
              [this](platform::MessageKind kind, const QString& caption, const QString& text) {
                  captions << caption;
                  switch (kind) {
                      case platform::MessageKind::Info:
                          texts << text;
                          return true;
                      case platform::MessageKind::Error:
                          errors << text;
                          return true;
                      case platform::MessageKind::Question:
                          questions << text;
                          return answer;
                  }
                  return false;
              })) {}
    ~MessageLog() { platform::setMessageShower(std::move(previous_)); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The program's own messages ("信息") shown since the last take.
    QStringList take() { return std::exchange(texts, {}); }

    QStringList texts;      // the program's own messages
    QStringList errors;     // general error reports
    QStringList questions;  // OK/Cancel questions
    QStringList captions;   // of every box, in order
    bool answer = true;     // OK

  private:
    platform::MessageFn previous_;
};

// Records what the program logs in one category (such as "sites.store") for
// one test, instead of printing it; other messages go on as before.
class LogRecorder {
  public:
    explicit LogRecorder(QString category) : category_(std::move(category)) {
        current() = this;
        previous_ = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The warnings logged so far.
    QStringList warnings() const {
        const std::lock_guard lock(mutex_);
        return warnings_;
    }

  private:
    static LogRecorder*& current() {
        static LogRecorder* recorder = nullptr;
        return recorder;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogRecorder* r = current();
        if (r && context.category && r->category_ == QLatin1String(context.category)) {
            if (type == QtWarningMsg) {
                const std::lock_guard lock(r->mutex_);
                r->warnings_ << text;
            }
            return;
        }
        if (r && r->previous_) r->previous_(type, context, text);
    }

    QString category_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList warnings_;
};

// The text of the error an action throws; empty when it throws none.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
