// What the control-point pane tests share: flat canvas images and a shown two-pane view.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "PPFineTunePointTool.h"
#include "PPFineTunePointView.h"
#include "PPMultiImage.h"

namespace finetunetest {

// A canvas image of one colour, stored width x height, RGB without alpha.
std::shared_ptr<PPMultiImage> flatImage(int width, int height,
                                        QColor colour = QColor(90, 110, 130));

// A window holding a two-pane view of the given size, shown and drawn once.
struct ShownView {
    explicit ShownView(bool vertical, QSize size);
    ~ShownView();
    std::unique_ptr<QWidget> window;
    PPFineTunePointView* view = nullptr;
    // Each pane with a tool and its three markers, as the page sets them up.
    std::shared_ptr<PPFineTunePointTool> tool1, tool2;
};

// Whether a canvas can be shown here at all (OpenGL on this display).
bool canvasAvailable();

}  // namespace finetunetest
