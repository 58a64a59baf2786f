/*
 * Connects a zoom state machine to the widgets that show and steer it. Slider moves, button
 * clicks, pinches and clip resizes become calls on the machine; it reads sizes and sets the zoom
 * through Target, then reports back through one callback, which syncs the widgets and emits
 * zoomChanged. The widgets sit in guarded pointers that are tested before use, since the page may
 * destroy them first. The rest paints the icons and lays out IIZoomBar, whose slider and buttons
 * setBar() takes over.
 */
#include "IIZoomControls.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <functional>
#include <utility>

#include "IIImageClip.h"
#include "IIImageView.h"
#include "Strings.h"

// The machine's route to the view and the clip. It looks them up in the controls at each call
// instead of keeping its own pointers, so a destroyed widget counts as no picture or size 0, and
// it can be built before m_view and m_clip are set.
class IIZoomControls::Target : public IIZoomTarget {
  public:
    explicit Target(IIZoomControls& controls) : m_controls(controls) {}
    bool hasImage() const override { return m_controls.m_view && m_controls.m_view->hasImage(); }
    double imageWidth() const override {
        return m_controls.m_view ? m_controls.m_view->originalSize().width() : 0.0;
    }
    double imageHeight() const override {
        return m_controls.m_view ? m_controls.m_view->originalSize().height() : 0.0;
    }
    double clipWidth() const override {
        return m_controls.m_clip ? m_controls.m_clip->width() : 0.0;
    }
    double clipHeight() const override {
        return m_controls.m_clip ? m_controls.m_clip->height() : 0.0;
    }
    void setZoom(double zoom) override {
        if (m_controls.m_view) m_controls.m_view->setZoom(zoom);
    }
    void centerImage() override {
        if (m_controls.m_clip) m_controls.m_clip->centerImage();
    }

  private:
    IIZoomControls& m_controls;
};

IIZoomControls::IIZoomControls(IIImageView* view, IIImageClip* clip, QSlider* slider,
                               QObject* parent)
    : QObject(parent),
      m_target(std::make_unique<Target>(*this)),
      m_machine(*m_target),
      m_view(view),
      m_clip(clip),
      m_clipObject(clip) {
    // Widgets are synced before the signal goes out, so a zoomChanged slot finds the slider and
    // buttons already matching the machine.
    m_machine.setOnChanged([this] {
        syncWidgets();
        emit zoomChanged();
    });
    if (m_clip) {
        m_clip->setClipDelegate(this);
        m_clip->installEventFilter(this);
    }
    setSlider(slider);
}

IIZoomControls::~IIZoomControls() {
    if (m_clip) {
        m_clip->removeEventFilter(this);
        // The page may have installed its own delegate since; that one must stay.
        if (m_clip->clipDelegate() == this) m_clip->setClipDelegate(nullptr);
    }
}

void IIZoomControls::setSlider(QSlider* slider) {
    // Without this a replaced slider would still drive the zoom, and setting the same one twice
    // would handle each move twice.
    if (m_slider) disconnect(m_slider, nullptr, this, nullptr);
    m_slider = slider;
    if (!m_slider) return;
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(100);
    connect(m_slider, &QSlider::valueChanged, this, &IIZoomControls::sliderMoved);
    syncWidgets();
}

void IIZoomControls::setButtons(QAbstractButton* zoomIn, QAbstractButton* zoomOut,
                                QAbstractButton* fit, QAbstractButton* actual) {
    // The same release as for the slider: a button given again would otherwise run its command
    // twice per click.
    for (QAbstractButton* old : {m_zoomIn.data(), m_zoomOut.data(), m_fit.data(), m_actual.data()})
        if (old) disconnect(old, nullptr, this, nullptr);
    m_zoomIn = zoomIn;
    m_zoomOut = zoomOut;
    m_fit = fit;
    m_actual = actual;
    if (zoomIn) connect(zoomIn, &QAbstractButton::clicked, this, &IIZoomControls::zoomIn);
    if (zoomOut) connect(zoomOut, &QAbstractButton::clicked, this, &IIZoomControls::zoomOut);
    if (fit) connect(fit, &QAbstractButton::clicked, this, &IIZoomControls::zoomToFit);
    if (actual) connect(actual, &QAbstractButton::clicked, this, &IIZoomControls::zoomToActual);
    syncWidgets();
}

void IIZoomControls::setBar(IIZoomBar* bar) {
    if (!bar) return;
    setSlider(bar->slider());
    setButtons(bar->zoomInButton(), bar->zoomOutButton(), bar->fitButton(), bar->actualButton());
}

void IIZoomControls::showImage(const QImage& image) {
    // The picture goes in first because the machine computes the fit from the view's new size.
    if (m_view) m_view->setImage(image, 0);
    m_machine.updateEditingImageUI();
}

void IIZoomControls::replaceImage(const QImage& image) {
    // Same order as in showImage(), but updateImage() leaves a custom or actual zoom alone unless
    // it now lies below the new fit.
    if (m_view) m_view->setImage(image, 0);
    m_machine.updateImage();
}

void IIZoomControls::zoomIn() {
    m_machine.zoomInbtnClicked();
}

void IIZoomControls::zoomOut() {
    m_machine.zoomOutbtnClicked();
}

void IIZoomControls::zoomToFit() {
    m_machine.zoomToFitAction();
}

void IIZoomControls::zoomToActual() {
    m_machine.zoomToActualAction();
}

// The clip's choice between this call and imageClipMagnify() depends on the imageClipMosaicCalls
// setting, so both must lead to the same zoom.
void IIZoomControls::imageClipMagnifyWithEvent(IIImageClip*, double magnification) {
    m_machine.imageClipMagnify(magnification);
}

void IIZoomControls::imageClipMagnify(IIImageClip*, double magnification) {
    m_machine.imageClipMagnify(magnification);
}

bool IIZoomControls::eventFilter(QObject* watched, QEvent* event) {
    // Compared as plain objects: a clip being destroyed still sends events, and the guarded
    // pointer would cast the half-destroyed object to the clip's type.
    if (event->type() == QEvent::Resize && watched == m_clipObject) m_machine.viewResized();
    // The base class returns false, so the clip still receives the event itself.
    return QObject::eventFilter(watched, event);
}

void IIZoomControls::sliderMoved(int position) {
    // Changes made by syncWidgets() must not come back as user moves, or the rounding of the
    // position would overwrite the machine's exact factor.
    if (m_syncing) return;
    // The current fit is passed along because the slider's left end stands for that exact value,
    // not for a rounded position.
    m_machine.zoomSlideAction(
        IIZoomMachine::sliderValueAtPosition(position, m_machine.sliderMinValue()));
}

void IIZoomControls::syncWidgets() {
    m_syncing = true;
    if (m_slider) {
        // Silences the slider for its other listeners too while range and value change; released
        // at the end of this block.
        const QSignalBlocker blocker(m_slider);
        const float fit = m_machine.sliderMinValue();
        m_slider->setEnabled(m_machine.sliderEnabled());
        // The range is set before the value, as QSlider clamps a value to the range in force.
        m_slider->setRange(IIZoomMachine::sliderMinimumPosition(fit),
                           IIZoomMachine::sliderMaximumPosition());
        m_slider->setValue(IIZoomMachine::sliderPosition(m_machine.sliderValue(), fit));
    }
    const auto enable = [this](QAbstractButton* button, const char* key) {
        // A key without a status reads as false, so a button stays disabled until the machine has
        // written its state.
        if (button) button->setEnabled(m_machine.zoomStatus(key));
    };
    enable(m_zoomIn, IIZoomMachine::kZoomInKey);
    enable(m_zoomOut, IIZoomMachine::kZoomOutKey);
    enable(m_fit, IIZoomMachine::kFitKey);
    enable(m_actual, IIZoomMachine::kActualKey);
    m_syncing = false;
}

namespace {

// A 20 x 20 icon (sharp on double-density screens) drawn by `draw` in light grey, and dimmed
// for its disabled state: the style's own greying is lost on the dark button row.
QIcon paintedIcon(const std::function<void(QPainter&, const QColor&)>& draw) {
    QIcon icon;
    for (const auto& [mode, ink] : {std::pair{QIcon::Normal, QColor(200, 200, 200)},
                                    std::pair{QIcon::Disabled, QColor(95, 95, 95)}}) {
        const qreal ratio = 2.0;
        // 40 x 40 real pixels; once the ratio is set, painting uses 20 x 20 coordinates.
        QPixmap pixmap(QSize(20, 20) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, ink);
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

// A landscape picture (frame, sun, hills) `side` pixels wide.
QIcon pictureIcon(int side) {
    return paintedIcon([side](QPainter& painter, const QColor& ink) {
        // The frame is centred in the 20 x 20 icon: side 10 gives 10 x 7.8 at (5, 6.1), side 17
        // gives 17 x 13.26 at (1.5, 3.37). Hills and sun are placed mostly by fractions of it, so
        // both sizes show the same scene.
        const qreal w = side;
        const qreal h = side * 0.78;
        const QRectF frame((20 - w) / 2.0, (20 - h) / 2.0, w, h);
        painter.setPen(QPen(ink, side > 12 ? 1.4 : 1.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 1.5, 1.5);
        QPainterPath hills;
        hills.moveTo(frame.left() + 1, frame.bottom() - 1);
        hills.lineTo(frame.left() + w * 0.38, frame.top() + h * 0.42);
        hills.lineTo(frame.left() + w * 0.58, frame.top() + h * 0.68);
        hills.lineTo(frame.left() + w * 0.74, frame.top() + h * 0.52);
        hills.lineTo(frame.right() - 1, frame.bottom() - 1);
        hills.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(hills);
        painter.drawEllipse(QPointF(frame.left() + w * 0.72, frame.top() + h * 0.28), w * 0.09,
                            w * 0.09);
    });
}

// Four corner brackets round a small square: the picture brought to the window's size.
QIcon fitIcon() {
    return paintedIcon([](QPainter& painter, const QColor& ink) {
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        const qreal a = 3.5, b = 16.5, l = 4.5;
        painter.drawPolyline(QPolygonF({{a, a + l}, {a, a}, {a + l, a}}));
        painter.drawPolyline(QPolygonF({{b - l, a}, {b, a}, {b, a + l}}));
        painter.drawPolyline(QPolygonF({{b, b - l}, {b, b}, {b - l, b}}));
        painter.drawPolyline(QPolygonF({{a + l, b}, {a, b}, {a, b - l}}));
        painter.drawRect(QRectF(7.5, 7.5, 5, 5));
    });
}

QToolButton* barButton(QWidget* parent, const QIcon& icon, const char* tipKey) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(platform::IDS(tipKey));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

IIZoomBar::IIZoomBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_zoomOut = barButton(this, pictureIcon(10), "IDS_MENU_ZOOMOUT");
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setMinimumWidth(160);
    m_slider->setEnabled(false);
    m_slider->setToolTip(platform::IDS("IDS_MENU_Zoom"));
    m_zoomIn = barButton(this, pictureIcon(17), "IDS_MENU_ZOOMIN");
    m_fit = barButton(this, fitIcon(), "IDS_MENU_FITIN");
    m_actual = barButton(this, QIcon(), "IDS_MENU_ACTUALSIZE");
    m_actual->setText(QStringLiteral("1:1"));
    m_actual->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Nothing can be zoomed yet; after setBar() the machine's state decides what is enabled.
    for (QToolButton* button : {m_zoomOut, m_zoomIn, m_fit, m_actual}) button->setEnabled(false);
    // Light marks on the pages' dark button row; disabled ones fade into it.
    QPalette marks = palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText}) {
        marks.setColor(QPalette::Active, role, QColor(220, 220, 220));
        marks.setColor(QPalette::Inactive, role, QColor(220, 220, 220));
        marks.setColor(QPalette::Disabled, role, QColor(100, 100, 100));
    }
    // The child widgets inherit these roles from the bar, so the buttons need no palette of their
    // own.
    setPalette(marks);
    layout->addWidget(m_zoomOut);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_zoomIn);
    layout->addSpacing(6);
    layout->addWidget(m_fit);
    layout->addWidget(m_actual);
}
