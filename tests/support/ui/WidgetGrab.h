// Grabs what a widget or window shows, for checks on pixels and for looking at a window by
// hand: writeGrab() puts a PNG into $TARVISSO_GRAB_DIR (else the test's temporary folder).
#pragma once

#include <QImage>
#include <QString>

class QWidget;
class QOpenGLWindow;

namespace uitest {

// The widget as drawn now, OpenGL children included; a QOpenGLWidget by its framebuffer.
QImage grabImage(QWidget* widget);
QImage grabImage(QOpenGLWindow* window);

// Where a grab named `name` goes: <dir>/<name>.png with dir as above.
QString grabPath(const QString& name);
// Grabs and writes the PNG; returns its path, empty when writing failed.
QString writeGrab(QWidget* widget, const QString& name);
QString writeImage(const QImage& image, const QString& name);

}  // namespace uitest
