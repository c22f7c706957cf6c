#pragma once
// AlertSheet: an alert that does not wait. It is begun on a window (the export progress
// window) and stays up while the work goes on; the person's answer comes back later, and
// its buttons can be enabled and disabled while it is up (the DVD build's "Burn Failed"
// sheet enables "Retry" only while a blank disc is in the burner). Tests put a fake in
// its place; the real form is a window-modal message box of the windows' layer.
//
// Buttons are indexed as in fm::AskRequest (the first is the default); ended receives
// the index chosen, or -1 when the sheet was dismissed without one.
//
// Threads: GUI thread only; ended is called there, once.

#include "Fenmoor/Source/Control/Asker.h"

#include <functional>

namespace fm {

class AlertSheet {
public:
    virtual ~AlertSheet() = default;
    // Begins the sheet (replacing one still up, which then ends with -1).
    virtual void begin(const AskRequest& request, std::function<void(int)> ended) = 0;
    virtual void setButtonEnabled(int index, bool enabled) = 0;
};

} // namespace fm
