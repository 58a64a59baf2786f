/*
 * Lets the user place three control points in each of two neighbouring photos and re-stitches the
 * panorama from them. The free functions translate between the engine's order, with y from the
 * bottom, and the panes' order, with y from the top, and hold the checks made before a re-stitch.
 * Applying starts the engine on a worker thread while a wait window keeps the main thread in its
 * modal loop. Progress and result come back through the main thread's queue, so the worker touches
 * no widget. The worker must be joined before the page goes or starts another run.
 */
#include "APFineTunePointViewController.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "APPageBar.h"
#include "APPhotoSource.h"
#include "APPhotoSourceCanvas.h"
#include "APPhotoStitchingEngine.h"
#include "Alerts.h"
#include "Dispatch.h"
#include "MLColoredButton.h"
#include "PPFineTunePointTool.h"
#include "PPFineTunePointView.h"
#include "Strings.h"

namespace APFineTunePoints {

namespace {

double side(tagPOINT a, tagPOINT b) {
    const double dx = static_cast<double>(a.x - b.x), dy = static_cast<double>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The order is 0-1, 1-2, 0-2. isPositionOffsetTooFar compares the sides by index, so both
// triangles need their points in the same order.
std::array<double, 3> sides(const Triangle& p) {
    return {side(p[0], p[1]), side(p[1], p[2]), side(p[0], p[2])};
}

// A point of the unit square of a photo, in whole pixels.
tagPOINT at(QSizeF size, double fx, double fy) {
    return {whole(size.width() * fx), whole(size.height() * fy)};
}

}  // namespace

bool isCoLine(const Triangle& p) {
    const std::array<double, 3> d = sides(p);
    const double longest = std::max({d[0], d[1], d[2]});
    return std::fabs(d[0] + d[1] + d[2] - 2.0 * longest) <= 1.0;
}

bool isPositionOffsetTooFar(const Triangle& p, const Triangle& q) {
    const std::array<double, 3> a = sides(p), b = sides(q);
    for (int k = 0; k < 3; ++k) {
        const int64_t ia = static_cast<int64_t>(a[k]), ib = static_cast<int64_t>(b[k]);
        if (std::llabs(ia - ib) > 200) return true;
    }
    return false;
}

// Applying it twice gives the point back. Row 0 becomes height itself, one past the last row,
// which is why points bound for the engine go through clampInto afterwards.
tagPOINT flipY(tagPOINT p, int64_t height) {
    return {p.x, height - p.y};
}

// Keeps the point at least lo pixels inside each edge: a width of 4000 with lo 4 allows x from 4
// to 3995. The lower bound is applied last, so in a photo too small for both bounds the result is
// lo.
tagPOINT clampInto(tagPOINT p, int64_t width, int64_t height, int64_t lo) {
    p.x = std::max(std::min(p.x, width - 1 - lo), lo);
    p.y = std::max(std::min(p.y, height - 1 - lo), lo);
    return p;
}

// Cuts towards zero. NaN and infinity become 0, because converting them to an integer is
// undefined.
int64_t whole(double v) {
    return std::isfinite(v) ? static_cast<int64_t>(v) : 0;
}

// Sorts the interleaved pairs by pane: in a horizontal pair the element's photo is pane 1, in a
// vertical pair it is pane 2. The coordinates stay as they are, with y still counted from the
// bottom.
PanePoints panePoints(const std::array<tagPOINT, 6>& engine, bool horizontal) {
    PanePoints out;
    for (int k = 0; k < 3; ++k) {
        const tagPOINT element = engine[2 * k], neighbour = engine[2 * k + 1];
        out.pane1[k] = horizontal ? element : neighbour;
        out.pane2[k] = horizontal ? neighbour : element;
    }
    return out;
}

std::array<tagPOINT, 6> seedPoints(bool horizontal, QSizeF first, QSizeF second) {
    // Side by side pane 1's right edge meets pane 2's left edge; above each other pane 1's
    // bottom edge meets pane 2's top edge. The triangle lies a fifth of the photo in from the
    // shared edge and is the same in both photos, so the checks pass as it stands.
    Triangle p, q;
    // Two photos of 1000 by 600 side by side get points at about (800,150), (880,300), (800,450)
    // in the first and (120,150), (200,300), (120,450) in the second: the same triangle, shifted
    // sideways by 0.68 of the width.
    const double along[3] = {0.25, 0.5, 0.75}, across[3] = {0.20, 0.12, 0.20};
    for (int k = 0; k < 3; ++k) {
        if (horizontal) {
            p[k] = at(first, 1.0 - across[k], along[k]);
            q[k] = at(second, 0.32 - across[k], along[k]);
        } else {
            p[k] = at(first, along[k], 1.0 - across[k]);
            q[k] = at(second, along[k], 0.32 - across[k]);
        }
    }
    // The seeds are turned into the engine's own layout, interleaved and with y from the bottom,
    // so the page can treat them just like matched points.
    std::array<tagPOINT, 6> engine{};
    for (int k = 0; k < 3; ++k) {
        const tagPOINT a = flipY(p[k], whole(first.height()));
        const tagPOINT b = flipY(q[k], whole(second.height()));
        engine[2 * k] = horizontal ? a : b;
        engine[2 * k + 1] = horizontal ? b : a;
    }
    return engine;
}

// Does the reverse of panePoints and turns y as well. Each point takes four values: element x,
// element y, neighbour x, neighbour y. In a horizontal pair of photos 4000 by 3000, a first marker
// at (4000, 0) in pane 1 flips to (4000, 3000) and is sent as (3999, 2999).
std::array<int64_t, 12> restitchValues(const Triangle& p, const Triangle& q, QSizeF first,
                                       QSizeF second, bool horizontal) {
    const int64_t wl = whole(first.width()), hl = whole(first.height());
    const int64_t wr = whole(second.width()), hr = whole(second.height());
    std::array<int64_t, 12> values{};
    for (int k = 0; k < 3; ++k) {
        // A marker may sit on the photo's far edge; the engine takes pixels inside it.
        const tagPOINT a = clampInto(flipY(p[k], hl), wl, hl);
        const tagPOINT b = clampInto(flipY(q[k], hr), wr, hr);
        const tagPOINT element = horizontal ? a : b, neighbour = horizontal ? b : a;
        values[4 * k] = element.x;
        values[4 * k + 1] = element.y;
        values[4 * k + 2] = neighbour.x;
        values[4 * k + 3] = neighbour.y;
    }
    return values;
}

// Keeps the true source beside the clamped one that is sent, because autoMatchAnswer needs the
// difference between them to correct the answer.
AutoMatchQuery autoMatchQuery(tagPOINT sourceImage, QSizeF sourceSize, tagPOINT destinationImage,
                              QSizeF destinationSize) {
    const int64_t ws = whole(sourceSize.width()), hs = whole(sourceSize.height());
    const int64_t wd = whole(destinationSize.width()), hd = whole(destinationSize.height());
    AutoMatchQuery query;
    query.source = flipY(sourceImage, hs);
    // The engine's search window around the source needs a few pixels of photo.
    query.sentSource = clampInto(query.source, ws, hs, 4);
    query.destination = clampInto(flipY(destinationImage, hd), wd, hd);
    return query;
}

// Returns the new place with y from the top, or nothing when the marker should stay. With a source
// at x 2 sent as 4, a refined x of 104 becomes 102, so the pair keeps its distance.
std::optional<tagPOINT> autoMatchAnswer(const AutoMatchQuery& query, bool ok, tagPOINT refined,
                                        QSizeF destinationSize) {
    // An answer equal to the destination that was sent means no move. The caller fills refined
    // with that destination beforehand, so an engine that writes nothing ends here too.
    if (refined.x == query.destination.x && refined.y == query.destination.y) return {};
    // The engine matched the clamped source: move the answer back by as much.
    tagPOINT d{refined.x + query.source.x - query.sentSource.x,
               refined.y + query.source.y - query.sentSource.y};
    const int64_t wd = whole(destinationSize.width()), hd = whole(destinationSize.height());
    // The range is tested while y still counts from the bottom; after the flip a valid row lies
    // between 1 and hd.
    if (!ok || d.x < 0 || d.x >= wd || d.y < 0 || d.y >= hd) return {};
    return flipY(d, hd);
}

}  // namespace APFineTunePoints

// ---- the page ----

namespace {

using APPageBar::pageGrey;

constexpr int kPaneBorder = 20;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

APFineTunePointViewController::APFineTunePointViewController(APFineTunePointHost& host,
                                                             bool vertical, QWidget* parent)
    : IIGradientView(parent), host_(host), vertical_(vertical) {
    setObjectName(vertical ? kVerticalLayoutName : kLayoutName);
    loadView();
}

APFineTunePointViewController::~APFineTunePointViewController() {
    // A window that goes while the re-stitch runs: stop the engine before the page goes.
    isCancelStitching_ = true;
    // The worker uses this object, and destroying a std::thread that is still joinable ends the
    // program, so the destructor waits here. The flag set above reaches the engine with its next
    // progress report.
    joinWorker();
    closeWaitingWindow();
    // The page's tool members end before the base class deletes the child panes, so the panes let
    // go of their tools while both still exist.
    for (PPFineTunePointChildView* pane :
         {finetunePointView_->imageView1(), finetunePointView_->imageView2()})
        if (pane) pane->setTool(nullptr);
}

void APFineTunePointViewController::loadView() {
    setGradientColor(pageGrey(), pageGrey());

    finetunePointView_ = new PPFineTunePointView(vertical_, this);
    finetunePointView_->setObjectName("finetunePointView");
    PPFineTunePointChildView* panes[2] = {finetunePointView_->imageView1(),
                                          finetunePointView_->imageView2()};
    std::shared_ptr<PPFineTunePointTool>* tools[2] = {&fineTuneTool1_, &fineTuneTool2_};
    for (int i = 0; i < 2; ++i) {
        // The photo's name in the pane's corner, so the user knows which is which.
        nameLabels_[i] = new QLabel(panes[i]);
        nameLabels_[i]->setObjectName(i == 0 ? "nameLabel1" : "nameLabel2");
        // Without this the label would take the clicks meant for a control point beneath it.
        nameLabels_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        nameLabels_[i]->setStyleSheet(
            "QLabel { color: #e8e8e8; background: rgba(20, 20, 20, 170); border-radius: 4px;"
            " padding: 3px 8px; font-size: 12px; }");
        nameLabels_[i]->move(8, 8);
        nameLabels_[i]->hide();
        panes[i]->installEventFilter(this);
        // The panes stay hidden until updateFineTunePointImage has read both photos.
        panes[i]->hide();
        panes[i]->setBackgroundColor(pageGrey());
        *tools[i] = std::make_shared<PPFineTunePointTool>(panes[i]);
        panes[i]->setTool(*tools[i]);
        (*tools[i])->loadBox();
    }

    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName("noteLabel");
    noteLabel_->setWordWrap(true);
    noteLabel_->setAlignment(Qt::AlignCenter);
    noteLabel_->setStyleSheet(
        "QLabel { color: #f3dca6; background: #4a3f22; border: 1px solid #6b5a2c;"
        " border-radius: 6px; padding: 7px 14px; font-size: 13px; }");
    noteLabel_->hide();

    bottomBarView_ = APPageBar::createBar(this, "bottomBarView");

    autoMatchButton_ = new MLColoredButton(bottomBarView_);
    autoMatchButton_->setObjectName("autoMatchButton");
    autoMatchButton_->setCursor(Qt::PointingHandCursor);
    // As tall as the bar's other buttons, its title in the middle.
    autoMatchButton_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    autoMatchButton_->setFixedHeight(34);
    autoMatchButton_->setMinimumWidth(124);
    QFont matchFont = autoMatchButton_->font();
    matchFont.setPixelSize(13);
    matchFont.setWeight(QFont::DemiBold);
    autoMatchButton_->setFont(matchFont);
    cancelButton_ = APPageBar::createButton(bottomBarView_, "cancelButton",
                                            APPageBar::secondaryButtonStyle(18));
    applyButton_ =
        APPageBar::createButton(bottomBarView_, "applyButton", APPageBar::primaryButtonStyle(26));
    applyButton_->setMinimumWidth(112);
    hintLabel_ = APPageBar::createHint(bottomBarView_);

    APPageBar::layOut(bottomBarView_, autoMatchButton_, hintLabel_, {cancelButton_, applyButton_});

    auto* area = new QVBoxLayout;
    area->setContentsMargins(kPaneBorder, kPaneBorder, kPaneBorder, kPaneBorder);
    area->setSpacing(12);
    area->addWidget(noteLabel_);
    area->addWidget(finetunePointView_, 1);
    APPageBar::stack(this, area, bottomBarView_);

    localizeEdit();

    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { cancelbtnClicked(cancelButton_); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { donebtnClicked(applyButton_); });
    connect(autoMatchButton_, &QPushButton::clicked, this,
            [this] { autoMatchbtnClicked(autoMatchButton_); });
    // Return applies, Escape cancels, while the page shows and no re-stitch covers it.
    auto shortcut = [this](QKeySequence keys, QPushButton* button) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, button, [this, button] {
            if (isVisible() && button->isEnabled() && !waitingWindowController_)
                button->animateClick();
        });
    };
    shortcut(QKeySequence(Qt::Key_Return), applyButton_);
    shortcut(QKeySequence(Qt::Key_Enter), applyButton_);
    shortcut(QKeySequence(Qt::Key_Escape), cancelButton_);
}

bool APFineTunePointViewController::eventFilter(QObject* watched, QEvent* event) {
    // The photo's name keeps to the photo's top-left corner as the pane zooms and scrolls.
    if (event->type() == QEvent::Paint || event->type() == QEvent::Resize) {
        for (int i = 0; i < 2; ++i) {
            auto* pane =
                i == 0 ? finetunePointView_->imageView1() : finetunePointView_->imageView2();
            if (watched != pane || !nameLabels_[i]) continue;
            const QRectF shown = pane->imageRect();
            // The lower bound of 0 keeps the name in view when the photo is zoomed past the pane:
            // a left edge at -300 puts the label at 8, one at 40 puts it at 48.
            const QPoint corner(std::max(0, static_cast<int>(shown.left())),
                                std::max(0, static_cast<int>(shown.top())));
            const QPoint at = corner + QPoint(8, 8);
            // Moving the label makes the pane repaint, which leads back here; the test ends that
            // round once the label is in place.
            if (nameLabels_[i]->pos() != at) nameLabels_[i]->move(at);
        }
    }
    return IIGradientView::eventFilter(watched, event);
}

void APFineTunePointViewController::localizeEdit() {
    cancelButton_->setText(platform::IDS("IDS_CANCEL"));
    applyButton_->setText(platform::IDS("IDS_APPLY"));
    autoMatchButton_->setText(platform::IDS("IDS_AUTO_MATCH"));
    autoMatchButton_->setTextColor(Qt::white);
    autoMatchButton_->setDisableTextColor(QColor(Qt::lightGray));
    autoMatchButton_->setBackgroundColor(QColor::fromRgbF(0.23f, 0.6f, 0.99f, 0.7f));
    autoMatchButton_->setIsDrawBorder(false);
    autoMatchButton_->setToolTip(platform::IDS("IDS_AUTO_MATCH_TIP"));
    hintLabel_->setText(platform::IDS("IDS_CTRLPOINT_HINT"));
    noteLabel_->setText(platform::IDS("IDS_CTRLPOINT_NOT_MATCHED"));
}

// Loads both photos, then places the points. False means that a photo could not be read and the
// host has already been asked to close the page, so the caller must not go on using it.
bool APFineTunePointViewController::updateFineTunePointImage(const PPFineTunePairRequest& request) {
    setHoriz(!request.vertical);
    leftImageName_ = request.firstPath;
    rightImageName_ = request.secondPath;
    imageIDPt_ = request.imageIDPt;

    const QString* paths[2] = {&leftImageName_, &rightImageName_};
    PPFineTunePointChildView* panes[2] = {finetunePointView_->imageView1(),
                                          finetunePointView_->imageView2()};
    QSizeF* sizes[2] = {&leftImageSize_, &rightImageSize_};
    for (int i = 0; i < 2; ++i) {
        APPhotoSource source;
        // A photo that is skipped leaves its size as it was. The loop below goes by the sizes
        // alone: a width or height that is not above 0 in whole pixels means unreadable.
        if (!source.initWithPhoto(*paths[i])) continue;
        std::shared_ptr<PPMultiImage> image = openAsMultiImage(source);
        if (!image) continue;
        panes[i]->setImage(image);
        panes[i]->zoomToFit();
        *sizes[i] = source.imageSize(source.orientation());
    }

    // A photo that cannot be read gives the points nothing to stand on: back to the manual
    // page, and say which photo it was.
    for (int i = 0; i < 2; ++i) {
        if (APFineTunePoints::whole(sizes[i]->width()) > 0 &&
            APFineTunePoints::whole(sizes[i]->height()) > 0)
            continue;
        const QString text =
            APStitchMessage{QStringLiteral("IDS_CTRLPOINT_PHOTO_UNREADABLE"), {fileName(*paths[i])}}
                .text(platform::IDS("IDS_CTRLPOINT_PHOTO_UNREADABLE"));
        freeImages();
        // The window is fetched before the page closes and the message comes after, so nothing of
        // the page is needed once it has been given up.
        QWidget* window = host_.hostWindow();
        host_.closeFineTunePointView();
        platform::Alerts::message(window, text);
        return false;
    }

    for (int i = 0; i < 2; ++i) {
        panes[i]->show();
        nameLabels_[i]->setText(fileName(*paths[i]));
        nameLabels_[i]->adjustSize();
        nameLabels_[i]->show();
        nameLabels_[i]->raise();
    }
    const std::array<tagPOINT, 6> points =
        request.matched ? request.points
                        : APFineTunePoints::seedPoints(bHorz_, leftImageSize_, rightImageSize_);
    const APFineTunePoints::PanePoints shared = APFineTunePoints::panePoints(points, bHorz_);
    // The points go in as the engine counts them, with y from the bottom and the photo's size
    // beside them. What alignPoints reads back counts y from the top, and restitchValues flips it
    // again for the engine.
    fineTuneTool1_->setAlignPoints(shared.pane1.data(), leftImageSize_);
    fineTuneTool2_->setAlignPoints(shared.pane2.data(), rightImageSize_);
    noteLabel_->setVisible(!request.matched);
    hintLabel_->setVisible(request.matched);
    for (PPFineTunePointChildView* pane : panes) pane->invalidate();
    return true;
}

APFineTunePoints::Triangle APFineTunePointViewController::alignPoints(int pane) const {
    const PPFineTunePointTool* tool = pane == 1 ? fineTuneTool1_.get() : fineTuneTool2_.get();
    APFineTunePoints::Triangle points{};
    for (int k = 0; k < 3; ++k) points[k] = tool->getAlignPoints(k);
    return points;
}

// The active pane only decides which of the three points is meant. The direction is fixed: the
// neighbour's point is the source and the element's point is the one that moves, whichever pane
// the user last touched.
void APFineTunePointViewController::autoMatchbtnClicked(QObject*) {
    if (isStitching()) return;
    PPFineTunePointTool* active =
        finetunePointView_->nActiveChildView() == 1 ? fineTuneTool1_.get() : fineTuneTool2_.get();
    const int i = active->getLatestActivePointIndex();
    // Outside 0 to 2 no point has been picked, so there is nothing to match.
    if (i < 0 || i > 2) return;
    // The source lies in the neighbour's photo, the destination in the element's.
    PPFineTunePointTool* source = bHorz_ ? fineTuneTool2_.get() : fineTuneTool1_.get();
    PPFineTunePointTool* destination = bHorz_ ? fineTuneTool1_.get() : fineTuneTool2_.get();
    const QSizeF sourceSize = bHorz_ ? rightImageSize_ : leftImageSize_;
    const QSizeF destinationSize = bHorz_ ? leftImageSize_ : rightImageSize_;
    const APFineTunePoints::AutoMatchQuery query = APFineTunePoints::autoMatchQuery(
        source->getAlignPoints(i), sourceSize, destination->getAlignPoints(i), destinationSize);
    APPhotoStitchingEngine* bridge = host_.stitchEngine();
    // The height test also guards the division below. A first pane 600 high showing a photo 3000
    // high gives a view scale of 0.2.
    if (!bridge || leftImageSize_.height() <= 0) return;
    const double viewScale = finetunePointView_->imageView1()->height() / leftImageSize_.height();
    // It goes in holding the current destination, since autoMatchAnswer reads an unchanged value
    // as no move.
    tagPOINT refined = query.destination;
    const bool ok = bridge->AutoMatch(imageIDPt_, bHorz_, viewScale, &query.sentSource, &refined);
    if (const std::optional<tagPOINT> moved =
            APFineTunePoints::autoMatchAnswer(query, ok, refined, destinationSize))
        destination->setActivePointPos(i, *moved);
}

void APFineTunePointViewController::alert(const QString& text) {
    platform::Alerts::messageAndWait(host_.hostWindow(), text);
}

// Checks the points, then runs the re-stitch on the worker. The call stays in startAnimation until
// the wait window is ended, while stitchDone runs from inside that modal loop. Each failed check
// returns before anything has been started, so the points stay as the user left them.
void APFineTunePointViewController::donebtnClicked(QObject*) {
    if (isStitching() || waitingWindowController_) return;
    const APFineTunePoints::Triangle p = alignPoints(1), q = alignPoints(2);
    if (APFineTunePoints::isCoLine(p) || APFineTunePoints::isCoLine(q)) {
        alert(platform::IDS("IDS_3POINT_ISCOLINE"));
        return;
    }
    if (APFineTunePoints::isPositionOffsetTooFar(p, q)) {
        alert(platform::IDS("IDS_CTRLPOINT_MOVEERROR"));
        return;
    }
    APPhotoStitchingEngine* bridge = host_.stitchEngine();
    if (!bridge) {
        alert(platform::IDS("IDS_CTRLPOINT_RESTITCH_FAILED"));
        return;
    }
    const std::array<int64_t, 12> values =
        APFineTunePoints::restitchValues(p, q, leftImageSize_, rightImageSize_, bHorz_);

    // The wait window exists before the worker starts, so a re-stitch that ends at once still
    // finds it to end.
    isCancelStitching_ = false;
    // The wait window gets no parent here; closeWaitingWindow is what deletes it.
    auto* waiting = new QDWaitingWindowController();
    waitingWindowController_ = waiting;
    waiting->setWaitingDesc(QStringLiteral("0%"));
    waiting->setCancelAction(this, &APFineTunePointViewController::cancelStitching);

    // Kept so that joinWorker detaches the page from this same engine, even if the host should
    // answer with another one later.
    stitchingBridge_ = bridge;
    bridge->setResponser(this);
    bridge->prepareStitch();
    // Copies for the worker, so the thread does not read these page members while the main thread
    // may change them.
    const tagPOINT pair = imageIDPt_;
    const bool horizontal = bHorz_;
    // A QPointer turns null when the page is deleted, so the posted call is tied to a page that
    // still exists.
    QPointer<APFineTunePointViewController> self(this);
    worker_ = std::thread([this, self, bridge, values, pair, horizontal] {
        int64_t code = kStitchOk;
        DIB* result = bridge->fineTune(values.data(), pair, horizontal, &code);
        // Read after fineTune returns, so it can be true beside a finished result when the cancel
        // came late. stitchDone therefore looks at the result first.
        const bool cancelled = isCancelStitching_;
        platform::Dispatch::mainAsync(
            self, [this, result, cancelled, code] { stitchDone(result, cancelled, code); });
    });
    // Returns once the re-stitch has ended the wait window; the page may be on its way out
    // by then (deleted later), so nothing of it is touched here.
    waiting->startAnimation(host_.hostWindow());
}

// May be called again, or with no run at all: stitchDone calls it, and so does the destructor. The
// responser is taken away only after the thread has ended, so the engine does not lose it in the
// middle of a run.
void APFineTunePointViewController::joinWorker() {
    if (worker_.joinable()) worker_.join();
    if (stitchingBridge_) stitchingBridge_->setResponser(nullptr);
    stitchingBridge_ = nullptr;
}

// Runs on the main thread and has four ends. A cancel without a result closes the page, a refusal
// or a result that gives no picture keeps it open with a message, and a picture is handed to the
// host before the page closes.
void APFineTunePointViewController::stitchDone(DIB* result, bool cancelled, int64_t code) {
    // Posting this call was the worker's last step, so the join waits hardly at all. It must come
    // first, because a new thread cannot be assigned to worker_ while the old one is joinable.
    joinWorker();
    // The wait window's modal loop ends first; whatever closes here goes later.
    closeWaitingWindow();
    if (!result) {
        emit restitchFinished(false);
        if (cancelled) {
            // Cancelled: the engine put everything back, the panorama stays as it was.
            freeImages();
            host_.closeFineTunePointView();
            return;
        }
        // Refused: the points stay for another try. The engine names a lack of memory or
        // disk; its refusal of the points themselves (-4) gets the page's own advice.
        const APStitchMessage reason = code == kStitchInternal
                                           ? APStitchMessage{}
                                           : APPhotoStitchingEngine::messageForCode(code);
        // The page's own text also serves when the engine has no message for the code, not only
        // when it refuses the points.
        platform::Alerts::message(host_.hostWindow(),
                                  reason.empty() ? platform::IDS("IDS_CTRLPOINT_RESTITCH_FAILED")
                                                 : reason.text(platform::Strings::get(reason.key)));
        return;
    }
    // A result counts even when the cancel came too late: the engine's seams are already its.
    QImage image = resultConverter_ ? resultConverter_(result)
                                    : APPhotoStitchingEngine::convertDib2ImageRep(result);
    if (image.isNull()) {
        // No picture came of it: the stored panorama stays rather than going blank.
        emit restitchFinished(false);
        platform::Alerts::message(host_.hostWindow(), platform::IDS("IDS_CTRLPOINT_NO_PICTURE"));
        return;
    }
    bitmapRepAfterFineTunePt_ = image;
    // The host gets the picture before the page lets go of anything, and listeners hear of the
    // success before the close, while the page is still whole.
    host_.setPicture(bitmapRepAfterFineTunePt_);
    freeImages();
    emit restitchFinished(true);
    host_.closeFineTunePointView();
}

// Called by the engine during the run, on the worker's thread, so it only reads the flag and posts
// the text. A cancel takes effect at the next report. Progress is already in percent and is cut,
// not rounded: 41.9 shows as 41%.
void APFineTunePointViewController::stitchingProgressResponse(float progress, bool* isCancel) {
    if (isCancel) *isCancel = isCancelStitching_;
    const QString text = QString::asprintf("%d%%", static_cast<int>(progress));
    QPointer<APFineTunePointViewController> self(this);
    platform::Dispatch::mainAsync(self, [this, text] { showProgress(text); });
}

void APFineTunePointViewController::showProgress(const QString& text) {
    // The pointer is null outside a re-stitch, so a report without a wait window reaches the
    // observer alone.
    if (waitingWindowController_) waitingWindowController_->setWaitingDesc(text);
    if (progressObserver_) progressObserver_(text);
}

void APFineTunePointViewController::closeWaitingWindow() {
    QDWaitingWindowController* waiting = waitingWindowController_;
    // Cleared before the window is ended, so a call that comes back in here finds nothing left to
    // close, and the page's other methods see the wait as over.
    waitingWindowController_ = nullptr;
    if (!waiting) return;
    // Cuts the way back to the page, so a late press of the window's cancel button cannot reach
    // it.
    waiting->setCancelAction(nullptr, {});
    waiting->endAnimation();
    waiting->close();
    // Deleted later because donebtnClicked may still be inside this object's startAnimation
    // further up the stack.
    waiting->deleteLater();
}

// Leaves the page without handing the host a picture, so moved points are dropped. During a
// re-stitch it does nothing; the wait window's cancel goes to cancelStitching instead.
void APFineTunePointViewController::cancelbtnClicked(QObject*) {
    if (isStitching()) return;
    freeImages();
    host_.closeFineTunePointView();
}

// Releases the panes' photos only; the stored sizes and the tools' points stay. Each caller closes
// the page afterwards.
void APFineTunePointViewController::freeImages() {
    for (PPFineTunePointChildView* pane :
         {finetunePointView_->imageView1(), finetunePointView_->imageView2()})
        if (pane) pane->setImage(nullptr);
}
