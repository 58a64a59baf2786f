// Waits for a condition while the event loop runs, instead of sleeping a guessed time.
#pragma once

#include <QWidget>
#include <functional>

namespace uitest {

// True as soon as `condition` holds; false when it still does not after `timeoutMs`
// (a safety net for a hung test, not a measure of speed).
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// The first visible child of type T of `parent` (a sheet, a panel), once one shows; null when
// none does in time.
template <typename T>
T* waitForVisibleChild(QWidget* parent, int timeoutMs = 10000) {
    T* found = nullptr;
    waitFor(
        [&] {
            found = nullptr;
            for (T* child : parent->findChildren<T*>()) {
                if (child->isVisible()) found = child;
            }
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// Makes `window` the active window, for tests of keys and shortcuts. Window tests run side by
// side on one X server without a window manager, so another test's window may take the focus
// at any moment: this asks again until the window is active, or `timeoutMs` has passed.
bool activateWindow(QWidget* window, int timeoutMs = 30000);

// Runs the event loop until every posted call and deferred deletion so far has been served.
void drainEvents();

}  // namespace uitest
