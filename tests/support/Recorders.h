#pragma once

#include <QStringList>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "forms/Messages.h"

// Records the program's messages instead of showing boxes, for one test.
class InfoLog {
  public:
    InfoLog() : previous_(forms::setInfoShower([this](const QString& t) { texts << t; })) {}
    ~InfoLog() { forms::setInfoShower(std::move(previous_)); }
    InfoLog(const InfoLog&) = delete;
    InfoLog& operator=(const InfoLog&) = delete;

    QStringList take() { return std::exchange(texts, {}); }
    QStringList texts;

  private:
    forms::InfoFn previous_;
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
