#pragma once

#include <QApplication>

namespace app {

// The application object: an error that reaches the event loop becomes the
// general error report, and the program goes on.
class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    static const QString& title();
};

}  // namespace app
