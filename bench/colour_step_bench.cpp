// Times one recompute of the colour-adjustment page on a large panorama: from the release of a
// slider to the new picture painted in the page's image view, with the page in a window, the
// wait window, the worker and the hand-over to the main thread all included. Everything runs
// on one core. Also prints the engine run alone for comparison.
//
// Usage: colour_step_bench [--size WxH] [--runs N] [--core C] [--photo FILE] [--grab FILE.png]
//   --size   the generated panorama (default 14000x3572, 50 MP)
//   --core   the core it runs on (default 0)
//   --photo  a picture file to adjust instead of the generated one
//   --grab   writes the window after the last run to a PNG (for looking at the page)
#include <sched.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleFactory>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "ColourStepFixtures.h"
#include "IIAdjustmentSlider.h"
#include "IIColourRun.h"
#include "IIEditingHost.h"
#include "IIEditingViewController.h"
#include "IIImageView.h"
#include "Strings.h"

namespace {

class BenchHost : public IIEditingHost {
  public:
    QImage resultBitmapRep() override { return stored; }
    void setResultBitmapRep(const QImage& bitmap) override { stored = bitmap; }
    bool isNeedSave() const override { return needSave; }
    void setIsNeedSave(bool value) override { needSave = value; }
    void savePotoFile(const QImage&) override {}
    void savePhoto(const QImage&, std::function<void(int64_t)> done) override { done(2); }
    void windowControllerFinished(int64_t) override {}
    void closeEnhancementView() override {}

    QImage stored;
    bool needSave = false;
};

// Notes when the image view has painted the picture the host now stores.
class PaintWatch : public QObject {
  public:
    PaintWatch(IIImageView* view, BenchHost& host) : m_view(view), m_host(host) {
        view->installEventFilter(this);
    }
    void arm() { m_painted = false; }
    bool painted() const { return m_painted; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_view || event->type() != QEvent::Paint || m_inPaint) return false;
        // Paint first, then look at the clock.
        m_inPaint = true;
        static_cast<QObject*>(m_view)->event(event);
        m_inPaint = false;
        if (m_view->image().cacheKey() == m_host.stored.cacheKey()) m_painted = true;
        return true;
    }

  private:
    IIImageView* m_view;
    BenchHost& m_host;
    bool m_painted = false;
    bool m_inPaint = false;
};

// Tarvisso's dark look, as the program sets it at start-up.
void darkTheme(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor text(224, 224, 224);
    p.setColor(QPalette::Window, QColor(44, 44, 44));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 56, 56));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(59, 130, 214));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    app.setPalette(p);
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 14000, height = 3572, runs = 3, core = 0;
    std::string photo, grab;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--photo" && i + 1 < argc) {
            photo = argv[++i];
        } else if (arg == "--core" && i + 1 < argc) {
            core = std::atoi(argv[++i]);
        } else if (arg == "--grab" && i + 1 < argc) {
            grab = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--size WxH] [--runs N] [--core C] [--photo FILE] [--grab FILE]\n",
                argv[0]);
            return 2;
        }
    }

    // One core for everything: the page, its worker and the painting.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) {
        std::fprintf(stderr, "cannot run on core %d\n", core);
        return 2;
    }

    QApplication app(argc, argv);
    darkTheme(app);
    platform::Strings::useProgram(QStringLiteral("tarvisso"));

    BenchHost host;
    if (!photo.empty()) {
        QImageReader::setAllocationLimit(0);
        QImageReader reader(QString::fromStdString(photo));
        reader.setAutoTransform(true);
        host.stored = reader.read().convertToFormat(QImage::Format_RGB888);
        if (host.stored.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", photo.c_str());
            return 1;
        }
    } else {
        host.stored = colourstep::panoramaPicture(width, height);
        if (host.stored.isNull()) {
            std::fprintf(stderr, "cannot allocate %d x %d\n", width, height);
            return 1;
        }
    }
    width = host.stored.width();
    height = host.stored.height();
    const double megapixels = static_cast<double>(width) * height / 1e6;

    QMainWindow window;
    auto* page = new IIEditingViewController(host, &window);
    window.setCentralWidget(page->view());
    window.resize(1440, 900);
    window.show();
    page->updateEditingImageUI();
    PaintWatch watch(page->imageView(), host);
    for (int i = 0; i < 20; ++i) app.processEvents();

    IIAdjustmentSlider* slider = page->slider(IIColourAdjustment::Saturation);
    double best = 1e30, total = 0, first = 0, handedOver = 0;
    QElapsedTimer timer;
    double storedAt = 0;
    QObject::connect(page, &IIEditingViewController::runFinished, page,
                     [&](bool) { storedAt = seconds(timer); });
    // The worker asks for the new picture as it begins.
    std::atomic<double> workerAt{0};
    double workerBegan = 0;
    page->colourRun()->setBitmapFactory([&](int w, int h) {
        workerAt = seconds(timer);
        return IIColourRun::newBitmap(w, h);
    });
    for (int run = 0; run <= runs; ++run) {
        // The user lets go of the saturation slider at a new value; the temperature, tint
        // and brightness were set before, so all stages run.
        if (run == 0) {
            page->setTemperature(6200);
            page->setTint(22);
            page->setBrightness(15);
            // The three changes come together and make one run.
            while (page->isRunning() || page->completedRuns() < 1) app.processEvents();
        }
        slider->setValue(10 + 10 * run);
        watch.arm();
        const int before = page->completedRuns();
        timer.start();
        const QPointF at(slider->rect().center());
        QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &release);
        while (!(watch.painted() && page->completedRuns() > before)) app.processEvents();
        const double took = seconds(timer);
        if (run == 0) {
            first = took;
            continue;
        }
        best = std::min(best, took);
        total += took;
        handedOver += storedAt;
        workerBegan += workerAt;
    }

    // The engine and the picture hand-over alone, on the same core.
    IILomoEngineParam settings = page->engineParam();
    QElapsedTimer engineTimer;
    engineTimer.start();
    const QImage direct = page->colourRun()->run(settings);
    const double engineRun = seconds(engineTimer);

    std::printf(
        "colour step, slider release to the new picture painted, %d x %d (%.1f MP), one core\n",
        width, height, megapixels);
    std::printf("first %.3f s; then best %.3f s, mean %.3f s over %d runs\n", first, best,
                total / runs, runs);
    std::printf(
        "mean times from the release: worker begins %.3f s, picture stored and set in the "
        "view %.3f s\n",
        workerBegan / runs, handedOver / runs);
    std::printf("the page's engine run alone (copy, engine, red-blue turn): %.3f s = %.1f MP/s\n",
                engineRun, megapixels / engineRun);

    if (!grab.empty()) {
        for (int i = 0; i < 20; ++i) app.processEvents();
        if (!window.grab().save(QString::fromStdString(grab))) {
            std::fprintf(stderr, "cannot write %s\n", grab.c_str());
            return 1;
        }
    }
    return direct.isNull() ? 1 : 0;
}
