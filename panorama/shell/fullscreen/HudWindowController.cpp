/*
 * Builds the heads-up panels and turns their clicks into calls on the viewer. The base puts a
 * shadow margin round the panel and lines up buttons in the order they are added; the subclasses
 * add their own and connect them. A zoom click first tells the pan tool where the panel lies, then
 * asks the viewer for a step, then sets both buttons from the canvas's real zoom. Zooms from
 * elsewhere reach the same update through a notification or the flat view's signal. The 360 panel
 * keeps its play flag and the turning view's flag in step by toggling both in one place.
 */
#include "HudWindowController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "Dispatch.h"
#include "FullScreenImageViewController.h"
#include "FullScreenMOV.h"
#include "FullScreenWindowController.h"
#include "FullScreenZoom.h"
#include "Geometry.h"
#include "Notifications.h"
#include "PPImageView.h"
#include "PPWindowView.h"
#include "PPZoomTool.h"
#include "Strings.h"

namespace {

constexpr int kButtonSize = 44;
constexpr int kIconSize = 24;

const char* kButtonStyle =
    "QToolButton { background: transparent; border: none; border-radius: 6px; }"
    "QToolButton:hover { background: rgba(255, 255, 255, 30); }"
    "QToolButton:pressed { background: rgba(255, 255, 255, 56); }";

// A white glyph of resources/tarvisso/images (with its double-size twin), faint when off.
QIcon hudIcon(const QString& name) {
    QIcon icon;
    for (const QString& file : {QStringLiteral(":/tarvisso/images/%1.png").arg(name),
                                QStringLiteral(":/tarvisso/images/%1@2x.png").arg(name)}) {
        QImage image(file);
        // A size that cannot be loaded is left out; if neither loads, the button gets an empty
        // icon.
        if (image.isNull()) continue;
        // With a ratio of 2, a 48-pixel image counts as 24 logical pixels, which is kIconSize.
        if (file.contains(QLatin1String("@2x"))) image.setDevicePixelRatio(2.0);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        QImage faint = image.convertToFormat(QImage::Format_ARGB32);
        QPainter p(&faint);
        // DestinationIn keeps the glyph's colours and scales its alpha by 70/255: an opaque pixel
        // drops from 255 to 70, a clear one stays clear. This needs the alpha channel that the
        // conversion to ARGB32 provides.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(faint.rect(), QColor(0, 0, 0, 70));
        p.end();
        icon.addPixmap(QPixmap::fromImage(faint), QIcon::Disabled);
    }
    return icon;
}

}  // namespace

// --- the panel -------------------------------------------------------------------------

HudWindowController::HudWindowController(FullScreenWindowController* viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    // The widget is larger than the visible panel by kShadow on each side; placeInParent and
    // panelRect both reckon with that.
    outer->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    windowView_ = new PPWindowView(this);
    outer->addWidget(windowView_);
    row_ = new QHBoxLayout(windowView_);
    row_->setContentsMargins(10, 6, 10, 6);
    row_->setSpacing(6);
}

// Defined here because the header only forward-declares the viewer, and QPointer needs the full
// type to hand it out. The result is null once the viewer has gone, so callers test it.
FullScreenWindowController* HudWindowController::viewer() const {
    return viewer_;
}

QToolButton* HudWindowController::addButton(const char* name, const QString& imageName,
                                            const char* tipKey) {
    auto* button = new QToolButton(windowView_);
    button->setObjectName(QString::fromLatin1(name));
    // A tool button accepts focus by Tab unless told otherwise; Space would then press it instead
    // of reaching the view.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setIcon(hudIcon(imageName));
    button->setToolTip(platform::IDS(tipKey));
    button->setStyleSheet(QString::fromLatin1(kButtonStyle));
    button->setCursor(Qt::ArrowCursor);
    row_->addWidget(button);
    return button;
}

void HudWindowController::addSeparator() {
    auto* line = new QWidget(windowView_);
    // The line is 44 - 16 = 28 pixels high, shorter than the buttons beside it.
    line->setFixedSize(1, kButtonSize - 16);
    line->setStyleSheet("background: rgba(255, 255, 255, 48);");
    row_->addSpacing(4);
    row_->addWidget(line);
    row_->addSpacing(4);
}

void HudWindowController::placeInParent() {
    adjustSize();
    const QWidget* parent = parentWidget();
    if (!parent) return;
    const QSize size = sizeHint();
    const int x = parent->width() / 2 - size.width() / 2;
    // The shadow strip below the panel does not count towards the gap. In a parent 1080 high, a
    // widget 80 high gets y = 1080 - 32 - 68 = 980; it ends at 1060 and its panel at 1048, which
    // is 32 above the bottom.
    const int y = parent->height() - kBottomGap - (size.height() - kShadow);
    setGeometry(x, y, size.width(), size.height());
    raise();
}

QRect HudWindowController::panelRect() const {
    // The panel's geometry is relative to this widget, so adding pos() moves it into the parent's
    // coordinates. The shadow margin is not included.
    return windowView_->geometry().translated(pos());
}

void HudWindowController::paintEvent(QPaintEvent*) {
    // A soft shadow under the panel, so it stands off a bright panorama.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = windowView_->geometry();
    // Six rounded shapes, spread by 12, 10 and so on down to 2 pixels and shifted 3 down, are
    // painted over each other. Close to the panel all six overlap and darken by about a fifth; at
    // the outer edge one faint layer remains.
    for (int i = kShadow; i > 0; i -= 2) {
        QPainterPath path;
        const QRectF r = panel.adjusted(-i, -i + 3, i, i + 3);
        path.addRoundedRect(r, PPWindowView::kCornerRadius + i, PPWindowView::kCornerRadius + i);
        p.fillPath(path, QColor(0, 0, 0, 9));
    }
}

// --- zoom windows ----------------------------------------------------------------------

ZoomHudWindowController::ZoomHudWindowController(FullScreenWindowController* viewer,
                                                 QWidget* parent)
    : HudWindowController(viewer, parent) {
    zoomOutButton_ = addButton("zoomOutButton", "ico_zoomout", "IDS_EDIT_ZOOMOUTBUTTON_TIP");
    zoomInButton_ = addButton("zoomInButton", "ico_zoomin", "IDS_EDIT_ZOOMINBUTTON_TIP");
    // The flat view has just been zoomed to fit when the viewer makes this panel, so there is room
    // to zoom in and none to zoom out.
    zoomInButton_->setEnabled(true);
    zoomOutButton_->setEnabled(false);
    connect(zoomInButton_, &QToolButton::clicked, this, [this] { zoomInClick(zoomInButton_); });
    connect(zoomOutButton_, &QToolButton::clicked, this, [this] { zoomOutClick(zoomOutButton_); });
    platform::Notifications::center().addObserver(
        this, QString::fromLatin1(platform::kMouseScrollZoomNotification),
        [this](const platform::Notification& notice) {
            FullScreenImageViewController* flat =
                this->viewer() ? this->viewer()->fullScreenImageViewController() : nullptr;
            // Notices about other canvases come through the same centre, so the sender is compared
            // with this viewer's canvas. The flat view is looked up afresh for each notice, as it
            // may have gone since.
            if (flat && notice.object == flat->ppImageView()) updateZoomButtons();
        });
    // Zooms that post no notice (keys, a refit after a resize) reach the buttons too.
    if (FullScreenImageViewController* flat =
            viewer ? viewer->fullScreenImageViewController() : nullptr)
        connect(flat, &FullScreenImageViewController::zoomChanged, this,
                &ZoomHudWindowController::updateZoomButtons);
}

void ZoomHudWindowController::tellZoomTool() {
    FullScreenImageViewController* flat =
        viewer() ? viewer()->fullScreenImageViewController() : nullptr;
    if (!flat || !flat->zoomTool()) return;
    const QWidget* canvas = flat->ppImageView();
    // mapFrom requires the panel's parent to be an ancestor of the canvas. That holds because the
    // viewer gives the panel and the flat view the same parent, the full-screen window.
    const QRect panel(canvas->mapFrom(parentWidget(), panelRect().topLeft()), panelRect().size());
    flat->zoomTool()->setHudWindowRect(platform::flipRect(QRectF(panel), canvas->height()));
}

void ZoomHudWindowController::zoomInClick(QObject*) {
    // Only provisional: updateZoomButtons at the end sets both buttons from the zoom the canvas
    // really has, whether or not a step was made.
    zoomOutButton_->setEnabled(true);
    tellZoomTool();
    FullScreenImageViewController* flat =
        viewer() ? viewer()->fullScreenImageViewController() : nullptr;
    // A kept zoomValue of exactly 2 still asks for a step; only a value above 2 drops the request.
    if (flat && flat->zoomValue() <= FullScreenZoom::kMaximumZoom) viewer()->zoomInAction();
    updateZoomButtons();
}

void ZoomHudWindowController::zoomOutClick(QObject*) {
    zoomInButton_->setEnabled(true);
    tellZoomTool();
    FullScreenImageViewController* flat =
        viewer() ? viewer()->fullScreenImageViewController() : nullptr;
    // Strictly above the fit factor, so at fit no step is asked for.
    if (flat && flat->zoomValue() > flat->zoomMin()) viewer()->zoomOutAction();
    updateZoomButtons();
}

void ZoomHudWindowController::updateZoomButtons() {
    FullScreenImageViewController* flat =
        viewer() ? viewer()->fullScreenImageViewController() : nullptr;
    if (!flat) return;
    // The canvas is asked, not the kept zoomValue. With zoomMin 0.5, a canvas at 0.5 leaves only
    // Zoom In on, 1.0 both, and 2.0 only Zoom Out.
    const FullScreenZoomButtons on =
        FullScreenZoom::buttons(flat->zoomMin(), flat->ppImageView()->zoomValue());
    zoomInButton_->setEnabled(on.zoomIn);
    zoomOutButton_->setEnabled(on.zoomOut);
}

HorHudWindowController::HorHudWindowController(FullScreenWindowController* viewer, QWidget* parent)
    : ZoomHudWindowController(viewer, parent) {
    setObjectName("HorHudWindowController");
    addSeparator();
    paranomaButton_ = addButton("paranomaButton", "ico_360", "IDS_STITCHSTYLE_360");
    connect(paranomaButton_, &QToolButton::clicked, this,
            [this] { paranomaClick(paranomaButton_); });
}

void HorHudWindowController::showEvent(QShowEvent* event) {
    ZoomHudWindowController::showEvent(event);
    // Gives the pan tool the panel's rectangle from the start, without waiting for the first zoom
    // click.
    tellZoomTool();
}

void HorHudWindowController::paranomaClick(QObject*) {
    // The switch releases this very panel; its deferred deletion lets the click handler return
    // first.
    if (viewer()) viewer()->showFullScreenMOV();
}

// Adds no button for the turning view, which showFullScreenMOV refuses for the vertical style.
VerHudWindowController::VerHudWindowController(FullScreenWindowController* viewer, QWidget* parent)
    : ZoomHudWindowController(viewer, parent) {
    setObjectName("VerHudWindowController");
}

// --- the 360 view's window -------------------------------------------------------------

ParanomaHudWindowController::ParanomaHudWindowController(FullScreenWindowController* viewer,
                                                         QWidget* parent)
    : HudWindowController(viewer, parent) {
    setObjectName("ParanomaHudWindowController");
    playPauseButton_ = addButton("playPauseButton", "ico_play", "IDS_FULLSCREEN_PLAY_BUTTON_TIP");
    addSeparator();
    showImageButton_ = addButton("showImageButton", "ico_flat", "IDS_STITCHSTYLE_H");
    connect(playPauseButton_, &QToolButton::clicked, this,
            [this] { playPauseAction(playPauseButton_); });
    connect(showImageButton_, &QToolButton::clicked, this,
            [this] { showImageAction(showImageButton_); });
    // The call is a toggle: the first one takes isPLay_ from false to true and puts up the pause
    // icon.
    platform::Dispatch::after(kAutoStartMs, this, [this] { playPauseAction(); });
}

// The icon and the tip name what the next click will do, so they show pause while playing. This
// panel's flag and the view's flag both start false and are flipped together here; toggling the
// view directly would leave the icon wrong.
void ParanomaHudWindowController::playPauseAction(QObject*) {
    isPLay_ = !isPLay_;
    playPauseButton_->setIcon(hudIcon(isPLay_ ? "ico_pause" : "ico_play"));
    playPauseButton_->setToolTip(platform::IDS(isPLay_ ? "IDS_FULLSCREEN_PAUSE_BUTTON_TIP"
                                                       : "IDS_FULLSCREEN_PLAY_BUTTON_TIP"));
    if (viewer() && viewer()->fullScreenMOV()) viewer()->fullScreenMOV()->playPauseAction();
}

void ParanomaHudWindowController::showImageAction(QObject*) {
    if (viewer()) viewer()->showFullScreenImage();
}
