#pragma once

#include <QString>
#include <functional>

#include "store/Progress.h"

class QWidget;

namespace forms {

// Runs a long piece of work on a thread of its own (a store::BackgroundJob)
// and waits for it while the window stays responsive. Work that ends within a moment shows nothing;
// longer work shows a progress dialog over the window, modal to it, whose 取消 asks the work to
// stop through its progress callback. Input to the window while the work
// runs is dropped, not delivered afterwards to a view the work changed. When
// the application quits meanwhile, the work is cancelled. The work must
// touch no widget and no connection of the calling thread.
//
// Returns false when the work stopped because it was cancelled; any other
// error of the work is thrown on again here, on the calling thread.
bool runInBackground(QWidget* window, const QString& label,
                     const std::function<void(const store::Progress& progress)>& work);

// Runs on the work's thread before each piece of work that runInBackground
// runs from now on; lets tests hold work in progress (empty: none).
void setBeforeBackgroundWork(std::function<void()> hook);

}  // namespace forms
