/*
 * Builds what the pane tests work on: a bitmap of one colour wrapped as a canvas image, and a
 * window whose two panes each carry a tool. The window owns the view as its Qt child, while the
 * tools are shared between ShownView and the panes. The constructor shows the window and waits for
 * both contexts, so callers ask canvasAvailable() first.
 */
#include "FineTuneTestSupport.h"

#include <QVBoxLayout>
#include <cstring>

#include "PPBitmapFormat.h"
#include "PPTileImage.h"
#include "WaitFor.h"

namespace finetunetest {

std::shared_ptr<PPMultiImage> flatImage(int width, int height, QColor colour) {
    auto bitmap = PPBitmapImage::initWithType(PPBitmapFormat::kTypeRGBSkipFirst, width, height);
    if (!bitmap) return nullptr;
    const QRgb word = colour.rgb() | 0xFF000000u;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerRow(), which may be more than width * 4.
        auto* row = reinterpret_cast<QRgb*>(bitmap->data() + y * bitmap->bytesPerRow());
        for (int x = 0; x < width; ++x) row[x] = word;
    }
    auto multi = std::make_shared<PPMultiImage>();
    // Kept because the move below empties bitmap, and the image is marked complete only after it
    // has been added.
    PPBitmapImage* held = bitmap.get();
    multi->addSubImage(std::move(bitmap));
    held->setCompleted();
    return multi;
}

ShownView::ShownView(bool vertical, QSize size) : window(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new PPFineTunePointView(vertical, window.get());
    layout->addWidget(view);
    window->resize(size);
    tool1 = std::make_shared<PPFineTunePointTool>(view->imageView1());
    tool2 = std::make_shared<PPFineTunePointTool>(view->imageView2());
    view->imageView1()->setTool(tool1);
    view->imageView2()->setTool(tool2);
    tool1->loadBox();
    tool2->loadBox();
    window->show();
    uitest::waitFor(
        [&] { return view->imageView1()->hasContext() && view->imageView2()->hasContext(); });
}

// Takes the tools off the panes while the window is still alive; the members are destroyed after
// this body, tools before window.
ShownView::~ShownView() {
    if (view != nullptr) {
        view->imageView1()->setTool(nullptr);
        view->imageView2()->setTool(nullptr);
    }
}

bool canvasAvailable() {
    return PPImageView::isOpenGLAvailable();
}

}  // namespace finetunetest
