#pragma once

#include <functional>

namespace bound {

// Runs a handler that Qt calls (a click, a menu command, a key or focus
// event, a timer). An error the handler raises abandons it and is shown as
// the general error report (a record changed by another window as the
// program's own message); the event loop goes on and nothing is thrown back
// into Qt's event dispatch.
void guarded(const std::function<void()>& handler) noexcept;

// A slot for connect() that runs the method through guarded().
template <typename T>
auto guardedSlot(T* object, void (T::*method)()) {
    return [object, method] { guarded([object, method] { (object->*method)(); }); };
}

template <typename F>
auto guardedSlot(F handler) {
    return [handler = std::move(handler)] { guarded(handler); };
}

}  // namespace bound
