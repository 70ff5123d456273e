/*
 * Filters the events of every widget in the window's tree. Qt first offers a key to the focused
 * control as a ShortcutOverride; stopping that offer unaccepted when an enabled action has the key
 * lets Qt go on to its shortcuts.
 */
#include "forms/ShortcutsFirst.h"

#include <QAction>
#include <QChildEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace forms {

ShortcutsFirst::ShortcutsFirst(QWidget* window, QList<QAction*> actions)
    : QObject(window), window_(window), actions_(std::move(actions)) {
    watch(window);
}

void ShortcutsFirst::watch(QObject* object) {
    // Children such as layouts get no filter, which keeps the cast to QWidget in eventFilter
    // valid.
    if (!object->isWidgetType()) return;
    object->installEventFilter(this);
    for (QObject* child : object->children()) watch(child);
}

bool ShortcutsFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent*>(event)->child());
    } else if (event->type() == QEvent::ShortcutOverride &&
               static_cast<QWidget*>(watched)->window() == window_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A number pad key carries an extra modifier that would keep it from equalling the
        // action's shortcut.
        const QKeySequence pressed(QKeyCombination(
            key->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key->key())));
        for (const QAction* action : actions_) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                // Not taken by the control: the shortcut goes to the action.
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace forms
