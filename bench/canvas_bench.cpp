// Times the OpenGL canvas: a 100-megapixel panorama (generated, or a picture file) uploaded
// into textures with the first frame drawn, then the frame time while panning at fit and at
// 1:1. Run it under a display (xvfb-run -a -s '-screen 0 1920x1080x24' canvas_bench).
// Usage: canvas_bench [--width N] [--height N] [--view WxH] [--frames N] [--grab DIR] [FILE]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QOpenGLWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "BenchMemory.h"
#include "PPImageView.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "ViewBenchOptions.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A panorama-like picture: a sky ramp over a ridge of hills and a darker ground, with fine
// detail so that filtering has something to do.
QImage MakePanorama(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const double v = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            const double ridge = 0.55 + 0.08 * std::sin(u * 40.0) + 0.04 * std::sin(u * 173.0);
            const int grain = ((x * 7 + y * 13) & 15);
            if (v < ridge) {
                row[x] = qRgb(90 + static_cast<int>(80 * v) + grain / 4,
                              140 + static_cast<int>(70 * v) + grain / 4, 230 - grain / 4);
            } else {
                row[x] = qRgb(60 + grain, 90 + static_cast<int>(40 * u) + grain, 40 + grain);
            }
        }
    }
    return img;
}

// Waits for the next frame the view's layer shows.
void WaitFrame(PPImageView& view) {
    QEventLoop loop;
    QObject::connect(view.openGLLayer(), &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    view.openGLLayer()->update();
    loop.exec();
}

// Mean milliseconds per frame while the view pans by `step` points a frame.
double PanFrames(PPImageView& view, int frames, QPointF step) {
    WaitFrame(view);
    const double t0 = Now();
    for (int i = 0; i < frames; ++i) {
        // Back and forth, so the pan never stops at an edge.
        const QPointF s = (i / 50) % 2 == 0 ? step : -step;
        view.moveFocusDelta(s);
        WaitFrame(view);
    }
    return (Now() - t0) * 1000.0 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    ViewBenchOptions options(20000, 5000, 1600, 900);
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else {
            options.take(argc, argv, i);
        }
    }
    const std::string& file = options.file;
    const std::string& grabDir = options.grabDir;
    const int viewW = options.viewW, viewH = options.viewH;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!PPImageView::isOpenGLAvailable()) {
        std::fprintf(stderr, "canvas_bench: no OpenGL on this display\n");
        return 1;
    }

    double t = Now();
    QImage picture =
        file.empty() ? MakePanorama(options.width, options.height)
                     : QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "canvas_bench: cannot read %s\n", file.c_str());
        return 1;
    }
    const double makeS = Now() - t;

    PPImageView view;
    view.setBackgroundColor(QColor(40, 40, 40));
    view.resize(viewW, viewH);
    view.show();
    WaitFrame(view);  // the context exists from here on
    // What a frame costs without a picture: clearing and showing the window.
    const double emptyMs = PanFrames(view, 60, QPointF(0, 0));

    t = Now();
    auto bitmap = std::make_unique<PPBitmapImage>();
    if (!bitmap->setQImage(picture)) return 1;
    bitmap->setCompleted();
    PPBitmapImage* shown = bitmap.get();
    auto multi = std::make_shared<PPMultiImage>();
    multi->addSubImage(std::move(bitmap));
    view.setImage(multi);
    view.zoomToFit();
    WaitFrame(view);
    const double firstS = Now() - t;
    if (!grabDir.empty())
        view.grabFramebuffer().save(QString::fromStdString(grabDir + "/canvas-bench-fit.png"));

    const double fitMs = PanFrames(view, frames, QPointF(4, 0));
    view.zoomToActual();
    WaitFrame(view);
    if (!grabDir.empty())
        view.grabFramebuffer().save(QString::fromStdString(grabDir + "/canvas-bench-1to1.png"));
    const double actualMs = PanFrames(view, frames, QPointF(25, 0));

    std::printf("canvas_bench: picture %d x %d (%.1f MP, %s), view %d x %d\n", picture.width(),
                picture.height(), picture.width() * static_cast<double>(picture.height()) / 1e6,
                file.empty() ? "generated" : file.c_str(), viewW, viewH);
    std::printf("  make picture          %8.3f s\n", makeS);
    std::printf("  upload + first frame  %8.3f s  (%zu tiles, %d failed)\n", firstS,
                shown->tileCount(), shown->failedTileCount());
    std::printf("  empty frame           %8.2f ms/frame\n", emptyMs);
    std::printf("  pan at fit (%.4f)    %8.2f ms/frame over %d frames\n", view.slideMin(), fitMs,
                frames);
    std::printf("  pan at 1:1            %8.2f ms/frame over %d frames\n", actualMs, frames);
    std::printf("  peak memory           %8.0f MB\n", PeakMb());
    return 0;
}
