/*
 * Prints one image as a job spread over many turns of the event loop. printImageToFile() locks out
 * a second job and opens the sheet, sheetEnded() fixes the page geometry and starts the painter,
 * and drawNextBand() draws one band per timer shot. Refusal, cancel, failure and success all end
 * in finish(), which releases the image and lifts the lock. The printer object is shared with Page
 * Setup and outlives each job, so its layout carries over.
 */
#include "APPrintController.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "APPanoramaData.h"
#include "APSaveManager.h"
#include "Alerts.h"
#include "QDWaitingWindowController.h"
#include "Strings.h"

// The dialog deletes itself on closing and works directly on the given printer, which must
// therefore outlive it.
void APPrintDialogSheet::run(QPrinter& printer, QWidget* window, std::function<void(bool)> done) {
    auto* dialog = new QPrintDialog(&printer, window);
    dialog->setObjectName("printSheet");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // One page, one copy of the picture: no page range to choose.
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done](int result) { done(result == QDialog::Accepted); });
    dialog->open();
}

APPrintController::APPrintController(QObject* parent)
    : QObject(parent), sheet_(std::make_shared<APPrintDialogSheet>()) {
    bandTimer_.setSingleShot(true);
    // A zero interval with a single shot fires once pending events are handled; each band arms it
    // again, so input and repaints get their turn in between.
    bandTimer_.setInterval(0);
    connect(&bandTimer_, &QTimer::timeout, this, &APPrintController::drawNextBand);
}

APPrintController::~APPrintController() {
    bandTimer_.stop();
    if (painter_ && painter_->isActive()) {
        // abort() precedes end(), so a half-drawn page is not completed as a normal job.
        printer_->abort();
        painter_->end();
    }
    if (wait_) {
        // The cancel action is cleared first, so the wait window cannot call into a controller
        // that is being destroyed.
        wait_->setCancelAction(nullptr, {});
        wait_->endAnimation();
        wait_->close();
    }
}

QPrinter& APPrintController::printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void APPrintController::setSheet(std::shared_ptr<APPrintSheet> sheet) {
    sheet_ = sheet ? std::move(sheet) : std::make_shared<APPrintDialogSheet>();
}

void APPrintController::printPhotoFile(QWidget* window) {
    const QImage* result = APPanoramaData::sharedAPPanoramaData().resultBitmapRep();
    printImageToFile(result ? *result : QImage(), window);
}

void APPrintController::printImageToFile(const QImage& image, QWidget* window) {
    if (printing_) return;
    if (image.isNull()) {
        platform::Alerts::message(window, platform::IDS("IDS_PRINT_NORESULT"));
        return;
    }
    // The copy shares its pixels with the caller's image and keeps them alive until finish(), long
    // after this call has returned.
    image_ = image;
    window_ = window;
    cancelled_ = false;
    printing_ = true;
    APSaveManager::sharedAPSaveManager().setIsEnableSaveMenu(false);
    emit printingChanged(true);

    // The sheet opens on the picture's orientation; what the user chooses in it stands.
    printer().setPageLayout(APPrintPageLayout(image_.size(), printer().pageLayout()));
    QPointer<APPrintController> self(this);
    sheet_->run(printer(), window, [self](bool print) {
        if (self) self->sheetEnded(print);
    });
}

void APPrintController::sheetEnded(bool print) {
    if (!print) {
        // Closing the sheet without printing ends the job quietly, with no message.
        finish(false);
        return;
    }
    // The printer may have changed in the sheet: its own minimum margins, nothing wider, so
    // the picture fills what it reaches and never lies where it clips.
    QPageLayout layout = printer_->pageLayout();
    layout.setMargins(layout.minimumMargins());
    printer_->setPageLayout(layout);
    geometry_ = APPrintGeometryFor(image_.size(), printer_->pageLayout());
    if (geometry_.isEmpty()) {
        fail("IDS_PRINT_NOPAGE");
        return;
    }
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        fail("IDS_PRINT_FAILED");
        return;
    }
    setUpPainter(*painter_, geometry_, printer_->resolution());
    bands_ = APPrintBands(image_.size(), geometry_.placed, bandPixels_);
    nextBand_ = 0;
    // Nothing is drawn yet: the first band waits until control is back in an event loop.
    bandTimer_.start();
    // Without a window there is no wait window, and the timer alone carries the job.
    if (!window_) return;

    // The window keeps drawing while the bands go out; nothing under the cover can start.
    wait_ = new QDWaitingWindowController(this);
    wait_->setWaitingDesc(platform::IDS("IDS_PRINTING"));
    wait_->setCancelAction(this, &APPrintController::cancelPrinting);
    QPointer<QDWaitingWindowController> wait = wait_;
    wait->startAnimation(window_);
    // finish() ends the animation but does not close the wait window; that happens here, if it
    // still exists.
    if (wait) {
        wait->close();
        wait->deleteLater();
    }
}

void APPrintController::setUpPainter(QPainter& painter, const APPrintGeometry& geometry,
                                     double dpi) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One unit becomes a point, 1/72 inch. At 600 dpi the factor is 8.33, so with a printable left
    // edge of 18, x = 90 lands on dot (90 - 18) * 600 / 72 = 600. The shift comes after the scale
    // because it is given in points.
    painter.scale(dpi / 72.0, dpi / 72.0);
    painter.translate(-geometry.printable.topLeft());
}

void APPrintController::paintBand(QPainter& painter, const QImage& image, const APPrintBand& band) {
    painter.drawImage(band.target, image, QRectF(0, band.firstRow, image.width(), band.rows));
}

void APPrintController::cancelPrinting() {
    // Sets just a flag, so the painter is not torn down in the middle of a band; the next timer
    // shot does that. Without an active job the call does nothing.
    if (painter_) cancelled_ = true;
}

void APPrintController::drawNextBand() {
    if (!painter_) return;
    // Tested before the bands, so a cancel after the last band but before end() still aborts the
    // job.
    if (cancelled_) {
        printer_->abort();
        painter_->end();
        painter_.reset();
        finish(false);
        return;
    }
    // With 3 bands, three shots draw and re-arm the timer, and the fourth falls through to end the
    // page.
    if (nextBand_ < bands_.size()) {
        paintBand(*painter_, image_, bands_[nextBand_++]);
        bandTimer_.start();
        return;
    }
    const bool printed = painter_->end();
    painter_.reset();
    if (!printed) {
        fail("IDS_PRINT_FAILED");
        return;
    }
    finish(true);
}

void APPrintController::fail(const char* key) {
    QWidget* window = window_;
    // The job is closed first, so isPrinting() is already false while the message shows.
    finish(false);
    platform::Alerts::message(window, platform::IDS(key));
}

void APPrintController::finish(bool printed) {
    if (wait_) {
        wait_->setCancelAction(nullptr, {});
        wait_->endAnimation();
    }
    image_ = QImage();
    bands_.clear();
    // Cleared before the signals go out, so a slot may start the next print.
    printing_ = false;
    APSaveManager::sharedAPSaveManager().setIsEnableSaveMenu(true);
    emit printingChanged(false);
    emit finished(printed);
}

void APPrintController::pageSetup(QWidget* window) {
    // A running job draws on this same printer, so its settings must not change meanwhile.
    if (printing_) return;
    auto* dialog = new QPageSetupDialog(&printer(), window);
    dialog->setObjectName("pageSetupSheet");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}
