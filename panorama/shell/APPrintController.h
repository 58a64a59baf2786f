// Printing the panorama: one page, turned to the picture's better orientation, the picture
// scaled to fill what the printer reaches and centred in it. The print sheet is window-modal;
// a large picture is drawn in bands under the wait window, so the window keeps drawing. Saving
// and printing stay off from the moment the sheet comes up until the job has ended.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "APPrintGeometry.h"

class QDWaitingWindowController;
class QPainter;
class QPrinter;
class QWidget;

// The sheet that lets the user pick the printer and start the job.
class APPrintSheet {
  public:
    virtual ~APPrintSheet() = default;
    // Shows the sheet on the window for the printer; calls done exactly once, later, with
    // whether the user asked to print.
    virtual void run(QPrinter& printer, QWidget* window, std::function<void(bool print)> done) = 0;
};

// The system's print dialog (CUPS), window-modal.
class APPrintDialogSheet : public APPrintSheet {
  public:
    void run(QPrinter& printer, QWidget* window, std::function<void(bool print)> done) override;
};

class APPrintController : public QObject {
    Q_OBJECT
  public:
    // Rows of a band: about this many pixels are drawn per turn of the event loop.
    static constexpr qint64 kBandPixels = 4'000'000;

    explicit APPrintController(QObject* parent = nullptr);
    ~APPrintController() override;

    // The File menu's Print: the stored result, on the window. Without a result the user is
    // told so and nothing is printed.
    void printPhotoFile(QWidget* window);
    void printImageToFile(const QImage& image, QWidget* window);
    // The File menu's Page Setup, window-modal, on the same print information.
    void pageSetup(QWidget* window);

    // The shared print information: the last print's orientation and margins stay in it for
    // the next print and for Page Setup. Made on first use (it asks the print system for its
    // default printer).
    QPrinter& printer();
    // Replaces the sheet (tests); null restores the print dialog.
    void setSheet(std::shared_ptr<APPrintSheet> sheet);
    void setBandPixels(qint64 pixels) { bandPixels_ = pixels; }

    // From the sheet's appearance until the job has ended.
    bool isPrinting() const { return printing_; }
    // The page of the last job that reached the printer.
    const APPrintGeometry& lastGeometry() const { return geometry_; }
    // Cancels a job that is being drawn (the wait window's Escape).
    void cancelPrinting();

    // The drawing itself, the same for a printer and for any other page: the painter's origin
    // is the printable rectangle's top-left corner and dpi its resolution.
    static void setUpPainter(QPainter& painter, const APPrintGeometry& geometry, double dpi);
    static void paintBand(QPainter& painter, const QImage& image, const APPrintBand& band);

  signals:
    // The save manager's save-menu flag went off (true) or on again (false): the main
    // window recomputes its commands.
    void printingChanged(bool printing);
    // The job has ended: printed, or cancelled, refused or failed (the user was told why).
    void finished(bool printed);

  private:
    void sheetEnded(bool print);
    void drawNextBand();
    void fail(const char* key);
    void finish(bool printed);

    std::unique_ptr<QPrinter> printer_;
    std::shared_ptr<APPrintSheet> sheet_;
    qint64 bandPixels_ = kBandPixels;
    QImage image_;
    QPointer<QWidget> window_;
    APPrintGeometry geometry_;
    std::vector<APPrintBand> bands_;
    size_t nextBand_ = 0;
    std::unique_ptr<QPainter> painter_;
    QPointer<QDWaitingWindowController> wait_;
    QTimer bandTimer_;
    bool printing_ = false;
    bool cancelled_ = false;
};
