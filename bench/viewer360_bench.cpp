// Times the turning 360-degree view: a 20,000 x 2,500 panorama (generated, or a picture file)
// made into textures with the first frame drawn, then the frames a second the view shows
// while it turns (paced by its own timer, as the program runs it) and how many it could draw
// when asked for the next frame as soon as one is shown. Run it under a display
// (xvfb-run -a -s '-screen 0 1920x1080x24' viewer360_bench).
// Usage: viewer360_bench [--width N] [--height N] [--view WxH] [--max-texture N]
//                        [--seconds S] [--grab DIR [--yaw DEGREES]] [FILE]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "CustomQCView.h"
#include "FullScreenMOV.h"
#include "PVShareGLContext.h"
#include "PanoramicCylinder.h"
#include "ViewBenchOptions.h"

namespace {

// A ring-like panorama in the engine's own layout (24-bit RGB): sky over hills over ground,
// closing round at its two ends, with fine detail for minification to shimmer with.
QImage MakePanorama(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        const double v = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            const double ridge = 0.45 + 0.08 * std::sin(u * 2 * std::numbers::pi * 7) +
                                 0.03 * std::sin(u * 2 * std::numbers::pi * 61);
            const int grain = (x * 7 + y * 13) & 15;
            const bool post = x % 400 < 6 && v > ridge - 0.1;
            uchar* p = row + 3 * x;
            if (post) {
                p[0] = p[1] = p[2] = 240;
            } else if (v < ridge) {
                p[0] = static_cast<uchar>(90 + 80 * v + grain / 4);
                p[1] = static_cast<uchar>(140 + 70 * v + grain / 4);
                p[2] = static_cast<uchar>(230 - grain / 4);
            } else {
                p[0] = static_cast<uchar>(60 + grain);
                p[1] =
                    static_cast<uchar>(90 + 20 * (1 - std::cos(u * 2 * std::numbers::pi)) + grain);
                p[2] = static_cast<uchar>(40 + grain);
            }
        }
    }
    return img;
}

// Frames shown during `seconds` of running the event loop.
double FramesPerSecond(CustomQCView* view, double seconds, bool asFastAsShown) {
    int frames = 0;
    QMetaObject::Connection counting = QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] {
        ++frames;
        if (asFastAsShown) view->update();
    });
    QElapsedTimer clock;
    clock.start();
    view->update();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = clock.elapsed() / 1000.0;
    QObject::disconnect(counting);
    return frames / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    ViewBenchOptions options(20000, 2500, 1280, 720);
    int maxTexture = 0;
    double grabYaw = -1.0;
    double seconds = 5.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--yaw" && i + 1 < argc) {
            grabYaw = std::atof(argv[++i]);
        } else if (a == "--max-texture" && i + 1 < argc) {
            maxTexture = std::atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            options.take(argc, argv, i);
        }
    }
    const std::string& file = options.file;
    const std::string& grabDir = options.grabDir;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!PVShareGLContext::isOpenGLAvailable()) {
        std::fprintf(stderr, "viewer360_bench: no OpenGL on this display\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const QImage picture = file.empty() ? MakePanorama(options.width, options.height)
                                        : QImage(QString::fromStdString(file));
    if (picture.isNull()) {
        std::fprintf(stderr, "viewer360_bench: cannot read %s\n", file.c_str());
        return 1;
    }
    const double makeS = clock.elapsed() / 1000.0;

    // The composition gets the view size; the strips above and below come on top.
    FullScreenMOV view(picture);
    view.resize(options.viewW,
                options.viewH + FullScreenMOV::kTopStrip + FullScreenMOV::kBottomStrip);
    view.show();
    clock.restart();
    view.updateQCView();
    auto* gl = view.compositionView();
    if (maxTexture > 0) gl->setMaxTextureSizeLimit(maxTexture);
    {
        QEventLoop loop;
        QObject::connect(gl, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double firstS = clock.elapsed() / 1000.0;
    const auto& plan = gl->texturePlan();

    view.playPauseAction();  // as the heads-up window does
    const double paced = FramesPerSecond(gl, seconds, false);
    const double yaw = gl->camera().yaw();
    const double unpaced = FramesPerSecond(gl, seconds, true);
    if (!grabDir.empty()) {
        if (grabYaw >= 0.0) {
            view.playPauseAction();
            gl->camera().setYaw(grabYaw);
        }
        gl->grabFramebuffer().save(QString::fromStdString(grabDir + "/viewer360-bench.png"));
        view.grab().save(QString::fromStdString(grabDir + "/viewer360-bench-window.png"));
    }

    std::printf("panorama %dx%d (%s %.2f s), view %dx%d\n", picture.width(), picture.height(),
                file.empty() ? "generated" : "read", makeS, gl->width(), gl->height());
    std::printf("textures %zu (%d x %d, scale %.3f), %d triangles\n", plan.tiles.size(),
                plan.columns, plan.rows, plan.scale, PanoramicCylinder::make(plan).triangleCount());
    std::printf("first frame (textures made)  %.2f s\n", firstS);
    std::printf("playing, own pacing          %.1f fps (turned to %.1f degrees)\n", paced, yaw);
    std::printf("playing, as fast as shown    %.1f fps\n", unpaced);
    // llvmpipe draws on every core: on a busy machine the figures fall with the load.
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("load average                 %.1f\n", load[0]);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory                  %.0f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
