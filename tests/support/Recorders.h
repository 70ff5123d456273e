#pragma once

#include <QStringList>
#include <exception>
#include <functional>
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

// The text of the error an action throws; empty when it throws none.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
