#pragma once

#include <QApplication>

namespace app {

// The application object: its title, and Qt's own dialogs and buttons in
// Simplified Chinese like the rest of the program.
class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);

    static const QString& title();
    // Loads Qt's own Simplified Chinese texts (standard buttons, the font
    // dialog) into the running application; false when they are not installed.
    static bool installQtTranslations();
};

}  // namespace app
