// Printing the mosaic: equal margins, the picture fitted and centred, printing to a PDF, and
// the page's settings kept apart from the shared ones.
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "IIPrintView.h"
#include "WaitFor.h"

using namespace peltrane;

namespace {

// Prints to a PDF file without asking anyone.
class PdfSheet : public IIPrintSheet {
  public:
    explicit PdfSheet(QString path) : path_(std::move(path)) {}
    // Sends the output to the file and accepts at once, before returning. The counter shows
    // whether the printer asked for the sheet at all.
    void run(QPrinter& printer, QWidget*, std::function<void(bool)> done) override {
        ++runs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path_);
        done(true);
    }
    int runs = 0;

  private:
    QString path_;
};

}  // namespace

// The larger gap of each axis is used for both of its sides. In the first case the gaps are 18
// left and 24 right, giving 24, and 30 above and 10 below, giving 30. An area reaching 5 past the
// paper would give -5 and is held at 0.
TEST(IIPrintView, MarginsAreEqualOnBothSides) {
    struct Case {
        QRectF imageable;
        double horizontal;
        double vertical;
    };
    const QRectF paper(0, 0, 612, 792);
    const Case cases[] = {
        {QRectF(18, 30, 612 - 18 - 24, 792 - 30 - 10), 24, 30},
        {QRectF(0, 0, 612, 792), 0, 0},
        {QRectF(-5, -5, 622, 802), 0, 0},  // never negative
    };
    for (const Case& c : cases) {
        const IIPrintMargins m = IIPrintMarginsFor(paper, c.imageable);
        EXPECT_DOUBLE_EQ(m.horizontal, c.horizontal);
        EXPECT_DOUBLE_EQ(m.vertical, c.vertical);
    }
}

// The scale is the smaller of the two ratios: for 1000 x 500 in 540 x 720 these are 0.54 and 1.44.
// At 0.54 the picture is 540 x 270, and half of the 450 left over puts it at y = 225.
TEST(IIPrintView, PictureFitsAndIsCentred) {
    struct Case {
        QSize image;
        QRectF frame;
        double scale;
        QRectF placed;
    };
    const Case cases[] = {
        {{1000, 500}, QRectF(0, 0, 540, 720), 0.54, QRectF(0, 225, 540, 270)},
        // A small mosaic is enlarged.
        {{100, 100}, QRectF(0, 0, 540, 720), 5.4, QRectF(0, 90, 540, 540)},
    };
    for (const Case& c : cases) {
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const IIPrintView view(c.frame, image);
        EXPECT_NEAR(view.scale(), c.scale, 1e-6);
        EXPECT_NEAR(view.placed().x(), c.placed.x(), 1e-3);
        EXPECT_NEAR(view.placed().y(), c.placed.y(), 1e-3);
        EXPECT_NEAR(view.placed().width(), c.placed.width(), 1e-3);
        EXPECT_NEAR(view.placed().height(), c.placed.height(), 1e-3);
    }
    // A null image has no size to divide by; it must give an empty placement.
    EXPECT_TRUE(IIPrintView(QRectF(0, 0, 10, 10), QImage()).placed().isEmpty());
}

TEST(IIMosaicPrinter, PrintsToPdfOnItsOwnCopyOfTheSettings) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mosaic.pdf"));
    // Taken before the printer exists, so the comparison at the end covers printing as well as the
    // change of settings.
    const QPageLayout shared = IIMosaicPrinter::sharedPageLayout();
    IIMosaicPrinter printer;
    auto sheet = std::make_shared<PdfSheet>(pdf);
    printer.setSheet(sheet);

    // No mosaic: nothing is asked or printed.
    printer.print(nullptr, QImage());
    EXPECT_EQ(sheet->runs, 0);

    QImage image(1000, 500, QImage::Format_ARGB32);
    image.fill(QColor(20, 90, 160));
    bool done = false;
    bool ok = false;
    // Connected after the empty print and before the real one, so done can only be set by the
    // print that has a picture.
    QObject::connect(&printer, &IIMosaicPrinter::printed, [&](bool printed) {
        done = true;
        ok = printed;
    });
    printer.print(nullptr, image);
    ASSERT_TRUE(uitest::waitFor([&done] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(sheet->runs, 1);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes; the size check below rules out a file with little
    // more than a header.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_GT(file.size(), 1000);

    // The page's settings change; the shared ones stay as they were.
    QPageLayout landscape = printer.pageLayout();
    landscape.setOrientation(QPageLayout::Landscape);
    printer.setPageLayout(landscape);
    EXPECT_EQ(IIMosaicPrinter::sharedPageLayout().orientation(), shared.orientation());
    EXPECT_TRUE(IIMosaicPrinter::sharedPageLayout().isEquivalentTo(shared));
}
