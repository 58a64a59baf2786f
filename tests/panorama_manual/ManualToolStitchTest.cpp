// The manual tool on a canvas showing a real stitch: seams loaded and drawn where the engine's
// paths lie, control points placed, moved and taken back with the mouse, Restore, pair picking
// and the cursors.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "APCustomCurror.h"
#include "APPanoramaData.h"
#include "ManualTestSupport.h"
#include "PPImageView.h"
#include "PPTileImage.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using editingtest::StyleCase;
using manualtest::Canvas;
using manualtest::RecordingHost;
using manualtest::Stitched;

const StyleCase kRow3{"row_3", APEngineHorizontal, 3, 1, 260.0};

// A point of the canvas as the view point over it (whose image point is that pixel).
QPoint ViewAt(const Canvas& c, tagPOINT p) {
    const QPointF v = c.tool->viewPoint(QPointF(p.x + 0.5, p.y + 0.5));
    return QPoint(static_cast<int>(std::floor(v.x())), static_cast<int>(std::floor(v.y())));
}

bool SameCursor(const QCursor& a, const QCursor& b) {
    if (a.shape() != b.shape()) return false;
    return a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

// How close the seam's polyline comes to the point (the larger of the two distances).
int64_t SeamDistance(const APBlendPolyLine* line, tagPOINT p) {
    int64_t best = INT64_MAX;
    for (int i = 0; i < line->nPts(); ++i) {
        best = std::min(
            best, std::max(std::abs(line->pts()[i].x - p.x), std::abs(line->pts()[i].y - p.y)));
    }
    return best;
}

std::vector<tagPOINT> Polyline(const APBlendPolyLine* line) {
    return std::vector<tagPOINT>(line->pts(), line->pts() + line->nPts());
}

bool SamePolyline(const std::vector<tagPOINT>& a, const std::vector<tagPOINT>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto p, auto q) {
               return p.x == q.x && p.y == q.y;
           });
}

int64_t RedPixels(const QImage& image, const QRect& area) {
    int64_t n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), rgb.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), rgb.width() - 1); ++x) {
            const QRgb c = rgb.pixel(x, y);
            if (qRed(c) > 230 && qGreen(c) < 40 && qBlue(c) < 40) ++n;
        }
    }
    return n;
}

// A row of three views with an object (a red disc) that only the middle view saw: the first
// seam passes beside it, and a control point on it makes the seam cut through it.
class ManualCanvas : public ::testing::Test {
  protected:
    void SetUp() override {
        views = editingtest::WriteViews(dir.Path(), kRow3);
        manualtest::PaintDisc(views[1], 40, 90, 18, qRgb(255, 0, 0));
        stitched = manualtest::StitchAndStore(kRow3, views);
        ASSERT_TRUE(stitched.bridge);
        host.engine = stitched.bridge.get();
        host.photos = stitched.photos;
        canvas = manualtest::ShowPanorama(&host, 900, 500);
        ASSERT_TRUE(canvas.tool);
        ASSERT_EQ(canvas.tool->seams().nOverlaps(), 2);
        store = APPanoramaData::sharedAPPanoramaData().bitmapImageRep();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(canvas.tool->bitmapRep(), store);
        disc = FindDisc();
        ASSERT_GT(disc.x, 0) << "the object does not show in the panorama";
        canvas.tool->setIsFineTunePoint(false);
    }
    void TearDown() override {
        canvas = Canvas();
        uitest::drainEvents();
        stitched.bridge.reset();
        APPanoramaData::sharedAPPanoramaData().finish();
    }

    // The centre of the red pixels inside the first overlap.
    tagPOINT FindDisc() const {
        const tagRECT r = canvas.tool->seams().rect(0);
        int64_t n = 0, sx = 0, sy = 0;
        for (int64_t y = r.top; y < r.bottom; ++y) {
            for (int64_t x = r.left; x < r.right; ++x) {
                const QColor c = store->pixelColor(static_cast<int>(x), static_cast<int>(y));
                if (c.red() > 230 && c.green() < 40 && c.blue() < 40) {
                    ++n;
                    sx += x;
                    sy += y;
                }
            }
        }
        return n > 0 ? tagPOINT{sx / n, sy / n} : tagPOINT{-1, -1};
    }
    QRect DiscArea() const {
        return QRect(static_cast<int>(disc.x) - 25, static_cast<int>(disc.y) - 25, 51, 51);
    }
    void Click(tagPOINT p) {
        QTest::mouseClick(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, p));
        uitest::drainEvents();
    }
    void Drag(tagPOINT from, tagPOINT to, const std::function<void()>& whileDown = {}) {
        QTest::mousePress(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, from));
        Move(ViewAt(canvas, to), Qt::LeftButton);
        if (whileDown) whileDown();
        QTest::mouseRelease(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, to));
        uitest::drainEvents();
    }
    void MoveTo(tagPOINT p) { Move(ViewAt(canvas, p), Qt::NoButton); }
    // Delivered at once (the window system's own move of the pointer arrives when it will).
    void Move(QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas.view->mapToGlobal(QPointF(at)),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.view.get(), &move);
        // Taken before the loop runs: the real pointer lies wherever the other window tests
        // on this X server left it, and its leave and move events may reset the cursor.
        cursorAfterMove = canvas.view->cursor();
        uitest::drainEvents();
    }
    QCursor cursorAfterMove;
    std::vector<tagPOINT> Points(int seam) const {
        return canvas.tool->seams().controlPoints(seam);
    }
    const APBlendPolyLine* Line(int seam) const { return canvas.tool->seams().line(seam); }

    testhost::TempDir dir;
    QStringList views;
    Stitched stitched;
    RecordingHost host;
    Canvas canvas;
    QImage* store = nullptr;
    tagPOINT disc{-1, -1};
};

TEST_F(ManualCanvas, APointOnTheObjectReroutesTheSeamThereAndPatchesOnlyThatOverlap) {
    const QImage before = store->copy();
    const std::vector<tagPOINT> seamBefore = Polyline(Line(0));
    ASSERT_GT(SeamDistance(Line(0), disc), 5);
    canvas.tool->setIsFineTunePoint(true);
    uitest::drainEvents();
    const QImage frameBefore = canvas.view->grabFramebuffer();
    canvas.tool->setIsFineTunePoint(false);

    Click(disc);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].x, disc.x);
    EXPECT_EQ(Points(0)[0].y, disc.y);
    EXPECT_EQ(host.edits, 1);
    EXPECT_TRUE(host.restoreEnabled);
    EXPECT_EQ(canvas.tool->imageIDPt().x, 0);
    // The seam now runs through the point and the object is cut.
    EXPECT_FALSE(SamePolyline(Polyline(Line(0)), seamBefore));
    EXPECT_LE(SeamDistance(Line(0), disc), 1);
    EXPECT_LT(RedPixels(*store, DiscArea()), RedPixels(before, DiscArea()));
    EXPECT_TRUE(manualtest::DiffersInside(before, *store, canvas.tool->seams().rect(0)));
    EXPECT_TRUE(manualtest::EqualOutside(before, *store, canvas.tool->seams().rect(0)));
    // The second seam was not touched.
    EXPECT_TRUE(Points(1).empty());
    // Where the recompose does not reach (the corners of the overlap that one photo alone
    // covers), the engine's result holds its background: those pixels keep the panorama's.
    const tagRECT r = canvas.tool->seams().rect(0);
    int blackened = 0;
    for (int y = static_cast<int>(r.top); y < r.bottom; ++y) {
        for (int x = static_cast<int>(r.left); x < r.right; ++x) {
            blackened += before.pixel(x, y) != qRgb(0, 0, 0) && store->pixel(x, y) == qRgb(0, 0, 0);
        }
    }
    EXPECT_EQ(blackened, 0);

    // The canvas shows the store's own pixels, uploaded again.
    EXPECT_EQ(canvas.bitmap->data(), store->constBits());
    canvas.tool->setIsFineTunePoint(true);
    uitest::drainEvents();
    const QImage frameAfter = canvas.view->grabFramebuffer();
    const qreal dpr = canvas.view->devicePixelRatioF();
    const QPoint v = ViewAt(canvas, disc);
    const QRect area(static_cast<int>((v.x() - 25) * dpr), static_cast<int>((v.y() - 25) * dpr),
                     static_cast<int>(51 * dpr), static_cast<int>(51 * dpr));
    EXPECT_LT(RedPixels(frameAfter, area), RedPixels(frameBefore, area));
}

TEST_F(ManualCanvas, MovingAPointAndTakingItBack) {
    Click(disc);
    ASSERT_EQ(Points(0).size(), 1u);
    const tagPOINT moved{disc.x - 10, disc.y + 12};
    Drag(disc, moved);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].x, moved.x);
    EXPECT_EQ(Points(0)[0].y, moved.y);
    EXPECT_LE(SeamDistance(Line(0), moved), 1);
    EXPECT_EQ(host.edits, 2);

    // Dragged onto an invalid place (the overlap's edge): the cursor says so and the release
    // leaves the point where it was.
    const QImage kept = store->copy();
    const tagRECT r = canvas.tool->seams().rect(0);
    const tagPOINT edge{r.left + 2, moved.y};
    Drag(moved, edge, [&] {
        EXPECT_TRUE(canvas.tool->bDragingActivePoint());
        EXPECT_EQ(canvas.tool->area(), kManualAreaInvalid);
        EXPECT_TRUE(SameCursor(cursorAfterMove, APCustomCurror::arrorInvalidCursor()));
    });
    EXPECT_FALSE(canvas.tool->bDragingActivePoint());
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].x, moved.x);
    EXPECT_EQ(Points(0)[0].y, moved.y);
    EXPECT_EQ(host.edits, 2);
    EXPECT_EQ(*store, kept);
}

TEST_F(ManualCanvas, APressOnAPointDragsThatPoint) {
    const tagPOINT upper{disc.x, disc.y - 40};
    const tagPOINT lower{disc.x, disc.y + 40};
    Click(upper);
    Click(lower);  // the active one now
    ASSERT_EQ(Points(0).size(), 2u);
    ASSERT_EQ(Line(0)->nActivePoints(), 1);
    const tagPOINT moved{upper.x + 6, upper.y + 8};
    Drag(upper, moved);
    ASSERT_EQ(Points(0).size(), 2u);
    EXPECT_EQ(Points(0)[0].x, moved.x);
    EXPECT_EQ(Points(0)[0].y, moved.y);
    EXPECT_EQ(Points(0)[1].x, lower.x);
    EXPECT_EQ(Points(0)[1].y, lower.y);
}

TEST_F(ManualCanvas, RestoreGivesThePanoramaBackByteForByte) {
    const QImage before = store->copy();
    const std::vector<tagPOINT> seam0 = Polyline(Line(0));
    const std::vector<tagPOINT> seam1 = Polyline(Line(1));
    Click(disc);
    Click(tagPOINT{disc.x + 3, disc.y + 50});
    const tagRECT r1 = canvas.tool->seams().rect(1);
    Click(tagPOINT{(r1.left + r1.right) / 2 + 15, (r1.top + r1.bottom) / 2});
    ASSERT_EQ(Points(0).size(), 2u);
    ASSERT_EQ(Points(1).size(), 1u);
    ASSERT_NE(*store, before);
    EXPECT_TRUE(host.restoreEnabled);

    EXPECT_TRUE(canvas.tool->clearPtsAndShow());
    EXPECT_TRUE(Points(0).empty());
    EXPECT_TRUE(Points(1).empty());
    EXPECT_FALSE(host.restoreEnabled);
    EXPECT_TRUE(*store == before);
    EXPECT_TRUE(SamePolyline(Polyline(Line(0)), seam0));
    EXPECT_TRUE(SamePolyline(Polyline(Line(1)), seam1));
    EXPECT_EQ(canvas.bitmap->data(), store->constBits());
}

TEST_F(ManualCanvas, ARefusedEditKeepsThePointsAndThePicture) {
    Click(disc);
    ASSERT_EQ(Points(0).size(), 1u);
    const QImage edited = store->copy();
    const int edits = host.edits;
    // A bridge without an engine handle (one lives already) refuses every path adjustment.
    APPhotoStitchingEngine refusing(APEngineHorizontal, 0);
    ASSERT_FALSE(refusing.hasHandle());
    host.engine = &refusing;

    EXPECT_FALSE(canvas.tool->clearPtsAndShow());
    EXPECT_EQ(Points(0).size(), 1u);
    EXPECT_TRUE(host.restoreEnabled);
    EXPECT_TRUE(*store == edited);

    // A new point the engine refuses is taken back.
    Click(tagPOINT{disc.x + 2, disc.y + 50});
    EXPECT_EQ(Points(0).size(), 1u);
    // So is a move.
    Drag(disc, tagPOINT{disc.x - 8, disc.y + 6});
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].x, disc.x);
    EXPECT_EQ(Points(0)[0].y, disc.y);
    EXPECT_EQ(host.edits, edits);
    EXPECT_TRUE(*store == edited);
    host.engine = stitched.bridge.get();
}

TEST_F(ManualCanvas, APanoramaOfAnotherLayoutIsNeitherPatchedNorLeftBehindTheEngine) {
    // Another layout than the engine's result: the copy is refused, the point is taken back
    // and the engine's seam is the one the picture shows.
    QImage other = store->convertToFormat(QImage::Format_RGB32);
    const QImage otherBefore = other.copy();
    canvas.tool->setBitmapRep(&other);
    uint16_t* slot = stitched.bridge->GetDividingPath()[0];
    const std::vector<uint16_t> pathBefore(slot, slot + slot[0]);
    const std::vector<tagPOINT> seamBefore = Polyline(Line(0));
    Click(disc);
    canvas.tool->setBitmapRep(store);
    EXPECT_TRUE(Points(0).empty());
    EXPECT_EQ(host.edits, 0);
    EXPECT_TRUE(other == otherBefore);
    EXPECT_EQ(std::vector<uint16_t>(slot, slot + slot[0]), pathBefore);
    EXPECT_TRUE(SamePolyline(Polyline(Line(0)), seamBefore));
}

TEST_F(ManualCanvas, CursorsFollowThePointer) {
    EXPECT_FALSE(SameCursor(APCustomCurror::validCursor(), APCustomCurror::inValidCursor()));
    const tagRECT r = canvas.tool->seams().rect(0);
    MoveTo(disc);
    EXPECT_EQ(canvas.tool->area(), kManualAreaValid);
    EXPECT_TRUE(SameCursor(cursorAfterMove, APCustomCurror::validCursor()));
    MoveTo(tagPOINT{r.left + 2, disc.y});
    EXPECT_EQ(canvas.tool->area(), kManualAreaInvalid);
    EXPECT_TRUE(SameCursor(cursorAfterMove, APCustomCurror::inValidCursor()));
    Click(disc);
    MoveTo(tagPOINT{disc.x + 1, disc.y + 1});
    EXPECT_EQ(canvas.tool->area(), kManualAreaOnPoint);
    EXPECT_TRUE(SameCursor(cursorAfterMove, APCustomCurror::arrorCursor()));
    // Outside every overlap at the fitted zoom: the arrow.
    MoveTo(tagPOINT{20, disc.y});
    EXPECT_EQ(canvas.tool->area(), kManualAreaOutside);
    EXPECT_EQ(cursorAfterMove.shape(), Qt::ArrowCursor);
    canvas.tool->setIsFineTunePoint(true);
    MoveTo(disc);
    EXPECT_EQ(canvas.tool->area(), kManualAreaPairPick);
    EXPECT_TRUE(SameCursor(cursorAfterMove, APCustomCurror::selectRectCursor()));
}

TEST_F(ManualCanvas, ALeftOverAreaNeverStartsADrag) {
    Click(disc);
    ASSERT_EQ(Points(0).size(), 1u);
    // The last move left the area on the point; the press lands elsewhere without a move.
    canvas.tool->mouseMovedTo(ViewAt(canvas, disc), QPointF());
    ASSERT_EQ(canvas.tool->area(), kManualAreaOnPoint);
    const tagPOINT elsewhere{disc.x + 4, disc.y + 45};
    canvas.tool->mouseDownAt(ViewAt(canvas, elsewhere));
    EXPECT_FALSE(canvas.tool->bDragingActivePoint());
    canvas.tool->mouseUpAt(ViewAt(canvas, elsewhere));
    ASSERT_EQ(Points(0).size(), 2u);
    EXPECT_EQ(Points(0)[0].x, disc.x);
    EXPECT_EQ(Points(0)[1].y, elsewhere.y);
}

TEST_F(ManualCanvas, ADoubleClickAddsOnePoint) {
    // As the window system delivers it: a click, then the second press as a double click.
    QTest::mouseClick(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, disc));
    QTest::mouseDClick(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, disc));
    uitest::drainEvents();
    EXPECT_EQ(Points(0).size(), 1u);
}

TEST_F(ManualCanvas, MouseTrackingIsOnWhileTheToolIsSet) {
    canvas.view->setTool(nullptr);
    canvas.view->setMouseTracking(false);
    canvas.view->setTool(canvas.tool);
    EXPECT_TRUE(canvas.view->hasMouseTracking());
}

TEST_F(ManualCanvas, AClickOutsideEveryOverlapChangesNothing) {
    const QImage before = store->copy();
    Click(tagPOINT{20, 90});
    canvas.tool->setIsFineTunePoint(true);
    Click(tagPOINT{20, 90});
    EXPECT_TRUE(Points(0).empty());
    EXPECT_TRUE(host.requests.empty());
    EXPECT_TRUE(*store == before);
}

TEST_F(ManualCanvas, ThePictureWithSeamsAndPoints) {
    Click(tagPOINT{disc.x, disc.y - 45});
    Click(disc);
    Click(tagPOINT{disc.x - 6, disc.y + 50});
    MoveTo(tagPOINT{disc.x + 30, disc.y + 20});
    EXPECT_FALSE(uitest::writeGrab(canvas.view.get(), "manual_seams_points").isEmpty());
    canvas.tool->setIsFineTunePoint(true);
    uitest::drainEvents();
    EXPECT_FALSE(uitest::writeGrab(canvas.view.get(), "manual_pair_picking").isEmpty());
}

TEST_F(ManualCanvas, AFailedThreePairQueryHandsOverNoMatch) {
    APPhotoStitchingEngine refusing(APEngineHorizontal, 0);
    ASSERT_FALSE(refusing.hasHandle());
    refusing.setStitchCols(3);
    refusing.setStitchRows(1);
    host.engine = &refusing;
    canvas.tool->setIsFineTunePoint(true);
    Click(disc);
    host.engine = stitched.bridge.get();
    ASSERT_EQ(host.requests.size(), 1u);
    const PPFineTunePairRequest& r = host.requests[0];
    EXPECT_FALSE(r.matched);
    for (const tagPOINT& p : r.points) EXPECT_TRUE(p.x == 0 && p.y == 0);
    EXPECT_EQ(r.firstPath, stitched.photos[0]);
    EXPECT_EQ(r.secondPath, stitched.photos[1]);
}

// --- every layout ---

struct LayoutCase {
    StyleCase style;
    int64_t overlaps;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.style.name;
}

bool IsSeamBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 110 && qGreen(c) > 110 && qGreen(c) < 190;
}

// Some pixel within a pixel of the device point is the seams' blue.
bool BlueNear(const QImage& frame, QPoint p) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q(p.x() + dx, p.y() + dy);
            if (frame.rect().contains(q) && IsSeamBlue(frame.pixel(q))) return true;
        }
    }
    return false;
}

// Mean difference of the 9 x 9 patches around two points of two photos (engine points, y
// from the bottom row).
double PatchDifference(const QImage& a, tagPOINT pa, const QImage& b, tagPOINT pb) {
    double sum = 0;
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QPoint qa(static_cast<int>(pa.x) + dx, a.height() - static_cast<int>(pa.y) + dy);
            const QPoint qb(static_cast<int>(pb.x) + dx, b.height() - static_cast<int>(pb.y) + dy);
            if (!a.rect().contains(qa) || !b.rect().contains(qb)) continue;
            const QRgb ca = a.pixel(qa), cb = b.pixel(qb);
            sum += std::abs(qRed(ca) - qRed(cb)) + std::abs(qGreen(ca) - qGreen(cb)) +
                   std::abs(qBlue(ca) - qBlue(cb));
            n += 3;
        }
    }
    return n > 0 ? sum / n : 1e9;
}

class ManualLayouts : public ::testing::TestWithParam<LayoutCase> {
  protected:
    void SetUp() override {
        const LayoutCase& c = GetParam();
        stitched =
            manualtest::StitchAndStore(c.style, editingtest::WriteViews(dir.Path(), c.style));
        ASSERT_TRUE(stitched.bridge);
        host.engine = stitched.bridge.get();
        host.photos = stitched.photos;
        canvas = manualtest::ShowPanorama(&host, 1000, 700);
        ASSERT_TRUE(canvas.tool);
    }
    void TearDown() override {
        canvas = Canvas();
        uitest::drainEvents();
        stitched.bridge.reset();
        APPanoramaData::sharedAPPanoramaData().finish();
    }
    QImage& store() const { return *APPanoramaData::sharedAPPanoramaData().bitmapImageRep(); }
    // A canvas point that only overlap i of the list's first i + 1 holds; none when there is
    // no such point.
    std::optional<tagPOINT> PointOnlyIn(int i) const {
        const tagRECT r = canvas.tool->seams().pairRect(i);
        for (int64_t y = r.top + 6; y < r.bottom - 6; y += 3) {
            for (int64_t x = r.left + 6; x < r.right - 6; x += 3) {
                if (canvas.tool->whichRectSel(ViewAt(canvas, tagPOINT{x, y})) == i) {
                    return tagPOINT{x, y};
                }
            }
        }
        return std::nullopt;
    }

    testhost::TempDir dir;
    Stitched stitched;
    RecordingHost host;
    Canvas canvas;
};

TEST_P(ManualLayouts, SeamsAreLoadedAndDrawnWhereTheEnginesPathsLie) {
    const PPManualSeams& seams = canvas.tool->seams();
    ASSERT_EQ(seams.nOverlaps(), GetParam().overlaps);
    ASSERT_EQ(seams.seamCount(), GetParam().overlaps);
    canvas.tool->setIsFineTunePoint(false);
    uitest::drainEvents();
    const QImage seamFrame = canvas.view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    uitest::writeImage(seamFrame, QStringLiteral("manual_layout_%1").arg(GetParam().style.name));
    canvas.tool->setIsFineTunePoint(true);
    uitest::drainEvents();
    const QImage plainFrame = canvas.view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = canvas.view->devicePixelRatioF();
    int drawn = 0;
    for (int i = 0; i < seams.seamCount(); ++i) {
        const APBlendPolyLine* line = seams.line(i);
        if (line->nPts() == 0) continue;
        ++drawn;
        // Every point of the seam lies in its overlap, and the seam is drawn over it.
        const tagRECT r = seams.rect(i);
        int blue = 0, blueBefore = 0, samples = 0;
        for (int j = 0; j < line->nPts(); ++j) {
            const tagPOINT p = line->pts()[j];
            EXPECT_TRUE(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                << "seam " << i << " point " << j << ": " << p.x << "," << p.y;
            if (j % 5 != 0) continue;
            const QPointF v = canvas.tool->viewPoint(QPointF(p.x + 0.5, p.y + 0.5)) * dpr;
            const QPoint d(static_cast<int>(v.x()), static_cast<int>(v.y()));
            ++samples;
            blue += BlueNear(seamFrame, d);
            blueBefore += BlueNear(plainFrame, d);
        }
        EXPECT_GE(blue, samples * 9 / 10) << "seam " << i;
        EXPECT_LE(blueBefore, samples / 3) << "seam " << i;
    }
    EXPECT_GT(drawn, 0);
    // Rows of a column count from the bottom photo: the first seam lies lowest.
    if (GetParam().style.style == APEngineVertical) {
        EXPECT_GT(seams.rect(0).top, seams.rect(1).top);
    }
}

TEST_P(ManualLayouts, PairPickingHandsTheHostThePairUnderThePointer) {
    const PPManualSeams& seams = canvas.tool->seams();
    const APPhotoStitchingEngine& e = *stitched.bridge;
    int picked = 0;
    for (int i = 0; i < seams.nOverlaps(); ++i) {
        const std::optional<tagPOINT> p = PointOnlyIn(i);
        if (!p) {
            // Only an overlap the engine left empty has no place of its own.
            EXPECT_EQ(seams.line(i)->nPts(), 0) << i;
            continue;
        }
        const size_t before = host.requests.size();
        QTest::mouseClick(canvas.view.get(), Qt::LeftButton, {}, ViewAt(canvas, *p));
        uitest::drainEvents();
        ASSERT_EQ(host.requests.size(), before + 1) << i;
        ++picked;
        const PPFineTunePairRequest& r = host.requests.back();
        const PPManualPair expected =
            PPManualSeams::pairForOverlap(e.stitchStyle(), i, seams.isVertical(i), e.stitchCols(),
                                          e.stitchRows(), stitched.photos.size());
        ASSERT_TRUE(expected.valid) << i;
        EXPECT_EQ(r.vertical, seams.isVertical(i)) << i;
        EXPECT_EQ(r.imageIDPt.x, expected.imageIDPt.x) << i;
        EXPECT_EQ(r.imageIDPt.y, expected.imageIDPt.y) << i;
        EXPECT_EQ(r.firstPath, stitched.photos[expected.first]) << i;
        EXPECT_EQ(r.secondPath, stitched.photos[expected.second]) << i;
        ASSERT_TRUE(r.matched) << i;
        // The engine's matches lie in the photos handed over: the element's point in the
        // element (first side by side, second above each other), the neighbour's in the other.
        const QImage element(r.vertical ? r.secondPath : r.firstPath);
        const QImage neighbour(r.vertical ? r.firstPath : r.secondPath);
        // One match may be off by a few pixels; the three together leave no doubt.
        double matched = 0, unmatched = 0;
        for (int k = 0; k < 3; ++k) {
            const tagPOINT pe = r.points[2 * k], pn = r.points[2 * k + 1];
            matched += PatchDifference(element, pe, neighbour, pn) / 3;
            unmatched += PatchDifference(element, pe, neighbour, pe) / 3;
            if (r.vertical) {
                // The upper photo comes first: the neighbour's point lies low in it.
                EXPECT_LT(pn.y, editingtest::kH / 2) << i;
                EXPECT_GT(pe.y, editingtest::kH / 2) << i;
            }
        }
        EXPECT_LT(matched, 25.0) << "overlap " << i;
        EXPECT_LT(2 * matched, unmatched) << "overlap " << i;
    }
    EXPECT_GE(picked, seams.nOverlaps() - 1);
}

TEST_P(ManualLayouts, APointReroutesEachSeamThroughItAndPatchesOnlyItsOverlap) {
    PPManualSeams& seams = canvas.tool->seams();
    canvas.tool->setIsFineTunePoint(false);
    int rerouted = 0;
    for (int i = 0; i < seams.nOverlaps(); ++i) {
        const APBlendPolyLine* line = seams.line(i);
        if (line->nPts() < 20) continue;
        // Beside the middle of the seam, across it.
        const tagPOINT mid = line->pts()[line->nPts() / 2];
        const tagPOINT p = line->bVert() ? tagPOINT{mid.x, mid.y + 9} : tagPOINT{mid.x + 9, mid.y};
        seams.setNCurRect(i);
        if (!seams.isPtInValidArea(p, i, true)) continue;
        const QImage before = store().copy();
        const int edits = host.edits;
        ASSERT_EQ(seams.addPoint(p), 1) << i;
        ASSERT_TRUE(canvas.tool->adjustPathAndShow(false)) << "seam " << i;
        ++rerouted;
        EXPECT_EQ(host.edits, edits + 1);
        EXPECT_LE(SeamDistance(seams.line(i), p), 1) << "seam " << i;
        EXPECT_TRUE(manualtest::EqualOutside(before, store(), seams.rect(i))) << "seam " << i;
        EXPECT_TRUE(manualtest::DiffersInside(before, store(), seams.rect(i))) << "seam " << i;
    }
    EXPECT_GE(rerouted, seams.nOverlaps() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ManualLayouts,
    ::testing::Values(LayoutCase{{"row_3", APEngineHorizontal, 3, 1, 260.0}, 2},
                      LayoutCase{{"column_3", APEngineVertical, 1, 3, 260.0}, 2},
                      LayoutCase{{"ring_8", APEngine360, 8, 1, 150.0}, 8},
                      LayoutCase{{"grid_3x2", APEngineTile, 3, 2, 260.0}, 5},
                      LayoutCase{{"grid_3x3", APEngineTile, 3, 3, 260.0}, 8}),
    [](const ::testing::TestParamInfo<LayoutCase>& layout) {
        return std::string(layout.param.style.name);
    });

}  // namespace
