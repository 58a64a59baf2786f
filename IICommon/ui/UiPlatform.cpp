/*
 * Wraps a few Qt services: a coordinate flip, translated text, boolean settings and a nested event
 * loop.
 */
#include "UiPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>

namespace uiplatform {

QRectF flipRect(const QRectF& rect, double spaceHeight) {
    // In a space 100 high, y 10 with height 20 becomes 70, and flipping again gives 10.
    return {rect.x(), spaceHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

QString text(const char* key) {
    return QCoreApplication::translate("Tarvisso", key);
}

bool readBool(const char* key, bool* present) {
    QSettings settings;
    *present = settings.contains(QString::fromLatin1(key));
    return settings.value(QString::fromLatin1(key)).toBool();
}

void writeBool(const char* key, bool value) {
    QSettings settings;
    settings.setValue(QString::fromLatin1(key), value);
    settings.sync();
}

struct ModalLoop::Impl {
    QEventLoop loop;
    bool stopped = false;
};

ModalLoop::ModalLoop() : m_impl(new Impl) {}
ModalLoop::~ModalLoop() {
    delete m_impl;
}

void ModalLoop::run() {
    // QEventLoop forgets a quit that comes before exec, so the flag remembers it. It is never
    // cleared: after a stop, each later run returns at once.
    if (m_impl->stopped) return;
    m_impl->loop.exec();
}

void ModalLoop::stop() {
    m_impl->stopped = true;
    m_impl->loop.quit();
}

}  // namespace uiplatform
