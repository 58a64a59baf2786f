/*
 * Builds and paints the start panel: a picture of stacked photos, an import button and two lines
 * of text, centred as one block inside a dashed outline. The constructor builds the widgets once
 * through loadView(), and Qt's parent links own them from then on. A click on the button goes
 * through import() to the main window's import command; the panel itself opens no file dialog.
 */
#include "ISWizardViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "APArtwork.h"
#include "Strings.h"
#include "ZQVWindowController.h"

namespace {

// Draws the photo stack at a fixed size, so the layout neither stretches nor squeezes the artwork.
class PhotoStackView : public QWidget {
  public:
    explicit PhotoStackView(QWidget* parent) : QWidget(parent) { setFixedSize(280, 196); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        APArtwork::paintPhotoStack(p, rect());
    }
};

}  // namespace

ISWizardViewController::ISWizardViewController(QWidget* parent) : IIGradientView(parent) {
    setObjectName(kLayoutName);
    // Must run in the constructor: paintEvent reads the geometry of composition_ without a null
    // check.
    loadView();
}

void ISWizardViewController::loadView() {
    // A flat dark grey.
    const QColor grey = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
    // Equal end colours turn the base class's gradient into a plain fill.
    setGradientColor(grey, grey);

    composition_ = new QWidget(this);
    composition_->setObjectName("composition");
    auto* column = new QVBoxLayout(composition_);
    column->setContentsMargins(72, 44, 72, 48);
    column->setSpacing(0);

    auto* stack = new PhotoStackView(composition_);
    column->addWidget(stack, 0, Qt::AlignHCenter);
    column->addSpacing(30);

    importButn_ = new QPushButton(composition_);
    importButn_->setObjectName("importButn");
    importButn_->setCursor(Qt::PointingHandCursor);
    importButn_->setDefault(true);
    importButn_->setMinimumSize(240, 48);
    importButn_->setStyleSheet(
        "QPushButton { color: white; background: #3b82d6; border: none; border-radius: 8px;"
        " padding: 10px 34px; font-size: 16px; font-weight: 600; }"
        "QPushButton:hover { background: #4a90e2; }"
        "QPushButton:pressed { background: #2f6fba; }"
        "QPushButton:disabled { background: #3a3a3a; color: #777; }"
        "QPushButton:focus { outline: none; }");
    column->addWidget(importButn_, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    orField_ = new QLabel(composition_);
    orField_->setObjectName("orField");
    orField_->setAlignment(Qt::AlignCenter);
    orField_->setStyleSheet("color: #8c8c8c; font-size: 13px;");
    column->addWidget(orField_, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    dragTipField_ = new QLabel(composition_);
    dragTipField_->setObjectName("dragTipField");
    dragTipField_->setAlignment(Qt::AlignCenter);
    dragTipField_->setStyleSheet("color: #c4c4c4; font-size: 15px;");
    column->addWidget(dragTipField_, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // The spare height is shared 3 to 4, which puts the block a little above the middle: of 70
    // spare pixels, 30 go above it and 40 below.
    outer->addStretch(3);
    outer->addWidget(composition_, 0, Qt::AlignHCenter);
    outer->addStretch(4);

    importButn_->setText(platform::IDS("IDS_ADD_PHOTOS"));
    orField_->setText(platform::IDS("IDS_OR"));
    dragTipField_->setText(platform::IDS("IDS_DRAG_PHOTO"));
    connect(importButn_, &QPushButton::clicked, this, [this] { import(importButn_); });
}

void ISWizardViewController::setWindowController(ZQVWindowController* controller) {
    windowController_ = controller;
}

ZQVWindowController* ISWizardViewController::windowController() const {
    return windowController_;
}

void ISWizardViewController::import(QObject* sender) {
    // The pointer empties itself when the window is destroyed; a click without a window does
    // nothing.
    if (windowController_) windowController_->menuImport(sender);
}

void ISWizardViewController::paintEvent(QPaintEvent* event) {
    IIGradientView::paintEvent(event);
    // The drop zone: a dashed rounded outline around the composition.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 255, 255, 46), 1.5, Qt::CustomDashLine);
    // Dash lengths count in pen widths: with a pen of 1.5, a dash is 9 pixels long and a gap 7.5.
    pen.setDashPattern({6, 5});
    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 6));
    // The inset of 0.75 is half the pen width, so the stroke's outer edge falls on the block's
    // border rather than outside it.
    p.drawRoundedRect(QRectF(composition_->geometry()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
}
