/*
 * Finds or makes current an OpenGL context of the share group, and describes the format that
 * canvases need. Current is the scoped way in: it keeps a current context that already shares, or
 * else switches to the global share context on a cached offscreen surface and switches back when
 * destroyed. The functions it hands out are looked up in whichever context is current at that
 * moment, so they must be used within its lifetime.
 */
#include "PVShareGLContext.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurface>
#include <QSurfaceFormat>

PVShareGLContext& PVShareGLContext::defaultShareGLContext() {
    static PVShareGLContext instance;
    return instance;
}

QOpenGLContext* PVShareGLContext::glContextObj() const {
    // The application is checked first, so that during shutdown, once it is gone, callers get null
    // and leave OpenGL alone.
    return QCoreApplication::instance() != nullptr ? QOpenGLContext::globalShareContext() : nullptr;
}

QSurfaceFormat PVShareGLContext::canvasFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

bool PVShareGLContext::isOpenGLAvailable() {
    // The result is kept for the rest of the run, so the first call must come after the
    // QGuiApplication is made; an earlier one would fix the answer at false.
    static const bool available = [] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
        // These platforms may make contexts (offscreen does through GLX when a display is
        // there) but cannot show an OpenGL widget: shown, one takes the window down.
        const QString platform = QGuiApplication::platformName();
        for (const char* none : {"offscreen", "minimal", "minimalegl", "linuxfb", "vnc"}) {
            if (platform == QLatin1String(none)) return false;
        }
        QOpenGLContext probe;
        probe.setFormat(canvasFormat());
        probe.setShareContext(QOpenGLContext::globalShareContext());
        // Creation can succeed with another format than the one requested, so the format actually
        // obtained is examined afterwards.
        if (!probe.create()) return false;
        // The fixed-function pipeline is what the canvas draws with.
        return probe.format().renderableType() == QSurfaceFormat::OpenGL &&
               (probe.format().profile() != QSurfaceFormat::CoreProfile);
    }();
    return available;
}

QOpenGLFunctions_2_1* PVShareGLContext::currentFunctions() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // An OpenGL ES context has no desktop 2.1 functions, so it is turned away before the factory
    // is asked.
    if (context == nullptr || context->isOpenGLES()) return nullptr;
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
}

QOffscreenSurface* PVShareGLContext::surfaceFor(QOpenGLContext* context) {
    // One surface is reused while its format equals the context's, and replaced otherwise. The
    // QPointer turns null when the application deletes the surface, so no stale pointer is left
    // here.
    if (surface_.isNull() || surface_->format() != context->format()) {
        delete surface_.data();
        // Freed with the application, before the window system goes.
        auto* surface = new QOffscreenSurface(nullptr, QCoreApplication::instance());
        surface->setFormat(context->format());
        surface->create();
        surface_ = surface;
    }
    return surface_->isValid() ? surface_.data() : nullptr;
}

PVShareGLContext::Current::Current(QOpenGLContext* context) {
    if (QCoreApplication::instance() == nullptr) return;
    QOpenGLContext* shared = PVShareGLContext::defaultShareGLContext().glContextObj();
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // The global share context is preferred; the caller's context is the target only when there is
    // no global one.
    QOpenGLContext* target = shared != nullptr ? shared : context;
    if (target == nullptr) return;
    // Nothing is switched here, so switched_ stays false and the destructor leaves the caller's
    // context current.
    if (current != nullptr && QOpenGLContext::areSharing(current, target)) {
        ok_ = true;
        return;
    }
    QOffscreenSurface* surface = PVShareGLContext::defaultShareGLContext().surfaceFor(target);
    if (surface == nullptr) return;
    // Recorded before makeCurrent, which replaces the current context and would lose what has to
    // be restored.
    previous_ = current;
    previousSurface_ = current != nullptr ? current->surface() : nullptr;
    if (!target->makeCurrent(surface)) return;
    made_ = target;
    switched_ = true;
    ok_ = true;
}

PVShareGLContext::Current::~Current() {
    if (!switched_) return;
    // The previous context may have been deleted in the meantime, which its QPointer shows. Then,
    // or when there was none, the borrowed context is released so that it does not stay current.
    if (!previous_.isNull() && previousSurface_ != nullptr) {
        previous_->makeCurrent(previousSurface_);
    } else if (!made_.isNull()) {
        made_->doneCurrent();
    }
}

QOpenGLFunctions_2_1* PVShareGLContext::Current::functions() const {
    return ok_ ? PVShareGLContext::currentFunctions() : nullptr;
}
