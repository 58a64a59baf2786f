// The one OpenGL share group of the canvases. Every canvas context shares its textures and
// display lists with Qt's global share context (Qt::AA_ShareOpenGLContexts, set before the
// application object is made), so a texture made while one canvas draws can be deleted later
// with any context of the group current.
//
// GL objects are deleted only with a context of their group current: the caller's when it
// shares, else the share context made current on an offscreen surface. Once the share group is
// gone (the application object destroyed) nothing is deleted: the driver freed it all.
#pragma once

#include <QPointer>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_2_1;
class QSurface;
class QSurfaceFormat;

class PVShareGLContext {
  public:
    // The single instance, made on first use; main thread only.
    static PVShareGLContext& defaultShareGLContext();

    // The shared context; null without one (no OpenGL, or the attribute was not set).
    QOpenGLContext* glContextObj() const;

    // The pixel format of every canvas: OpenGL 2.1 compatibility profile (the fixed-function
    // pipeline and display lists), 8 bits per colour with alpha, double buffered.
    static QSurfaceFormat canvasFormat();

    // Whether a canvas context can be made at all; probed once. Without it a canvas makes no
    // OpenGL call and its page shows a message instead.
    static bool isOpenGLAvailable();

    // The fixed-function entry points of the current context; null when none is current or it
    // offers no OpenGL 2.1 compatibility.
    static QOpenGLFunctions_2_1* currentFunctions();

    // Makes a context that shares with `context` current for its lifetime (unless one already
    // is) and restores the previous one afterwards. ok() is false when there is none left.
    class Current {
      public:
        explicit Current(QOpenGLContext* context);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
        bool ok() const { return ok_; }
        QOpenGLFunctions_2_1* functions() const;

      private:
        bool ok_ = false;
        bool switched_ = false;
        QPointer<QOpenGLContext> previous_;
        QSurface* previousSurface_ = nullptr;
        QPointer<QOpenGLContext> made_;
    };

  private:
    PVShareGLContext() = default;
    QOffscreenSurface* surfaceFor(QOpenGLContext* context);

    QPointer<QOffscreenSurface> surface_;
};
