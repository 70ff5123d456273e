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
    // Gives the running application the program's name, icon and Qt's own
    // Simplified Chinese texts (standard buttons, the font dialog). No
    // display name is set, so that captions stay exactly as the windows give
    // them instead of gaining the title behind them.
    static void configure();
    // Loads Qt's Simplified Chinese texts; false when they are not installed.
    static bool installQtTranslations();
};

}  // namespace app
