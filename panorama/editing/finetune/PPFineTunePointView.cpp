/*
 * Lays out two photo panes and keeps them at one zoom. Wheel movement collected here becomes zoom
 * or fit calls to both panes, with pane 1's values as the reference, while a zoom announced by one
 * pane through the notification center is copied to the other. The observer's callback captures
 * this, so the registration made in the constructor has to be undone in the destructor.
 */
#include "PPFineTunePointView.h"

#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>

#include "Notifications.h"
#include "PPFineTunePointLogic.h"

namespace {

const QColor kBackground = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
const QColor kDivider = QColor::fromRgbF(0.09f, 0.09f, 0.09f, 1.0f);

}  // namespace

PPFineTunePointView::PPFineTunePointView(bool vertical, QWidget* parent)
    : QWidget(parent), vertical_(vertical) {
    imageView1_ = new PPFineTunePointChildView(this);
    imageView1_->setObjectName(QStringLiteral("childleft"));
    imageView2_ = new PPFineTunePointChildView(this);
    imageView2_->setObjectName(QStringLiteral("childright"));
    for (PPFineTunePointChildView* p : {imageView1_.data(), imageView2_.data()}) {
        p->setBackgroundColor(kBackground);
        p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    layout_ = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kPaneGap);
    // Equal stretch factors let both panes grow and shrink alike when the widget is resized.
    layout_->addWidget(imageView1_, 1);
    layout_->addWidget(imageView2_, 1);
    // Promises Qt that paintEvent covers the whole widget, so Qt does not erase it first; the full
    // background fill there must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    platform::Notifications::center().addObserver(
        this, QString::fromLatin1(platform::kMouseScrollZoomNotification),
        [this](const platform::Notification& n) { mouseScrollZoom(n.object.data()); });
}

PPFineTunePointView::~PPFineTunePointView() {
    platform::Notifications::center().removeObserver(this);
}

void PPFineTunePointView::setVertical(bool vertical) {
    vertical_ = vertical;
    layout_->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

PPFineTunePointChildView* PPFineTunePointView::pane(int number) const {
    return number == 1 ? imageView1_.data() : number == 2 ? imageView2_.data() : nullptr;
}

void PPFineTunePointView::zoom(double z) {
    if (imageView1_) imageView1_->zoom(z);
    if (imageView2_) imageView2_->zoom(z);
}

void PPFineTunePointView::zoomToFit() {
    if (imageView1_) imageView1_->zoomToFit();
    if (imageView2_) imageView2_->zoomToFit();
}

void PPFineTunePointView::zoomToActual() {
    if (imageView1_) imageView1_->zoomToActual();
    if (imageView2_) imageView2_->zoomToActual();
}

double PPFineTunePointView::zoomValue() const {
    return imageView1_ ? imageView1_->zoomValue() : 0.0;
}

float PPFineTunePointView::slideMin() const {
    return imageView1_ ? imageView1_->getSlideMinValue() : 0.0f;
}

void PPFineTunePointView::mouseScrollZoom(QObject* object) {
    // Tested first because the pointer of a destroyed pane is null as well and would match a null
    // sender.
    if (object == nullptr) return;
    int sender = 0;
    if (object == imageView1_.data()) sender = 1;
    if (object == imageView2_.data()) sender = 2;
    // Sender 0, an object that is neither pane, gives null here and ends the call below.
    PPFineTunePointChildView* from = pane(sender);
    PPFineTunePointChildView* to = pane(finetune::followingPane(sender));
    if (from == nullptr || to == nullptr) return;
    to->zoom(from->zoomValue());
    // The fit state is passed on as well as the number, because the other pane may hold a photo of
    // another size with a fit zoom of its own.
    if (from->isFitin()) to->zoomToFit();
}

void PPFineTunePointView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    // A thin dark line down the middle of the gap tells the two photos apart.
    if (!imageView1_ || !imageView2_) return;
    const QRect a = imageView1_->QWidget::geometry();
    const QRect b = imageView2_->QWidget::geometry();
    if (vertical_) {
        painter.fillRect(QRect(0, (a.bottom() + b.top()) / 2, width(), 2), kDivider);
    } else {
        // With the left pane at 0 to 399 and the right one from 406, (399 + 406) / 2 gives 402, so
        // the line covers 402 and 403 and leaves two pixels of gap on either side.
        painter.fillRect(QRect((a.right() + b.left()) / 2, 0, 2, height()), kDivider);
    }
}

void PPFineTunePointView::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Whole wheel steps, so that a fine-grained wheel or touchpad zooms as a notched one.
    const int steps = wheel_.add(event->angleDelta().y());
    // Each step reads the zoom again after the one before, so a quick turn of three steps acts
    // like three single ones.
    for (int i = 0; i < std::abs(steps); ++i) {
        const auto step = finetune::wheelZoom(steps > 0 ? 1.0 : -1.0, zoomValue(), slideMin());
        if (step.action == finetune::WheelZoom::Action::Zoom) {
            zoom(step.zoom);
        } else if (step.action == finetune::WheelZoom::Action::Fit) {
            zoomToFit();
        } else {
            // The remaining steps have the same direction and would start from the same zoom, so
            // they are dropped.
            break;
        }
    }
}
