#pragma once
// The busy cursor for an action that may take more than a moment: a run, a
// load, a paste, a generator. The window does not answer meanwhile, so the
// cursor says why.
#include <QGuiApplication>

namespace tornel {

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace tornel
