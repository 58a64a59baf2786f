/*
 * Shows the page and printer dialogs and draws one picture onto one page. Both dialogs open
 * without blocking, so the QPrinter they work on is kept in printer_ until the answer arrives in a
 * callback. An accepted print goes on to printOn, which evens out the page margins and lets an
 * IIPrintView place the picture. The page layout is copied from the shared one on first need, and
 * both printing and page setup start from that copy.
 */
#include "IIPrintView.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace peltrane {

namespace {

class DialogSheet : public IIPrintSheet {
  public:
    void run(QPrinter& printer, QWidget* window, std::function<void(bool)> done) override {
        // The dialog keeps a pointer to the printer and open() returns at once, so the caller's
        // printer must outlive the dialog.
        auto* dialog = new QPrintDialog(&printer, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [done](int code) { done(code == QDialog::Accepted); });
        dialog->open();
    }
};

}  // namespace

// With paper from 0 to 600 and a printable area from 20 to 570, left is 20 and right is 30, so
// horizontal becomes 30. The 0.0 stops a printable area larger than the paper from giving a
// negative margin.
IIPrintMargins IIPrintMarginsFor(const QRectF& paper, const QRectF& imageable) {
    const double left = imageable.x() - paper.x();
    const double right = paper.right() - imageable.right();
    const double top = imageable.y() - paper.y();
    const double bottom = paper.bottom() - imageable.bottom();
    return {std::max({left, right, 0.0}), std::max({top, bottom, 0.0})};
}

IIPrintView::IIPrintView(const QRectF& frame, QImage image)
    : frame_(frame), image_(std::move(image)) {}

double IIPrintView::scale() const {
    if (image_.isNull()) return 0;
    const QRectF f = frame_.toAlignedRect();
    // The smaller ratio wins so that both sides fit: a 1080 x 780 picture in a 540 x 780 frame
    // gets min(0.5, 1) = 0.5, and placed() then puts 540 x 390 at y 195.
    return std::min(static_cast<float>(f.width() / image_.width()),
                    static_cast<float>(f.height() / image_.height()));
}

QRectF IIPrintView::placed() const {
    if (image_.isNull()) return {};
    const QRectF f = frame_.toAlignedRect();
    const double s = scale();
    const double w = s * image_.width();
    const double h = s * image_.height();
    return {f.x() + (f.width() - w) / 2, f.y() + (f.height() - h) / 2, w, h};
}

void IIPrintView::drawRect(QPainter& painter) const {
    if (image_.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed(), image_);
    painter.restore();
}

QString IIPrintView::printJobTitle() {
    return QCoreApplication::applicationName();
}

IIMosaicPrinter::IIMosaicPrinter(QObject* parent)
    : QObject(parent), sheet_(std::make_shared<DialogSheet>()) {}

IIMosaicPrinter::~IIMosaicPrinter() = default;

// Callers get the one static object by reference and may change it; a page that already holds its
// copy does not see the change.
QPageLayout& IIMosaicPrinter::sharedPageLayout() {
    static QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                              QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    return layout;
}

const QPageLayout& IIMosaicPrinter::pageLayout() {
    // A copy: this page's choices stay its own.
    if (!hasLayout_) setPageLayout(sharedPageLayout());
    return layout_;
}

void IIMosaicPrinter::setPageLayout(const QPageLayout& layout) {
    layout_ = layout;
    hasLayout_ = true;
}

void IIMosaicPrinter::printSetup(QWidget* window) {
    printer_ = std::make_unique<QPrinter>();
    printer_->setPageLayout(pageLayout());
    auto* dialog = new QPageSetupDialog(printer_.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, this, [this](int code) {
        if (code == QDialog::Accepted && printer_) setPageLayout(printer_->pageLayout());
    });
    dialog->open();
}

void IIMosaicPrinter::print(QWidget* window, const QImage& image) {
    if (image.isNull()) return;
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageLayout(pageLayout());
    printer_->setDocName(IIPrintView::printJobTitle());
    // The picture is captured by value because the sheet may answer after print() has returned.
    sheet_->run(*printer_, window, [this, image](bool go) {
        if (!go || !printer_) {
            emit printed(false);
            return;
        }
        printOn(*printer_, image);
        emit printed(true);
    });
}

void IIMosaicPrinter::printOn(QPrinter& printer, const QImage& image) {
    const QPageLayout layout = printer.pageLayout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QRectF imageable = layout.paintRect(QPageLayout::Point);
    const IIPrintMargins m = IIPrintMarginsFor(paper, imageable);
    // The margins must be set before the painter begins, since its origin is the corner of the
    // printable area they define.
    printer.setPageMargins(QMarginsF(m.horizontal, m.vertical, m.horizontal, m.vertical),
                           QPageLayout::Point);
    const IIPrintView view(
        QRectF(0, 0, paper.width() - 2 * m.horizontal, paper.height() - 2 * m.vertical), image);
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The painter works in device pixels from the printable area's corner; draw in points.
    const double perPoint = printer.resolution() / 72.0;
    // At 600 dots per inch one point is 600 / 72, about 8.33 device pixels.
    painter.scale(perPoint, perPoint);
    view.drawRect(painter);
    painter.end();
}

}  // namespace peltrane
