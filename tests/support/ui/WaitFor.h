// Waits for a condition while the event loop runs, instead of sleeping a guessed time.
#pragma once

#include <functional>

namespace uitest {

// True as soon as `condition` holds; false when it still does not after `timeoutMs`
// (a safety net for a hung test, not a measure of speed).
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the event loop until every posted call and deferred deletion so far has been served.
void drainEvents();

}  // namespace uitest
