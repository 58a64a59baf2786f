/*
 * Builds and runs the progress panel shown during a stitch. The constructor leaves the page hidden
 * at 0%; the owner calls startShowing(), feeds it percentages through setProgress() and ends it
 * with dismiss(). The bar's value is the one record of progress, and both the text and the
 * no-going-back rule rest on it. The Cancel button just emits cancelRequested, so stopping the
 * work is up to the receiver.
 */
#include "APPanoramaViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "IISpinner.h"
#include "Strings.h"

APPanoramaViewController::APPanoramaViewController(QWidget* parent) : QWidget(parent) {
    setObjectName("APPanoramaViewController");
    // Lets what lies behind show through outside the rounded corners that paintEvent draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    spinner_ = new IISpinner(this);
    spinner_->setColor(QColor(0xd8, 0xd8, 0xd8));
    spinner_->setFixedSize(24, 24);
    header->addWidget(spinner_);
    title_ = new QLabel(platform::IDS("IDS_STITCHING_TITLE"), this);
    title_->setObjectName("stitchingTitle");
    title_->setStyleSheet("color: #e6e6e6; font-size: 16px; font-weight: 600;");
    header->addWidget(title_, 1);
    layout->addLayout(header);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("stitchingProgress");
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(true);
    progressBar_->setAlignment(Qt::AlignCenter);
    progressBar_->setMinimumHeight(22);
    progressBar_->setStyleSheet(
        "QProgressBar { color: #f0f0f0; background: #1c1c1c; border: 1px solid #4a4a4a;"
        " border-radius: 5px; font-size: 12px; font-weight: 600; }"
        "QProgressBar::chunk { background: #3d7fd6; border-radius: 4px; }");
    layout->addWidget(progressBar_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(platform::IDS("IDS_CANCEL"), this);
    cancelButton_->setObjectName("stitchingCancel");
    cancelButton_->setMinimumWidth(96);
    // A click leaves the keyboard focus where it was.
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    connect(cancelButton_, &QPushButton::clicked, this, &APPanoramaViewController::cancelRequested);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    setProgress(0);
    hide();
}

void APPanoramaViewController::startShowing() {
    // The bar is set directly because setProgress() ignores a lower value: from 40, setProgress(0)
    // alone would leave 40 standing. The call after it then passes as equal and rewrites the text.
    progressBar_->setValue(0);
    setProgress(0);
    show();
    spinner_->startAnimation();
}

void APPanoramaViewController::setProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    // An equal value goes through, so the text can be refreshed; after 30, a late 25 is dropped.
    if (percent < progressBar_->value()) return;
    progressBar_->setValue(percent);
    progressBar_->setFormat(QString::asprintf("%d%%", percent));
}

int APPanoramaViewController::progress() const {
    return progressBar_->value();
}

QString APPanoramaViewController::progressText() const {
    return progressBar_->text();
}

void APPanoramaViewController::dismiss() {
    spinner_->stopAnimation();
    hide();
    deleteLater();
}

void APPanoramaViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays inside the
    // widget and its straight edges are sharp.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(panel, QColor(0x2b, 0x2b, 0x2b, 240));
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.drawPath(panel);
}
