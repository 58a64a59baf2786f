/*
 * Keeps a list of observers and calls the handlers whose name, and object if one was given, match
 * a post. A post from another thread is passed to the main thread and delivered there; on the main
 * thread the handlers run before post() returns. Removal marks an entry by setting its token to 0,
 * and purge() erases marked entries once no delivery is under way, since a handler may call back
 * into the list.
 */
#include "Notifications.h"

#include <algorithm>

#include "Dispatch.h"

namespace platform {

Notifications& Notifications::center() {
    static Notifications instance;
    return instance;
}

int Notifications::addObserver(QObject* observer, const QString& name, Handler handler,
                               QObject* object) {
    // Token counting starts at 1, so 0 is free to mean a refused observer here and a removed entry
    // in the list.
    if (observer == nullptr || !handler) return 0;
    const int token = nextToken_++;
    entries_.push_back(Entry{token, QPointer<QObject>(observer), name, object, object != nullptr,
                             std::move(handler)});
    return token;
}

void Notifications::removeObserver(int token) {
    for (Entry& e : entries_) {
        if (e.token == token) e.token = 0;
    }
    purge();
}

void Notifications::removeObserver(QObject* observer) {
    for (Entry& e : entries_) {
        if (e.observer == observer) e.token = 0;
    }
    purge();
}

void Notifications::removeObserver(QObject* observer, const QString& name) {
    for (Entry& e : entries_) {
        if (e.observer == observer && e.name == name) e.token = 0;
    }
    purge();
}

void Notifications::post(const QString& name, QObject* object, const QVariantMap& userInfo) {
    Notification notification{name, QPointer<QObject>(object), userInfo};
    if (!Dispatch::isMainThread()) {
        Dispatch::mainAsync([notification] { center().deliver(notification); });
        return;
    }
    deliver(notification);
}

int Notifications::observerCount(const QString& name) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.token != 0 && !e.observer.isNull() && e.name == name;
    }));
}

void Notifications::deliver(const Notification& notification) {
    // Handlers may add or remove observers, or destroy them: walk by token over a snapshot and
    // look every entry up again before calling it.
    std::vector<int> tokens;
    for (const Entry& e : entries_) {
        if (e.token != 0 && e.name == notification.name) tokens.push_back(e.token);
    }
    ++delivering_;
    for (int token : tokens) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [token](const Entry& e) { return e.token == token; });
        if (it == entries_.end() || it->observer.isNull()) continue;
        // filtersObject records that an object was asked for. Once that object is destroyed its
        // pointer reads null, and without the flag the entry would pass for one that accepts every
        // object.
        if (it->filtersObject && (it->object.isNull() || it->object != notification.object)) {
            continue;
        }
        Handler handler = it->handler;  // the entry may go away while it runs
        handler(notification);
    }
    --delivering_;
    purge();
}

void Notifications::purge() {
    // A handler may post again, so delivering_ counts nested deliveries and only the outermost one
    // erases.
    if (delivering_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.token == 0 || e.observer.isNull(); });
}

}  // namespace platform
