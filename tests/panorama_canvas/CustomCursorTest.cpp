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

// On a high-density screen the @2x drawing is used, and the hot spot still counts logical
// pixels: with the ratio set after the hot spot was computed, the centre would lie at 25, 25,
// the cursor's bottom-right corner.
TEST(CustomCursor, HighDensityCursorsKeepTheirHotSpotInLogicalPixels) {
    struct Case {
        qreal ratio;
        bool centred;
        QSize pixels;
        QPoint hotSpot;
    };
    const Case cases[] = {
        {1.0, true, {25, 25}, {12, 12}},
        {2.0, true, {50, 50}, {12, 12}},
        {1.5, true, {50, 50}, {12, 12}},
        {2.0, false, {50, 50}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QCursor cursor = APCustomCurror::makeCursor(QStringLiteral("cur_Move"), c.centred,
                                                          c.ratio, Qt::CrossCursor);
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.pixmap().size(), c.pixels);
        EXPECT_EQ(cursor.pixmap().deviceIndependentSize(), QSizeF(25, 25));
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
    }
}

TEST(CustomCursor, AMissingImageGivesTheStandardCursor) {
    const QCursor cursor =
        APCustomCurror::makeCursor(QStringLiteral("cur_None"), true, 1.0, Qt::CrossCursor);
    EXPECT_EQ(cursor.shape(), Qt::CrossCursor);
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
