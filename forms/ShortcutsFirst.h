#pragma once

#include <QList>
#include <QObject>

class QAction;
class QWidget;

namespace forms {

// Lets a window's shortcuts win over the keys its controls would take for
// themselves (Ctrl+A in a text box selects its own text), as a menu's
// shortcuts do. It watches the window's widgets only, those made later too
// (a grid's cell editor), and no other window's, a dialog of its own not
// included.
class ShortcutsFirst : public QObject {
  public:
    ShortcutsFirst(QWidget* window, QList<QAction*> actions);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(QObject* object);

    QWidget* window_;
    QList<QAction*> actions_;
};

}  // namespace forms
