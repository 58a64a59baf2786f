/*
 * Builds mouse cursors from resource images, once each, and hands out references to the kept ones.
 * Each named accessor owns a function-local static optional and passes it to slot, which fills it
 * through makeCursor on the first call and afterwards just returns it. Filling the optional takes
 * no lock, so the accessors have to be called from one thread.
 */
#include "APCustomCurror.h"

#include <QGuiApplication>
#include <QPixmap>
#include <optional>

namespace {

// The sharpest drawing any screen needs: the @2x one when a screen is high density.
qreal screensRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

const QCursor& slot(std::optional<QCursor>& cursor, const char* name, bool centred,
                    Qt::CursorShape fallback) {
    // The screen ratio is read on the first call alone, so a sharper screen attached later does
    // not change a kept cursor. A fallback is kept as well, so a missing image is not looked for
    // again on every mouse move.
    if (!cursor)
        cursor = APCustomCurror::makeCursor(QLatin1String(name), centred, screensRatio(), fallback);
    return *cursor;
}

}  // namespace

QCursor APCustomCurror::makeCursor(const QString& name, bool centred, qreal devicePixelRatio,
                                   Qt::CursorShape fallback) {
    const QString base = QStringLiteral(":/tarvisso/cursors/") + name;
    QPixmap pixmap;
    const bool doubled = devicePixelRatio > 1.0 && pixmap.load(base + QStringLiteral("@2x.png"));
    // A high ratio whose @2x image does not load ends here too and takes the plain image, left at
    // ratio 1.
    if (!doubled && !pixmap.load(base + QStringLiteral(".png"))) {
        qWarning("APCustomCurror: no cursor image %s; using a standard cursor", qPrintable(name));
        return QCursor(fallback);
    }
    // QCursor takes the hot spot in logical pixels, so the ratio has to be set first.
    if (doubled) pixmap.setDevicePixelRatio(2.0);
    if (!centred) return QCursor(pixmap, 0, 0);
    // A 64 by 64 @2x image measures 32 by 32 here, which puts the hot spot at 16, 16.
    const QSizeF logical = pixmap.deviceIndependentSize();
    return QCursor(pixmap, static_cast<int>(logical.width() / 2),
                   static_cast<int>(logical.height() / 2));
}

const QCursor& APCustomCurror::crossCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Move", true, Qt::CrossCursor);
}

const QCursor& APCustomCurror::selectRectCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Arrow", true, Qt::CrossCursor);
}

const QCursor& APCustomCurror::validCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_valid", false, Qt::ArrowCursor);
}

const QCursor& APCustomCurror::inValidCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_invalid", false, Qt::ForbiddenCursor);
}

const QCursor& APCustomCurror::arrorCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_curror", false, Qt::ArrowCursor);
}

const QCursor& APCustomCurror::arrorInvalidCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_curror_invalid", false, Qt::ForbiddenCursor);
}
