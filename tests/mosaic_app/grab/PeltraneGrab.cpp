// Walks Peltrane through its steps with pictures given on the command line and grabs every
// step to $TARVISSO_GRAB_DIR, for looking at the window by hand:
//   peltrane_grab BACKGROUND [TILE_PHOTO...]
// The tiles are the photos given plus pictures drawn here.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "GuideWindowController.h"
#include "IIAdjustViewController.h"
#include "IIAppDelegate.h"
#include "IIEditingViewController.h"
#include "IIMainWindow.h"
#include "IIMosaicViewController.h"
#include "IIPeltraneSteps.h"
#include "IIProgramSettings.h"
#include "IISaveViewController.h"
#include "IITileViewController.h"
#include "Panels.h"
#include "QDBordlessWindow.h"
#include "QDWaitingWindowController.h"
#include "Strings.h"
#include "WaitFor.h"
#include "WidgetGrab.h"

using namespace peltrane;

namespace {

// A picture of rings and bands in one hue family, different for every index.
QImage drawnPicture(int index) {
    QImage image(320, 240, QImage::Format_RGB32);
    // The hue moves 37 degrees per index, and 37 shares no factor with 360, so the 40 pictures
    // drawn below get 40 different hues. The remainders keep saturation within 90 to 249 and value
    // within 70 to 249, so no picture comes out grey or black. Index 1, for example, gives hue 37,
    // saturation 143, value 99.
    const QColor base =
        QColor::fromHsv((index * 37) % 360, 90 + (index * 53) % 160, 70 + (index * 29) % 180);
    image.fill(base);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The ellipses go from large to small, radii 120 by 90 down to 30 by 25, while the brush
    // lightens from 100 to 160 percent. The order matters: a larger one drawn later would cover
    // the smaller ones.
    for (int r = 0; r < 6; ++r) {
        p.setPen(Qt::NoPen);
        p.setBrush(base.lighter(100 + 12 * r));
        p.drawEllipse(QPointF(60 + (index * 23) % 200, 50 + (index * 17) % 140), 120 - 18 * r,
                      90 - 13 * r);
    }
    // The pen is still off from the loop, so the band across the bottom 40 rows gets no outline.
    p.setBrush(base.darker(140));
    p.drawRect(0, 200, 320, 40);
    return image;
}

// Returns the exit code 1, so main can report and leave in one statement.
int fail(const char* what) {
    std::fprintf(stderr, "peltrane_grab: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // argv[1] is read further down without another check, so a missing background has to end the
    // run here.
    if (argc < 2) return fail("usage: peltrane_grab BACKGROUND [TILE_PHOTO...]");
    QApplication::setApplicationName(QStringLiteral("peltrane"));
    platform::Strings::useProgram(QStringLiteral("peltrane"));
    IIProgramSettings::setCurrent(IIProgramSettings::peltrane());
    IIApplyTheme(app);
    GuideWindowController::setShowGuide(false);

    // Holds the tile folder and is removed with its contents when main returns. The photos are
    // linked into it rather than copied, so the removal takes the links and leaves the originals.
    QTemporaryDir dir;
    const QString tiles = dir.filePath(QStringLiteral("tiles"));
    QDir().mkpath(tiles);
    for (int i = 2; i < argc; ++i) {
        const QString photo = QFile::decodeName(argv[i]);
        QFile::link(photo, QDir(tiles).filePath(QFileInfo(photo).fileName()));
    }
    for (int i = 0; i < 40; ++i)
        drawnPicture(i).save(
            QDir(tiles).filePath(QStringLiteral("drawn_%1.jpg").arg(i, 2, 10, QChar('0'))));

    // Locals are destroyed in reverse order: the steps go first, then the window they point to,
    // then the delegate that was handed the window. Keep the declarations in this order.
    IIAppDelegate delegate;
    IIMainWindow window;
    IIPeltraneSteps steps(&window);
    delegate.setWindow(&window);
    window.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    window.resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(&window)) return fail("no window");
    // qWait keeps the event loop running, so pending layout and painting can finish before the
    // grab.
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step1-empty"));

    // Held by pointer so that the scripted panels can be dropped before the save step, which needs
    // the real dialog.
    auto panels = std::make_unique<platform::ScriptedPanels>();
    IIEditingViewController* edit = steps.editViewController();
    // The answer is queued before the click that asks for it; the import and the tile step both
    // work this way.
    panels->choose({QFile::decodeName(argv[1])});
    edit->importButn()->click();
    if (!uitest::waitFor([edit] { return edit->hasBackground(); }, 30000))
        return fail("no background");
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step1"));

    edit->nextButn()->click();
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step2-empty"));
    IITileViewController* tileStep = steps.tileViewController();
    // The folder itself is chosen, not its files, so the linked photos and the drawn pictures come
    // in together.
    panels->choose({tiles});
    tileStep->openButn()->click();
    if (!uitest::waitFor([tileStep] { return !tileStep->isAdding(); }, 60000))
        return fail("tiles not added");
    QTest::qWait(2500);
    uitest::writeGrab(&window, QStringLiteral("grab-step2"));

    IIMosaicViewController* mosaic = steps.mosaicViewController();
    // The wait window, grabbed with the window under it while the mosaic is built.
    QTimer waiting;
    // Polls because the wait window exists only while the mosaic is being built, and the
    // controller or its window may still be null. The first visible sighting stops the timer, so
    // one grab is made. It takes the whole screen because a widget grab would hold only one of the
    // two windows.
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        QDWaitingWindowController* wait = mosaic->waitingWindowController();
        if (!wait || !wait->window() || !wait->window()->isVisible()) return;
        waiting.stop();
        uitest::writeImage(window.screen()->grabWindow(0).toImage(),
                           QStringLiteral("grab-wait-screen"));
    });
    // Started before the click, so that a short build is not missed.
    waiting.start(20);
    tileStep->nextButn()->click();
    if (!uitest::waitFor([mosaic] { return mosaic->hasMosaic(); }, 120000))
        return fail("no mosaic");
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step3"));

    IIAdjustViewController* panel = mosaic->adjustViewController();
    panel->interlaceButton()->click();
    panel->selectShape(4);
    panel->previewButton()->click();
    // A timeout here does not end the run, unlike the waits above; the grab is made either way.
    uitest::waitFor([mosaic] { return mosaic->waitingWindowController() == nullptr; }, 120000);
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step3-shape"));
    for (int i = 0; i < 8; ++i) mosaic->zoomIn();
    QTest::qWait(300);
    uitest::writeGrab(&window, QStringLiteral("grab-step3-zoomed"));

    // The real save panel with its options.
    panels.reset();
    // Counts the save panel's grabs and so selects the next format: 0 grabs PNG and switches to
    // JPEG, 1 grabs JPEG and switches to TIFF, 2 grabs TIFF and rejects the dialog, so nothing is
    // saved.
    int grabbed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QFileDialog* dialog : window.findChildren<QFileDialog*>()) {
            if (!dialog->isVisible()) continue;
            QTest::qWait(300);
            if (grabbed == 0) {
                uitest::writeGrab(dialog, QStringLiteral("grab-save-png"));
                steps.saveViewController()->setSaveType(QStringLiteral("public.jpeg"));
            } else if (grabbed == 1) {
                uitest::writeGrab(dialog, QStringLiteral("grab-save-jpeg"));
                steps.saveViewController()->setSaveType(QStringLiteral("public.tiff"));
            } else {
                uitest::writeGrab(dialog, QStringLiteral("grab-save-tiff"));
                dialog->reject();
                poll.stop();
            }
            ++grabbed;
        }
    });
    // Runs before the click, so the ticks can work the dialog even if the click does not return
    // until it closes. Stopping the timer is also the sign the wait below looks for.
    poll.start(100);
    mosaic->saveButton()->click();
    uitest::waitFor([&] { return !poll.isActive(); }, 20000);
    QTest::qWait(300);
    // The unsaved-mosaic question of Back, as the real alert shows it.
    QTimer question;
    QObject::connect(&question, &QTimer::timeout, [&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            // Stopped before the inner wait, so no further tick handles the same box.
            question.stop();
            QTest::qWait(200);
            uitest::writeGrab(box, QStringLiteral("grab-back-question"));
            box->reject();
        }
    });
    question.start(50);
    mosaic->backButton()->click();
    uitest::waitFor([&] { return !question.isActive(); }, 10000);
    std::printf("grabs in %s\n", qPrintable(uitest::grabPath(QStringLiteral("grab-step1"))));
    // Comes last, because the Back question above needs the mosaic to count as unsaved.
    mosaic->setSaved();
    return 0;
}
