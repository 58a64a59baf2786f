/*
 * Turns a widget or OpenGL window into an image and saves images as PNG files in a folder made on
 * demand. A null widget gives a null image, which writeImage answers with an empty path, just as
 * it does a failed save.
 */
#include "WidgetGrab.h"

#include <QDir>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QPixmap>
#include <QWidget>

namespace uitest {

QImage grabImage(QWidget* widget) {
    if (widget == nullptr) return {};
    if (auto* gl = qobject_cast<QOpenGLWidget*>(widget)) return gl->grabFramebuffer();
    return widget->grab().toImage();
}

QImage grabImage(QOpenGLWindow* window) {
    return window != nullptr ? window->grabFramebuffer() : QImage();
}

QString grabPath(const QString& name) {
    QString dir = qEnvironmentVariable("TARVISSO_GRAB_DIR");
    if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("tarvisso-grabs"));
    // An existing folder is fine; one that cannot be made shows up later as a failed save.
    QDir().mkpath(dir);
    return QDir(dir).filePath(name + QStringLiteral(".png"));
}

QString writeImage(const QImage& image, const QString& name) {
    if (image.isNull()) return {};
    const QString path = grabPath(name);
    return image.save(path, "PNG") ? path : QString();
}

QString writeGrab(QWidget* widget, const QString& name) {
    return writeImage(grabImage(widget), name);
}

}  // namespace uitest
