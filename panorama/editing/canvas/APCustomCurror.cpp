#include "APCustomCurror.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <optional>

namespace {

enum class HotSpot { Centre, TopLeft };

// The sharpest image the screens need: the @2x drawing when any screen is high density.
QCursor makeCursor(const char* name, HotSpot hotSpot, Qt::CursorShape fallback) {
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    const QString base = QStringLiteral(":/tarvisso/cursors/") + QLatin1String(name);
    QPixmap pixmap;
    const bool doubled = dense && pixmap.load(base + QStringLiteral("@2x.png"));
    if (!doubled) pixmap.load(base + QStringLiteral(".png"));
    if (pixmap.isNull()) {
        qWarning("APCustomCurror: no cursor image %s; using a standard cursor", name);
        return QCursor(fallback);
    }
    if (doubled) pixmap.setDevicePixelRatio(2.0);
    // The hot spot is in logical pixels, so the ratio has to be set first.
    const QSizeF logical = pixmap.deviceIndependentSize();
    if (hotSpot == HotSpot::TopLeft) return QCursor(pixmap, 0, 0);
    return QCursor(pixmap, static_cast<int>(logical.width() / 2),
                   static_cast<int>(logical.height() / 2));
}

const QCursor& slot(std::optional<QCursor>& cursor, const char* name, HotSpot hotSpot,
                    Qt::CursorShape fallback) {
    if (!cursor) cursor = makeCursor(name, hotSpot, fallback);
    return *cursor;
}

}  // namespace

const QCursor& APCustomCurror::crossCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Move", HotSpot::Centre, Qt::CrossCursor);
}

const QCursor& APCustomCurror::selectRectCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Arrow", HotSpot::Centre, Qt::CrossCursor);
}

const QCursor& APCustomCurror::validCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_valid", HotSpot::TopLeft, Qt::ArrowCursor);
}

const QCursor& APCustomCurror::inValidCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_invalid", HotSpot::TopLeft, Qt::ForbiddenCursor);
}

const QCursor& APCustomCurror::arrorCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_curror", HotSpot::TopLeft, Qt::ArrowCursor);
}

const QCursor& APCustomCurror::arrorInvalidCursor() {
    static std::optional<QCursor> cursor;
    return slot(cursor, "cur_Blend_curror_invalid", HotSpot::TopLeft, Qt::ForbiddenCursor);
}
