// Makes the main window's page views. Pages that later work brings are empty placeholders
// until then; each is named after the layout it stands for.
#pragma once

#include "APTypes.h"

class QWidget;

namespace APPageFactory {

// The layout name of a page: its controller's class, the vertical form for a vertical pair.
const char* layoutName(APPage page, bool vertical);

// A new page view for the content area, named after its layout.
QWidget* createPage(APPage page, bool vertical, QWidget* parent);

}  // namespace APPageFactory
