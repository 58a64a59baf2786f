/*
 * Hands each task to a process-wide queue by moving it on; the one shared object keeps no state
 * between calls.
 */
#include "PLDispatcher.h"

#include "Dispatch.h"

namespace peltrane {

PLDispatcher& PLDispatcher::shared() {
    static PLDispatcher dispatcher;
    return dispatcher;
}

void PLDispatcher::runInBackground(std::function<void()> task) {
    platform::Dispatch::global(std::move(task));
}

void PLDispatcher::postToMain(std::function<void()> task) {
    platform::Dispatch::mainAsync(std::move(task));
}

}  // namespace peltrane
