// The correction tools' cursors load from the program's resources with their hot spots.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

#include "APCustomCurror.h"

namespace {

struct CursorCase {
    const char* name;
    const QCursor& (*cursor)();
    bool centred;
};

}  // namespace

TEST(CustomCursor, EachLoadsWithItsHotSpot) {
    const CursorCase cases[] = {
        {"cross", &APCustomCurror::crossCursor, true},
        {"selectRect", &APCustomCurror::selectRectCursor, true},
        {"valid", &APCustomCurror::validCursor, false},
        {"inValid", &APCustomCurror::inValidCursor, false},
        {"arror", &APCustomCurror::arrorCursor, false},
        {"arrorInvalid", &APCustomCurror::arrorInvalidCursor, false},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QCursor& cursor = c.cursor();
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        const QPixmap pixmap = cursor.pixmap();
        ASSERT_FALSE(pixmap.isNull());
        const QSizeF logical = pixmap.deviceIndependentSize();
        EXPECT_EQ(logical, QSizeF(25, 25));
        const QPoint expected =
            c.centred ? QPoint(int(logical.width() / 2), int(logical.height() / 2)) : QPoint(0, 0);
        EXPECT_EQ(cursor.hotSpot(), expected);
        // The arrows point at their hot spot: the top-left pixel is drawn.
        if (!c.centred) {
            EXPECT_GT(qAlpha(pixmap.toImage().pixel(0, 0)), 0);
        }
        // Made once and kept.
        EXPECT_EQ(&c.cursor(), &cursor);
    }
}

TEST(CustomCursor, TheDoubleSizeImagesCarryTheSameLogicalSize) {
    for (const char* name : {"cur_Move", "cur_Arrow", "cur_Blend_valid", "cur_Blend_invalid",
                             "cur_Blend_curror", "cur_Blend_curror_invalid"}) {
        const QString base = QStringLiteral(":/tarvisso/cursors/") + QLatin1String(name);
        const QPixmap single(base + QStringLiteral(".png"));
        QPixmap doubled(base + QStringLiteral("@2x.png"));
        ASSERT_FALSE(single.isNull()) << name;
        ASSERT_FALSE(doubled.isNull()) << name;
        doubled.setDevicePixelRatio(2);
        EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(single.size())) << name;
    }
}
