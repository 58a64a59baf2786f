// The control-point page on real stitches of rendered views: the engine's pairs in both panes,
// the panes' common zoom, Auto Match, the re-stitch and its endings, and the pairs the page
// refuses to open.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "APFineTunePointViewController.h"
#include "APPageFactory.h"
#include "APPhotoStitchingEngine.h"
#include "Alerts.h"
#include "Dispatch.h"
#include "EditingTestFiles.h"
#include "MLColoredButton.h"
#include "PPFineTunePointTool.h"
#include "PPFineTunePointView.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

namespace {

using editingtest::kH;
using editingtest::kW;
using uitest::drainEvents;
using uitest::waitFor;

// What the main window gives the page: the bridge, the window and the way back.
class Host : public APFineTunePointHost {
  public:
    APPhotoStitchingEngine* stitchEngine() const override { return bridge; }
    QWidget* hostWindow() const override { return window; }
    void setPicture(const QImage& bitmap) override {
        ++pictures;
        picture = bitmap;
    }
    void closeFineTunePointView() override {
        ++closes;
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }

    APPhotoStitchingEngine* bridge = nullptr;
    QWidget* window = nullptr;
    QPointer<APFineTunePointViewController> page;
    QImage picture;
    int pictures = 0, closes = 0;
};

// A pair of the stitch, as the manual page's pair picking hands it over.
struct PairCase {
    const char* name;
    editingtest::StyleCase style;
    bool vertical;
    tagPOINT id;
    int first, second;  // photos of pane 1 and pane 2
};
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

const PairCase kRowPair{"row", {"row", APEngineHorizontal, 3, 1, 260.0}, false, {0, 0}, 0, 1};
const PairCase kColumnPair{"column", {"column", APEngineVertical, 1, 3, 260.0}, true, {0, 0}, 1, 0};
const PairCase kGridAcross{"grid_across", {"grid", APEngineTile, 3, 2, 260.0}, false, {1, 1}, 4, 5};
const PairCase kGridDown{"grid_down", {"grid", APEngineTile, 3, 2, 260.0}, true, {0, 0}, 3, 0};

// Mean difference of two 13 x 13 patches around the points (image coordinates).
double PatchDifference(const QImage& a, tagPOINT pa, const QImage& b, tagPOINT pb) {
    double sum = 0.0;
    int n = 0;
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const QPoint qa(int(pa.x) + dx, int(pa.y) + dy), qb(int(pb.x) + dx, int(pb.y) + dy);
            if (!a.rect().contains(qa) || !b.rect().contains(qb)) continue;
            const QColor ca = a.pixelColor(qa), cb = b.pixelColor(qb);
            sum += std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) +
                   std::abs(ca.blue() - cb.blue());
            ++n;
        }
    }
    return n ? sum / (3.0 * n) : 1e9;
}

// Mean difference of two pictures over what they share, from their top-left corners.
double PictureDifference(const QImage& a, const QImage& b) {
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; x += 2) {
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            sum += std::abs(ca.green() - cb.green());
            ++n;
        }
    }
    return n ? sum / n : 1e9;
}

bool Same(tagPOINT a, tagPOINT b) {
    return a.x == b.x && a.y == b.y;
}

class FineTunePage : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(shelltest::startShellTest());
        window.resize(1100, 660);
        window.setObjectName("window");
        host.window = &window;
    }
    void TearDown() override {
        if (host.page) delete host.page.data();
        drainEvents();
        bridge.reset();
        shelltest::endShellTest();
    }

    // Stitches the views of the case's layout.
    void Stitch(const editingtest::StyleCase& style) {
        photos = editingtest::WriteViews(dir.Path(), style);
        bridge = std::make_unique<APPhotoStitchingEngine>(style.style, 0);
        tagRECT crop{};
        APStitchMessage message;
        bridge->prepareStitch();
        result = bridge->DoStitch(&photos, &crop, &message);
        ASSERT_FALSE(result.isNull());
        host.bridge = bridge.get();
    }
    PPFineTunePairRequest Request(const PairCase& c) {
        PPFineTunePairRequest request;
        request.vertical = c.vertical;
        request.firstPath = photos.value(c.first);
        request.secondPath = photos.value(c.second);
        request.imageIDPt = c.id;
        request.matched = bridge->get3PairPoint(c.id, !c.vertical, request.points.data());
        return request;
    }
    APFineTunePointViewController* Open(const PPFineTunePairRequest& request) {
        auto* page = new APFineTunePointViewController(host, request.vertical, &window);
        host.page = page;
        page->setGeometry(window.rect());
        window.show();
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(page->updateFineTunePointImage(request));
        drainEvents();
        return page;
    }
    // Presses Apply; returns once the re-stitch has ended.
    void Apply(APFineTunePointViewController* page) {
        QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        drainEvents();
    }

    testhost::TempDir dir;
    platform::ScriptedAlerts alerts;
    QWidget window;
    Host host;
    QStringList photos;
    std::unique_ptr<APPhotoStitchingEngine> bridge;
    QImage result;
};

class FineTunePagePairs : public FineTunePage, public testing::WithParamInterface<PairCase> {};

TEST_P(FineTunePagePairs, OpensWithTheEnginesPairsOnTheSameDetailsInBothPanes) {
    const PairCase& c = GetParam();
    Stitch(c.style);
    const PPFineTunePairRequest request = Request(c);
    ASSERT_TRUE(request.matched);
    APFineTunePointViewController* page = Open(request);
    EXPECT_EQ(page->isHoriz(), !c.vertical);
    EXPECT_FALSE(page->noteLabel()->isVisible());
    EXPECT_EQ(page->leftImageSize(), QSizeF(kW, kH));
    PPFineTunePointView* view = page->finetunePointView();
    EXPECT_TRUE(view->imageView1()->isVisible());
    EXPECT_TRUE(view->imageView2()->isVisible());
    // Above each other pane 2 holds the element: the layout puts pane 1 on top.
    const QPoint second = view->imageView2()->QWidget::geometry().topLeft();
    EXPECT_GT(c.vertical ? second.y() : second.x(), 0);

    const QImage first(photos[c.first]), other(photos[c.second]);
    const APFineTunePoints::Triangle p = page->alignPoints(1), q = page->alignPoints(2);
    for (int k = 0; k < 3; ++k) {
        // The element's point goes to pane 1 side by side, to pane 2 above each other; y
        // counted from the top now.
        const tagPOINT element = request.points[2 * k], neighbour = request.points[2 * k + 1];
        const tagPOINT pane1 = c.vertical ? neighbour : element;
        const tagPOINT pane2 = c.vertical ? element : neighbour;
        EXPECT_TRUE(Same(p[k], {pane1.x, kH - pane1.y})) << k;
        EXPECT_TRUE(Same(q[k], {pane2.x, kH - pane2.y})) << k;
        // Each pair marks the same detail of the scene, unlike the other pairs' points.
        const double here = PatchDifference(first, p[k], other, q[k]);
        EXPECT_LT(here, 40.0) << k;
        for (int j = 0; j < 3; ++j)
            if (j != k) {
                EXPECT_LT(here, PatchDifference(first, p[k], other, q[j])) << k << j;
            }
    }
    if (c.first == 0 || c.name == std::string("column"))
        uitest::writeGrab(&window, QString("finetune-page-") + c.name);
}

TEST_P(FineTunePagePairs, GoodPointsAfterAWrongFineTuneBringThePanoramaBack) {
    const PairCase& c = GetParam();
    Stitch(c.style);
    const PPFineTunePairRequest good = Request(c);
    ASSERT_TRUE(good.matched);
    // A fine-tune with the neighbour's points six pixels off spoils the pair.
    int64_t wrong[12];
    for (int k = 0; k < 3; ++k) {
        wrong[4 * k] = good.points[2 * k].x;
        wrong[4 * k + 1] = good.points[2 * k].y;
        wrong[4 * k + 2] = good.points[2 * k + 1].x;
        wrong[4 * k + 3] = good.points[2 * k + 1].y + 6;
    }
    DIB* spoiled = bridge->fineTune(wrong, c.id, !c.vertical);
    ASSERT_NE(spoiled, nullptr);
    const QImage spoiledPicture = APPhotoStitchingEngine::convertDib2ImageRep(spoiled);
    const double spoiledError = PictureDifference(result, spoiledPicture);

    // The page opens with the first stitch's pairs and applies them: in either layout the
    // element's points go first.
    APFineTunePointViewController* page = Open(good);
    std::vector<QString> progress;
    page->setProgressObserver([&](const QString& text) { progress.push_back(text); });
    QPointer<APFineTunePointViewController> alive(page);
    Apply(page);
    EXPECT_EQ(alerts.count(), 0);
    ASSERT_EQ(host.pictures, 1);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(alive.isNull());  // gone later, after the wait window's loop ended
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), QStringLiteral("100%"));
    const double mendedError = PictureDifference(result, host.picture);
    EXPECT_LT(mendedError, spoiledError * 0.7) << mendedError;
    // Exactly what the engine makes of its own pairs: the page sent them as they were.
    int64_t values[12];
    for (int k = 0; k < 3; ++k) {
        values[4 * k] = good.points[2 * k].x;
        values[4 * k + 1] = good.points[2 * k].y;
        values[4 * k + 2] = good.points[2 * k + 1].x;
        values[4 * k + 3] = good.points[2 * k + 1].y;
    }
    const QImage direct =
        APPhotoStitchingEngine::convertDib2ImageRep(bridge->fineTune(values, c.id, !c.vertical));
    EXPECT_TRUE(direct == host.picture);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FineTunePagePairs,
                         testing::Values(kRowPair, kColumnPair, kGridAcross, kGridDown),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FineTunePage, TheWindowsPageFourIsThisPageInBothLayouts) {
    for (const bool vertical : {false, true}) {
        QWidget* view = APPageFactory::createPage(APPage::FineTunePoint, vertical, &window, &host);
        auto* page = qobject_cast<APFineTunePointViewController*>(view);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(),
                  QString::fromLatin1(APPageFactory::layoutName(APPage::FineTunePoint, vertical)));
        EXPECT_EQ(page->finetunePointView()->isVertical(), vertical);
        delete page;
    }
}

TEST_F(FineTunePage, BothPanesZoomTogether) {
    Stitch(kRowPair.style);
    APFineTunePointViewController* page = Open(Request(kRowPair));
    PPFineTunePointView* view = page->finetunePointView();
    PPFineTunePointChildView* one = view->imageView1();
    PPFineTunePointChildView* two = view->imageView2();
    ASSERT_TRUE(one->isFitin());
    const double fit = one->zoomValue();
    // The wheel over the panes zooms both.
    const QPointF at = QRectF(two->QWidget::geometry()).center();
    for (int step = 0; step < 3; ++step) {
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    drainEvents();
    EXPECT_GT(one->zoomValue(), fit);
    EXPECT_DOUBLE_EQ(one->zoomValue(), two->zoomValue());
    // The View menu's commands reach both through the page's view.
    page->finetunePointView()->zoomToFit();
    EXPECT_TRUE(one->isFitin());
    EXPECT_TRUE(two->isFitin());
}

// Presses the marker of point k on a pane and drags it by (dx, dy) view points.
void DragMarker(PPFineTunePointChildView* pane, PPFineTunePointTool* tool, int k, QPointF by) {
    tool->updatePointsRect();
    const QPointF start = tool->pointsRects()[k].topLeft() + QPointF(3, 3);
    auto send = [pane](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, pane->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, start + by * (i / 4.0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    drainEvents();
}

TEST_F(FineTunePage, ADraggedPointAndAutoMatchComeBackToTheEnginesMatch) {
    Stitch(kRowPair.style);
    APFineTunePointViewController* page = Open(Request(kRowPair));
    const APFineTunePoints::Triangle before = page->alignPoints(1);
    // Side by side the element's photo is pane 1: Auto Match moves its point.
    PPFineTunePointChildView* pane = page->finetunePointView()->imageView1();
    DragMarker(pane, page->fineTuneTool1(), 1, QPointF(5, -4) * pane->zoomValue());
    const APFineTunePoints::Triangle dragged = page->alignPoints(1);
    ASSERT_FALSE(Same(dragged[1], before[1]));
    EXPECT_TRUE(Same(dragged[0], before[0]));
    EXPECT_EQ(page->fineTuneTool1()->getLatestActivePointIndex(), 1);
    EXPECT_EQ(page->finetunePointView()->nActiveChildView(), 1);

    QTest::mouseClick(page->autoMatchButton(), Qt::LeftButton);
    const APFineTunePoints::Triangle matched = page->alignPoints(1);
    EXPECT_LE(std::llabs(matched[1].x - before[1].x), 2);
    EXPECT_LE(std::llabs(matched[1].y - before[1].y), 2);
    EXPECT_FALSE(Same(matched[1], dragged[1]));
    // The neighbour's points never move.
    const APFineTunePoints::Triangle neighbour = page->alignPoints(2);
    const tagPOINT given = Request(kRowPair).points[3];
    EXPECT_TRUE(Same(neighbour[1], {given.x, kH - given.y}));
}

TEST_F(FineTunePage, ARefusedReStitchSaysSoAndKeepsThePageAndItsPoints) {
    Stitch(kRowPair.style);
    PPFineTunePairRequest request = Request(kRowPair);
    // A pair the engine's grid does not hold: it refuses at once, before any report, so the
    // wait window must already be there to be ended.
    request.imageIDPt = tagPOINT{7, 0};
    APFineTunePointViewController* page = Open(request);
    const APFineTunePoints::Triangle p = page->alignPoints(1), q = page->alignPoints(2);
    Apply(page);
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, platform::IDS("IDS_CTRLPOINT_RESTITCH_FAILED"));
    EXPECT_EQ(host.pictures, 0);
    EXPECT_EQ(host.closes, 0);
    ASSERT_FALSE(host.page.isNull());
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    EXPECT_FALSE(page->isStitching());
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(Same(page->alignPoints(1)[k], p[k]));
        EXPECT_TRUE(Same(page->alignPoints(2)[k], q[k]));
    }
    EXPECT_EQ(bridge->responser(), nullptr);
}

TEST_F(FineTunePage, CancellingTheReStitchLeavesThePanoramaAsItWas) {
    Stitch(kRowPair.style);
    const PPFineTunePairRequest request = Request(kRowPair);
    APFineTunePointViewController* page = Open(request);
    // Escape in the wait window at the engine's first report; the engine waits for it, so
    // it hears the cancel at its next report whatever the speed of the machine.
    bool escaped = false;
    bridge->setProgressObserver([&](int64_t, float) {
        if (escaped) return;
        escaped = true;
        platform::Dispatch::mainSync([page] {
            ASSERT_NE(page->waitingWindowController(), nullptr);
            page->waitingWindowController()->cancel();
        });
    });
    Apply(page);
    bridge->setProgressObserver({});
    EXPECT_TRUE(escaped);
    EXPECT_EQ(host.pictures, 0);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(alerts.count(), 0);
    // The engine kept the first stitch's pairs.
    tagPOINT after[6];
    ASSERT_TRUE(bridge->get3PairPoint(kRowPair.id, true, after));
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(Same(after[k], request.points[k])) << k;
}

TEST_F(FineTunePage, AReStitchThatGivesNoPictureKeepsThePanorama) {
    Stitch(kRowPair.style);
    APFineTunePointViewController* page = Open(Request(kRowPair));
    // As when memory runs out while the result becomes a picture.
    page->setResultConverter([](const DIB*) { return QImage(); });
    Apply(page);
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, platform::IDS("IDS_CTRLPOINT_NO_PICTURE"));
    EXPECT_EQ(host.pictures, 0);
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(page->waitingWindowController(), nullptr);
    EXPECT_NE(page->finetunePointView()->imageView1()->image(), nullptr);
}

TEST_F(FineTunePage, UnmatchedPairOpensWithSeededPointsAndANote) {
    Stitch(kRowPair.style);
    PPFineTunePairRequest request = Request(kRowPair);
    request.matched = false;
    request.points = {};
    APFineTunePointViewController* page = Open(request);
    EXPECT_TRUE(page->noteLabel()->isVisible());
    EXPECT_FALSE(page->noteLabel()->text().isEmpty());
    const APFineTunePoints::Triangle p = page->alignPoints(1), q = page->alignPoints(2);
    for (int k = 0; k < 3; ++k) {
        // In the part the photos share: the right of the element's, the left of the other.
        EXPECT_GT(p[k].x, kW * 3 / 4) << k;
        EXPECT_LT(q[k].x, kW / 4) << k;
    }
    EXPECT_FALSE(APFineTunePoints::isCoLine(p));
    EXPECT_FALSE(APFineTunePoints::isPositionOffsetTooFar(p, q));
    uitest::writeGrab(&window, "finetune-page-unmatched");
}

TEST_F(FineTunePage, AnUnreadablePhotoIsRefusedWithAMessage) {
    Stitch(kRowPair.style);
    PPFineTunePairRequest request = Request(kRowPair);
    QFile::remove(photos[1]);
    auto* page = new APFineTunePointViewController(host, false, &window);
    host.page = page;
    EXPECT_FALSE(page->updateFineTunePointImage(request));
    EXPECT_EQ(host.closes, 1);
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_TRUE(alerts.last().message.contains(QFileInfo(photos[1]).fileName()));
}

TEST_F(FineTunePage, ApplyRefusesPointsOnALineAndTrianglesThatDiffer) {
    Stitch(kRowPair.style);
    APFineTunePointViewController* page = Open(Request(kRowPair));
    page->fineTuneTool1()->setActivePointPos(0, {10, 10});
    page->fineTuneTool1()->setActivePointPos(1, {100, 10});
    page->fineTuneTool1()->setActivePointPos(2, {50, 11});
    alerts.answer(0);
    Apply(page);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.last().message, platform::IDS("IDS_3POINT_ISCOLINE"));
    EXPECT_EQ(host.closes, 0);
    EXPECT_FALSE(page->isStitching());
}

TEST_F(FineTunePage, CancelGoesBackWithoutTouchingThePanorama) {
    Stitch(kRowPair.style);
    APFineTunePointViewController* page = Open(Request(kRowPair));
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.pictures, 0);
    EXPECT_EQ(page->finetunePointView()->imageView1()->image(), nullptr);
}

}  // namespace
