// Printing the panorama: the page geometry as a table, the bands, the drawing onto a picture
// with the printer's own code, and whole jobs printed to PDF through a scripted print sheet.
#include <gtest/gtest.h>

#include <QFile>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <ostream>

#include "APPanoramaData.h"
#include "APPrintController.h"
#include "APPrintGeometry.h"
#include "APSaveManager.h"
#include "Alerts.h"
#include "IIContentOverlay.h"
#include "RowName.h"
#include "ShellTestSupport.h"
#include "Strings.h"
#include "WaitFor.h"

namespace {

using uitest::waitFor;

// A paper of whole points, so every expected figure below is exact.
QPageLayout paper(QPageLayout::Orientation orientation, QMarginsF margins = {},
                  QMarginsF minimum = {}) {
    // The size is a custom one matched exactly, so Qt cannot swap in a standard paper of nearly
    // the same size. It is given upright: Portrait lies 600 x 800 and Landscape 800 x 600. The
    // minimum margins stand for what the printer cannot reach and are separate from the margins in
    // force.
    return QPageLayout(
        QPageSize(QSizeF(600, 800), QPageSize::Point, QString(), QPageSize::ExactMatch),
        orientation, margins, QPageLayout::Point, minimum);
}

struct GeometryCase {
    const char* name;
    QSize image;
    QMarginsF minimum;  // the printer's own margins
    QPageLayout::Orientation orientation;
    // Both rectangles are in points from the corner of the turned paper, not from the printable
    // corner. With a left margin of 10 a picture that fills the width is therefore placed at x =
    // 10.
    QRectF printable;
    QRectF placed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const GeometryCase& row, std::ostream* os) {
    *os << row.name;
}

class PrintGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(PrintGeometry, TurnsFitsAndCentresInWhatThePrinterReaches) {
    const GeometryCase& c = GetParam();
    // Whatever the page was before, the rule turns it and takes the printer's margins.
    const QPageLayout layout =
        APPrintPageLayout(c.image, paper(QPageLayout::Portrait, {50, 50, 50, 50}, c.minimum));
    EXPECT_EQ(layout.orientation(), c.orientation);
    // The 50 point margins handed in must be gone. Had they stayed, the printable rectangle below
    // would be smaller than the printer allows.
    EXPECT_EQ(layout.margins(), c.minimum);

    const APPrintGeometry g = APPrintGeometryFor(c.image, layout);
    EXPECT_EQ(g.orientation, c.orientation);
    // The printable sides are sums and differences of whole points and are compared directly. The
    // placed rectangle comes out of a division, so it is checked within a tolerance.
    EXPECT_EQ(g.printable, c.printable);
    EXPECT_NEAR(g.placed.x(), c.placed.x(), 1e-9);
    EXPECT_NEAR(g.placed.y(), c.placed.y(), 1e-9);
    EXPECT_NEAR(g.placed.width(), c.placed.width(), 1e-9);
    EXPECT_NEAR(g.placed.height(), c.placed.height(), 1e-9);
    // The scale is points per image pixel and is one number for both sides: 800 / 10000 = 0.08 for
    // the first row, which makes 2000 rows 160 points high.
    EXPECT_NEAR(g.scale, c.placed.width() / c.image.width(), 1e-12);
    EXPECT_FALSE(g.isEmpty());
    // Never outside what the printer reaches.
    EXPECT_TRUE(g.printable.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(g.placed));
}

const QMarginsF kNone;
// Left, top, right, bottom. The four differ so that a swapped pair shows. They do not turn with
// the page: landscape leaves 800 - 10 - 30 = 760 by 600 - 20 - 40 = 540, portrait leaves 560 by
// 740.
const QMarginsF kPrinter(10, 20, 30, 40);

// The smaller of the two side ratios gives the scale, and the spare room is halved. For
// WidePrinterMargins that is 760 / 10000 = 0.076, so the height is 2000 * 0.076 = 152 and the top
// is 20 + (540 - 152) / 2 = 214. A square picture counts as wide and goes on landscape paper,
// while one extra row is enough to turn the page: 2001 * 0.3 = 600.3 and (800 - 600.3) / 2 =
// 99.85.
INSTANTIATE_TEST_SUITE_P(Pictures, PrintGeometry,
                         testing::Values(
                             // 800 x 600 landscape paper; the width decides.
                             GeometryCase{"Wide",
                                          {10000, 2000},
                                          kNone,
                                          QPageLayout::Landscape,
                                          {0, 0, 800, 600},
                                          {0, 220, 800, 160}},
                             GeometryCase{"WidePrinterMargins",
                                          {10000, 2000},
                                          kPrinter,
                                          QPageLayout::Landscape,
                                          {10, 20, 760, 540},
                                          {10, 214, 760, 152}},
                             // 600 x 800 portrait paper; the height decides.
                             GeometryCase{"Tall",
                                          {2000, 10000},
                                          kNone,
                                          QPageLayout::Portrait,
                                          {0, 0, 600, 800},
                                          {220, 0, 160, 800}},
                             GeometryCase{"TallPrinterMargins",
                                          {2000, 10000},
                                          kPrinter,
                                          QPageLayout::Portrait,
                                          {10, 20, 560, 740},
                                          {216, 20, 148, 740}},
                             GeometryCase{"Square",
                                          {3000, 3000},
                                          kNone,
                                          QPageLayout::Landscape,
                                          {0, 0, 800, 600},
                                          {100, 0, 600, 600}},
                             GeometryCase{"SquarePrinterMargins",
                                          {3000, 3000},
                                          kPrinter,
                                          QPageLayout::Landscape,
                                          {10, 20, 760, 540},
                                          {120, 20, 540, 540}},
                             // Smaller than the page: enlarged until it touches the nearer edges.
                             GeometryCase{"SmallIsEnlarged",
                                          {100, 50},
                                          kNone,
                                          QPageLayout::Landscape,
                                          {0, 0, 800, 600},
                                          {0, 100, 800, 400}},
                             GeometryCase{"OneRowHigherThanWide",
                                          {2000, 2001},
                                          kNone,
                                          QPageLayout::Portrait,
                                          {0, 0, 600, 800},
                                          {0, 99.85, 600, 600.3}}),
                         RowName());

TEST(PrintGeometryFaults, NoPictureOrNoRoomPlacesNothing) {
    // A default QSize is -1 by -1, so this is an invalid size and not merely an empty one. The
    // next check has a single side of zero.
    EXPECT_TRUE(APPrintGeometryFor(QSize(), paper(QPageLayout::Landscape)).isEmpty());
    EXPECT_TRUE(APPrintGeometryFor(QSize(0, 20), paper(QPageLayout::Landscape)).isEmpty());
    // Margins that leave no width.
    const QPageLayout full = paper(QPageLayout::Landscape, {400, 0, 400, 0});
    // Guards the set-up. The paper is 800 wide and 400 + 400 uses it up, but had the layout not
    // kept these margins there would be room and the checks below would test something else.
    ASSERT_EQ(full.margins().left(), 400);
    const APPrintGeometry g = APPrintGeometryFor(QSize(100, 50), full);
    EXPECT_TRUE(g.isEmpty());
    // An empty geometry has to carry a scale of zero, not one left from a half finished
    // calculation. The cancelling test further down reads a scale above zero as the sign that a
    // job has its geometry.
    EXPECT_EQ(g.scale, 0);
}

struct BandCase {
    const char* name;
    QSize image;
    // The limit sets how far one band is from the next. The shared row comes on top of it, so a
    // band may hold one row of pixels more than this.
    qint64 maxPixels;
    size_t bands;
    // Distance in image rows between the first rows of neighbouring bands, which is one less than
    // the rows a band draws when another band follows it.
    int step;
};

void PrintTo(const BandCase& row, std::ostream* os) {
    *os << row.name;
}

class PrintBands : public testing::TestWithParam<BandCase> {};

TEST_P(PrintBands, DrawEveryRowOnceIntoTheTarget) {
    const BandCase& c = GetParam();
    // Fractions in the corner and the height keep the band edges off whole points, so a band
    // rounded to whole points would fail the checks below.
    const QRectF target(12.5, 40.25, 700, 300.75);
    const std::vector<APPrintBand> bands = APPrintBands(c.image, target, c.maxPixels);
    // Has to stop the test on failure, because front() and back() are called further down and must
    // not meet an empty list.
    ASSERT_EQ(bands.size(), c.bands);
    // Points of paper for one image row. The expected edges are worked out from the row number and
    // not from the band before, so errors cannot add up from band to band.
    const double rowHeight = target.height() / c.image.height();
    for (size_t i = 0; i < bands.size(); ++i) {
        const APPrintBand& b = bands[i];
        // First rows advance by the step although a band followed by another draws one row more.
        // With a step of 400 the bands start at 0, 400, 800, 1200 and 1600.
        EXPECT_EQ(b.firstRow, static_cast<int>(i) * c.step) << i;
        EXPECT_EQ(b.target.left(), target.left());
        EXPECT_EQ(b.target.width(), target.width());
        EXPECT_NEAR(b.target.top(), target.top() + b.firstRow * rowHeight, 1e-9) << i;
        EXPECT_NEAR(b.target.height(), b.rows * rowHeight, 1e-9) << i;
        // The last band has nothing below it to overlap, so it ends with the picture and is left
        // out of this check.
        if (i + 1 < bands.size()) {
            // One row into the next band, which draws over it.
            EXPECT_EQ(b.rows, c.step + 1) << i;
            EXPECT_GT(b.target.bottom(), bands[i + 1].target.top());
        }
    }
    // The outer edges are compared exactly: the first and last band have to meet the target's own
    // edges, or a thin strip of paper could show at the top or bottom.
    EXPECT_EQ(bands.front().target.top(), target.top());
    EXPECT_EQ(bands.back().target.bottom(), target.bottom());
    // Together with the fixed step and the extra row above, this shows that no image row is left
    // out between the first and the last.
    EXPECT_EQ(bands.back().firstRow + bands.back().rows, c.image.height());
}

// The step is the pixel limit divided by the row width, rounded down but at least one row.
// 4,000,000 / 10000 = 400 rows gives five bands for 2000 rows. 300 / 100 = 3 starts bands at 0, 3,
// 6 and 9, and the last has a single row. 10 / 1000 rounds to nothing, so one row a band is used.
// In SmallInOne the limit would allow 100,000 rows, and the step is held to the picture's 20.
INSTANTIATE_TEST_SUITE_P(Sizes, PrintBands,
                         testing::Values(BandCase{"WideInFive", {10000, 2000}, 4'000'000, 5, 400},
                                         BandCase{"TallInFive", {2000, 10000}, 4'000'000, 5, 2000},
                                         BandCase{"UnevenLastBand", {100, 10}, 300, 4, 3},
                                         BandCase{"RowWiderThanABand", {1000, 3}, 10, 3, 1},
                                         BandCase{"SmallInOne", {40, 20}, 4'000'000, 1, 20}),
                         RowName());

TEST(PrintBandsFaults, NothingForNothing) {
    // The first call has no picture and the second has a picture but an empty target. Both must
    // give an empty list, so a caller's loop over the bands simply does nothing.
    EXPECT_TRUE(APPrintBands(QSize(), QRectF(0, 0, 10, 10), 100).empty());
    EXPECT_TRUE(APPrintBands(QSize(10, 10), QRectF(), 100).empty());
}

// Four coloured quarters, so a turned or mirrored print shows.
QImage quarters(int width, int height) {
    // The pixels of a new QImage are not initialised, so the four rectangles have to cover it
    // completely. The right and lower ones take the remainder of the halving: a width of 5 splits
    // into 2 and 3.
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 30));
    p.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 30));
    p.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 30, 200));
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(220, 220, 30));
    return image;
}

bool near(QColor a, QColor b, int tolerance = 3) {
    return shelltest::nearColour(a, b, tolerance);
}

TEST(PrintDrawing, PixelsLandInThePlacedRectangleWithoutSeams) {
    // On landscape paper with the printer's margins this picture gets a scale of 760 / 40 = 19. It
    // is placed at x = 10, y = 20 + (540 - 190) / 2 = 195 and is 760 by 190 points.
    const QImage picture = quarters(40, 10);
    const QPageLayout layout =
        APPrintPageLayout(picture.size(), paper(QPageLayout::Portrait, {}, kPrinter));
    const APPrintGeometry g = APPrintGeometryFor(picture.size(), layout);
    ASSERT_EQ(g.orientation, QPageLayout::Landscape);
    // A device of 100 dpi whose origin is the printable corner, as a printer's painter is.
    const double dpi = 100;
    const double k = dpi / 72.0;
    // The image stands for the printable area alone: 760 by 540 points at 100 / 72 pixels a point
    // round to 1056 by 750 pixels.
    QImage page(qRound(g.printable.width() * k), qRound(g.printable.height() * k),
                QImage::Format_RGB32);
    // Clears the uninitialised pixels and gives the paper a colour that none of the quarters has.
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is read back.
        QPainter p(&page);
        // The bands below are given in points of the paper, so this call has to take off the
        // printable corner and apply the resolution. Without the first part the picture would land
        // 10 points too far right and 20 too low.
        APPrintController::setUpPainter(p, g, dpi);
        // One row a band: every boundary falls between device pixels.
        for (const APPrintBand& band : APPrintBands(picture.size(), g.placed, 40))
            APPrintController::paintBand(p, picture, band);
    }
    // The same mapping worked out by hand: the top is (195 - 20) * 100 / 72, about 243.1 pixels,
    // and the height about 263.9. One image row is therefore about 26.4 pixels high.
    const QRectF placed((g.placed.topLeft() - g.printable.topLeft()) * k, g.placed.size() * k);
    // Takes fractions of the placed rectangle, so 0.25 and 0.75 hit the middle of a quarter, far
    // from the smoothed borders.
    auto at = [&](double fx, double fy) {
        return page.pixelColor(static_cast<int>(placed.left() + fx * placed.width()),
                               static_cast<int>(placed.top() + fy * placed.height()));
    };
    EXPECT_TRUE(near(at(0.25, 0.25), QColor(200, 30, 30))) << at(0.25, 0.25).name().toStdString();
    EXPECT_TRUE(near(at(0.75, 0.25), QColor(30, 200, 30)));
    EXPECT_TRUE(near(at(0.25, 0.75), QColor(30, 30, 200)));
    EXPECT_TRUE(near(at(0.75, 0.75), QColor(220, 220, 30)));
    // Outside the placed rectangle the paper stays white.
    EXPECT_EQ(page.pixelColor(qFloor(placed.center().x()), qFloor(placed.top()) - 2),
              QColor(Qt::white));
    // The bottom lies at about 506.9, so this looks at row 508. The margin of a pixel keeps a
    // partly covered edge row out of the check.
    EXPECT_EQ(page.pixelColor(qFloor(placed.center().x()), qCeil(placed.bottom()) + 1),
              QColor(Qt::white));
    // Down a column through every band boundary of the red quarter: never a lighter hairline
    // (the smoothing blends only the half row next to the blue quarter).
    const int x = qFloor(placed.left() + placed.width() / 4);
    // Smoothing mixes neighbouring image rows from about half a row before their border. Stopping
    // there, at about y = 360, still takes the loop across the four band boundaries inside the red
    // quarter.
    const double halfRow = placed.height() / picture.height() / 2;
    for (int y = qCeil(placed.top()) + 1; y < qFloor(placed.center().y() - halfRow) - 1; ++y)
        EXPECT_TRUE(near(page.pixelColor(x, y), QColor(200, 30, 30), 8)) << "row " << y;
}

// --- whole jobs ------------------------------------------------------------------------

// Stands in for the print dialog: prints to a PDF file, or is cancelled.
class ScriptedSheet : public APPrintSheet {
  public:
    // The file name may be left out for a sheet that is cancelled, since it is used just when the
    // sheet prints.
    explicit ScriptedSheet(bool print, QString pdf = {}) : print_(print), pdf_(std::move(pdf)) {}
    // Records what the sheet was given and the state around it, plays the user's choices on the
    // printer, and answers through the event loop. The answer comes after this function has
    // returned, as it does with a real window-modal dialog.
    void run(QPrinter& printer, QWidget* window, std::function<void(bool)> done) override {
        ++runs;
        shownOn = window;
        // Has to be read here: by the time the job has ended the manager is expected to have
        // saving switched on again.
        saveMenuWhileUp = APSaveManager::sharedAPSaveManager().isEnableSaveMenu();
        // Taken before the settings below touch the printer, so it holds what the controller
        // prepared for the sheet.
        shownOrientation = printer.pageLayout().orientation();
        // A cancelled sheet leaves the printer as it was. A4 is set explicitly because the default
        // paper can differ from machine to machine, and the expected page boxes are those of A4.
        if (print_) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf_);
            printer.setPageSize(QPageSize(QPageSize::A4));
        }
        // Runs last so that a test can override the page set above, as the one about a page
        // without room does.
        if (choose) choose(printer);
        // Copied so that the queued call uses nothing of this object and still works if the sheet
        // has been released by then.
        const bool print = print_;
        QMetaObject::invokeMethod(
            qApp, [done, print] { done(print); }, Qt::QueuedConnection);
    }
    std::function<void(QPrinter&)> choose;
    int runs = 0;
    QWidget* shownOn = nullptr;
    // Starts as true, so a sheet that was never shown fails the checks that expect saving to be
    // off.
    bool saveMenuWhileUp = true;
    QPageLayout::Orientation shownOrientation = QPageLayout::Portrait;

  private:
    bool print_;
    QString pdf_;
};

// The page box the PDF file declares, in points.
QSizeF mediaBox(const QString& path) {
    // Returns an invalid size when the file cannot be opened or declares no box, which then fails
    // the caller's comparison instead of stopping here.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Latin-1 turns every byte into exactly one character, so the binary streams in the file
    // cannot upset the conversion or the search.
    const QString text = QString::fromLatin1(file.readAll());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+"
                                          "([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"))
            .match(text);
    if (!m.hasMatch()) return {};
    // The four numbers are two opposite corners, so the size is their difference: 0 0 842 595
    // gives 842 by 595, a landscape page.
    return QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                  m.captured(4).toDouble() - m.captured(2).toDouble());
}

class PrintJob : public testing::Test {
  protected:
    void SetUp() override {
        platform::Strings::setTable({{"IDS_OK", "OK"},
                                     {"IDS_PRINTING", "Printing…"},
                                     {"IDS_PRINT_NORESULT", "Nothing to print."},
                                     {"IDS_PRINT_NOPAGE", "No room."},
                                     {"IDS_PRINT_FAILED", "Print failed."}});
        // The manager is shared by the whole process. Saving starts switched on here so that a job
        // turning it off and on again can be seen.
        manager.setIsEnableSaveMenu(true);
        // The stored panorama is shared too. The test for a missing result depends on none being
        // held when it starts.
        APPanoramaData::sharedAPPanoramaData().finish();
        window.resize(640, 480);
        window.show();
    }
    void TearDown() override {
        manager.setIsEnableSaveMenu(false);
        APPanoramaData::sharedAPPanoramaData().finish();
        platform::Strings::clear();
    }
    // Runs a job to its end; whether it printed.
    bool printAndWait(const QImage& image) {
        // The spy has to exist before the job starts, or an early signal would be missed.
        QSignalSpy done(&controller, &APPrintController::finished);
        controller.printImageToFile(image, &window);
        // An ASSERT cannot be used in a function that returns a value, so the count is tested
        // again below before the signal's argument is read. After a timeout the result is false.
        EXPECT_TRUE(waitFor([&] { return done.count() == 1; }));
        return done.count() == 1 && done.front().front().toBool();
    }

    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    // Members are destroyed from the last to the first: the controller goes while its window still
    // exists, and the folder with the printed files goes after both.
    QTemporaryDir dir;
    QWidget window;
    APPrintController controller;
};

struct JobCase {
    const char* name;
    QSize image;
    QPageLayout::Orientation orientation;
    // In points: 210 by 297 mm is 595.28 by 841.89, with the sides swapped for a page printed
    // landscape.
    QSizeF media;  // A4 as it lies
};

void PrintTo(const JobCase& row, std::ostream* os) {
    *os << row.name;
}

// Uses WithParamInterface because PrintJob is already a testing::Test. TestWithParam would bring
// in a second one.
class PrintJobs : public PrintJob, public testing::WithParamInterface<JobCase> {};

TEST_P(PrintJobs, PrintsOnePageInTheRightOrientation) {
    const JobCase& c = GetParam();
    const QString pdf = dir.filePath("print.pdf");
    auto sheet = std::make_shared<ScriptedSheet>(true, pdf);
    controller.setSheet(sheet);
    QSignalSpy changed(&controller, &APPrintController::printingChanged);

    ASSERT_TRUE(printAndWait(quarters(c.image.width(), c.image.height())));
    EXPECT_EQ(sheet->runs, 1);
    EXPECT_EQ(sheet->shownOn, &window);
    // Saving and printing were off while the sheet was up, and are on again.
    EXPECT_FALSE(sheet->saveMenuWhileUp);
    EXPECT_TRUE(manager.isEnableSaveMenu());
    // The two entries are read by index next, so the test has to stop if there are not exactly
    // two.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(0).front().toBool());
    EXPECT_FALSE(changed.at(1).front().toBool());
    EXPECT_FALSE(controller.isPrinting());
    // The sheet opened on the rule's orientation, and the page went out in it.
    EXPECT_EQ(sheet->shownOrientation, c.orientation);
    const APPrintGeometry& g = controller.lastGeometry();
    EXPECT_EQ(g.orientation, c.orientation);
    // Qt rounds A4 to 595 by 842 whole points, which is why a point of difference is allowed here
    // and for the page box in the file.
    EXPECT_NEAR(g.paper.width(), c.media.width(), 1.0);
    EXPECT_NEAR(g.paper.height(), c.media.height(), 1.0);
    EXPECT_TRUE(g.printable.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(g.placed));
    // Fitted: touching the printable area on the deciding side.
    const bool widthDecides =
        c.image.width() * g.printable.height() >= c.image.height() * g.printable.width();
    // The ratios were compared by cross multiplication, which needs no division. On a tie both
    // sides touch, so either branch holds.
    if (widthDecides)
        EXPECT_NEAR(g.placed.width(), g.printable.width(), 1e-6);
    else
        EXPECT_NEAR(g.placed.height(), g.printable.height(), 1e-6);
    // The centre is that of the printable area. With uneven printer margins this is not the centre
    // of the paper.
    EXPECT_NEAR(g.placed.center().x(), g.printable.center().x(), 1e-6);
    EXPECT_NEAR(g.placed.center().y(), g.printable.center().y(), 1e-6);

    // Read from the finished file, independently of what the controller says about itself. A page
    // turned in the geometry but not in the printer would fail here.
    const QSizeF box = mediaBox(pdf);
    EXPECT_NEAR(box.width(), c.media.width(), 1.0);
    EXPECT_NEAR(box.height(), c.media.height(), 1.0);
    // The orientation stays for the next print and for Page Setup.
    EXPECT_EQ(controller.printer().pageLayout().orientation(), c.orientation);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PrintJobs,
    testing::Values(JobCase{"Wide", {10000, 2000}, QPageLayout::Landscape, {841.89, 595.28}},
                    JobCase{"Tall", {2000, 10000}, QPageLayout::Portrait, {595.28, 841.89}},
                    JobCase{"Square", {1500, 1500}, QPageLayout::Landscape, {841.89, 595.28}}),
    RowName());

TEST_F(PrintJob, LargePictureGoesOutInBandsWhileTheWindowKeepsRunning) {
    const QString pdf = dir.filePath("bands.pdf");
    controller.setSheet(std::make_shared<ScriptedSheet>(true, pdf));
    // A million pixels over rows of 10000 is 100 rows a band, so the 2000 rows go out in 20 bands.
    controller.setBandPixels(10000 * 100);
    // The event loop turns between bands: a timer fires while the job is drawn.
    int ticks = 0;
    bool coveredWhileDrawing = false;
    QTimer tick;
    // An interval of zero fires on each turn of the event loop, which makes the timer a count of
    // the turns.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The timer already runs before the job and may fire before it has begun; those turns must
        // not count.
        if (!controller.isPrinting()) return;
        ++ticks;
        // The cover is looked up again on every tick because it need not exist yet when the timer
        // starts. Seeing it once during the job is enough.
        for (IIContentOverlay* cover : window.findChildren<IIContentOverlay*>())
            if (cover->isAttached() && cover->isVisible()) coveredWhileDrawing = true;
    });
    tick.start();
    ASSERT_TRUE(printAndWait(quarters(10000, 2000)));
    // Drawing the picture in one go would leave the timer no turns. The bound is well below the 20
    // bands so that timing cannot upset it.
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(coveredWhileDrawing);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_TRUE(manager.isEnableSaveMenu());
}

TEST_F(PrintJob, CancellingTheSheetPrintsNothingAndTurnsSavingBackOn) {
    auto sheet = std::make_shared<ScriptedSheet>(false);
    controller.setSheet(sheet);
    platform::ScriptedAlerts alerts;
    EXPECT_FALSE(printAndWait(quarters(100, 50)));
    EXPECT_EQ(sheet->runs, 1);
    EXPECT_FALSE(sheet->saveMenuWhileUp);
    EXPECT_TRUE(manager.isEnableSaveMenu());
    // Cancelling is the user's own choice, so the job ends with false and without a message.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(controller.isPrinting());
}

TEST_F(PrintJob, NoResultSaysSoAndShowsNoSheet) {
    auto sheet = std::make_shared<ScriptedSheet>(true, dir.filePath("none.pdf"));
    controller.setSheet(sheet);
    platform::ScriptedAlerts alerts;
    // Unlike printImageToFile, this call is given no picture and takes the stored result, of which
    // there is none here.
    controller.printPhotoFile(&window);
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, "Nothing to print.");
    EXPECT_EQ(alerts.last().window, &window);
    // The missing result has to be noticed before the sheet opens: asking for a printer first
    // would be pointless.
    EXPECT_EQ(sheet->runs, 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.pdf")));
    EXPECT_TRUE(manager.isEnableSaveMenu());
}

TEST_F(PrintJob, StoredResultIsWhatPrints) {
    QImage stitched = quarters(300, 100);
    // The rectangle covers the whole picture, so nothing is cropped and the printed width stays
    // 300 pixels.
    APPanoramaData::sharedAPPanoramaData().setBitmapImageRep(stitched, {0, 0, 300, 100});
    const QString pdf = dir.filePath("result.pdf");
    controller.setSheet(std::make_shared<ScriptedSheet>(true, pdf));
    QSignalSpy done(&controller, &APPrintController::finished);
    controller.printPhotoFile(&window);
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    EXPECT_TRUE(done.front().front().toBool());
    EXPECT_EQ(controller.lastGeometry().orientation, QPageLayout::Landscape);
    // Ties the job to the stored picture: the scale is the printable width over 300, which another
    // picture's width would not give.
    EXPECT_NEAR(controller.lastGeometry().scale, controller.lastGeometry().printable.width() / 300,
                1e-9);
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

TEST_F(PrintJob, PageWithoutRoomSaysWhyAndPrintsNothing) {
    const QString pdf = dir.filePath("noroom.pdf");
    auto sheet = std::make_shared<ScriptedSheet>(true, pdf);
    // A printer whose own margins take the whole width of the paper.
    sheet->choose = [](QPrinter& printer) {
        // A4 lying landscape is 842 points wide and 421 + 421 takes all of it. The figures are
        // passed as minimum margins because the page rule takes its margins from there and ignores
        // the ordinary ones.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(), QPageLayout::Point,
                                          QMarginsF(421, 10, 421, 10)));
    };
    controller.setSheet(sheet);
    platform::ScriptedAlerts alerts;
    EXPECT_FALSE(printAndWait(quarters(200, 100)));
    // Waited for separately, since the message may come after the signal that ended the job.
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, "No room.");
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(manager.isEnableSaveMenu());
}

TEST_F(PrintJob, PrinterThatCannotStartSaysSo) {
    // The folder does not exist, so the PDF cannot be opened. The sheet and the geometry succeed
    // and the failure comes when printing starts.
    controller.setSheet(
        std::make_shared<ScriptedSheet>(true, dir.filePath("missing/folder/print.pdf")));
    platform::ScriptedAlerts alerts;
    EXPECT_FALSE(printAndWait(quarters(200, 100)));
    ASSERT_TRUE(waitFor([&] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().message, "Print failed.");
    EXPECT_TRUE(manager.isEnableSaveMenu());
    EXPECT_FALSE(controller.isPrinting());
}

TEST_F(PrintJob, EscapeOnTheWaitWindowCancelsTheJob) {
    const QString pdf = dir.filePath("cancelled.pdf");
    controller.setSheet(std::make_shared<ScriptedSheet>(true, pdf));
    // 10000 pixels over rows of 1000 is 10 rows a band and so 100 bands, which leaves the timer
    // many turns in which to cancel.
    controller.setBandPixels(10000);
    // Cancel as soon as the first band has gone out.
    QTimer cancel;
    cancel.setInterval(0);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // The controller is new in each test, so a scale above zero belongs to this job and not to
        // an earlier one.
        if (controller.isPrinting() && controller.lastGeometry().scale > 0)
            controller.cancelPrinting();
    });
    cancel.start();
    platform::ScriptedAlerts alerts;
    EXPECT_FALSE(printAndWait(quarters(1000, 1000)));
    // The job reports false like a failed one, but a cancelled job must not put up a failure
    // message.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_TRUE(manager.isEnableSaveMenu());
}

TEST_F(PrintJob, PageSetupIsASheetOnTheSamePrintInformation) {
    // Set beforehand so that the last check can tell whether opening and rejecting the dialog left
    // the layout alone.
    controller.printer().setPageOrientation(QPageLayout::Landscape);
    controller.pageSetup(&window);
    auto* sheet = uitest::waitForVisibleChild<QPageSetupDialog>(&window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The dialog has to work on the controller's own printer. With a copy, the choices made in it
    // would not reach the next print.
    EXPECT_EQ(sheet->printer(), &controller.printer());
    sheet->reject();
    EXPECT_EQ(controller.printer().pageLayout().orientation(), QPageLayout::Landscape);
}

}  // namespace
