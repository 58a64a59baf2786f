// A notification centre keyed by the names the programs post ("APSTITCHINGNOTIFICATION",
// "MouseScrollZoom", ...). Delivery is synchronous on the main thread, in the order the observers
// were added; a post from a worker is handed to the main thread. An observer is removed
// automatically when its QObject is destroyed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace platform {

inline constexpr const char* kStitchingNotification = "APSTITCHINGNOTIFICATION";
inline constexpr const char* kMouseScrollZoomNotification = "MouseScrollZoom";

struct Notification {
    QString name;
    QPointer<QObject> object;  // the poster's object, may be null
    QVariantMap userInfo;
};

class Notifications {
  public:
    using Handler = std::function<void(const Notification&)>;

    // The one centre the programs share.
    static Notifications& center();

    // Adds an observer of `name`; with `object` set, only posts of that object reach it.
    // Returns a token for removeObserver(token).
    int addObserver(QObject* observer, const QString& name, Handler handler,
                    QObject* object = nullptr);
    void removeObserver(int token);
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    int observerCount(const QString& name) const;

  private:
    struct Entry {
        int token;
        QPointer<QObject> observer;
        QString name;
        QPointer<QObject> object;
        bool filtersObject;
        Handler handler;
    };
    void deliver(const Notification& notification);
    void purge();

    std::vector<Entry> entries_;
    int nextToken_ = 1;
    int delivering_ = 0;
};

}  // namespace platform
