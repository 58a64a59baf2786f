// Printing the mosaic on one page: the printable area centred on the paper (the larger margin
// on both sides), the picture scaled to fit it (a small one enlarged) and centred. The page's
// print settings are its own copy of the shared ones, so a page setup here changes no other.
#pragma once

#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QRectF>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

namespace peltrane {

// Equal margins: the larger of left and right, and of top and bottom (never negative).
struct IIPrintMargins {
    double horizontal = 0;
    double vertical = 0;
};
IIPrintMargins IIPrintMarginsFor(const QRectF& paper, const QRectF& imageable);

class IIPrintView {
  public:
    IIPrintView(const QRectF& frame, QImage image);
    const QRectF& frame() const { return frame_; }
    const QImage& image() const { return image_; }
    // The scale and where the picture lands inside the frame (rounded outwards to whole
    // points); empty without a picture.
    double scale() const;
    QRectF placed() const;
    void drawRect(QPainter& painter) const;
    static QString printJobTitle();

  private:
    QRectF frame_;
    QImage image_;
};

// The sheet that asks for the printer (tests answer it themselves, e.g. printing to a PDF).
class IIPrintSheet {
  public:
    virtual ~IIPrintSheet() = default;
    virtual void run(QPrinter& printer, QWidget* window, std::function<void(bool print)> done) = 0;
};

class IIMosaicPrinter : public QObject {
    Q_OBJECT
  public:
    explicit IIMosaicPrinter(QObject* parent = nullptr);
    ~IIMosaicPrinter() override;

    // The program's shared page settings; a page takes a copy on its first page setup or print.
    static QPageLayout& sharedPageLayout();

    // The page layout sheet on the page's settings; OK keeps its choice.
    void printSetup(QWidget* window);
    // Prints the picture; nothing without one.
    void print(QWidget* window, const QImage& image);

    bool hasPageLayout() const { return hasLayout_; }
    const QPageLayout& pageLayout();
    void setPageLayout(const QPageLayout& layout);
    void setSheet(std::shared_ptr<IIPrintSheet> sheet) { sheet_ = std::move(sheet); }

    // Draws the picture on the printer's page as the rules above say.
    static void printOn(QPrinter& printer, const QImage& image);

  signals:
    void printed(bool ok);

  private:
    QPageLayout layout_;
    bool hasLayout_ = false;
    std::shared_ptr<IIPrintSheet> sheet_;
    std::unique_ptr<QPrinter> printer_;
};

}  // namespace peltrane
