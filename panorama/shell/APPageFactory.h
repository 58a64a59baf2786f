// Makes the main window's page views. Pages that later work brings are empty placeholders
// until then; each is named after the layout it stands for.
#pragma once

#include "APTypes.h"

class APFineTunePointHost;
class QWidget;

namespace APPageFactory {

// The layout name of a page: its controller's class, the vertical form for a vertical pair.
const char* layoutName(APPage page, bool vertical);

// A new page view for the content area, named after its layout. The control-point page works
// for `fineTunePointHost`; without one it is a placeholder.
QWidget* createPage(APPage page, bool vertical, QWidget* parent,
                    APFineTunePointHost* fineTunePointHost = nullptr);

}  // namespace APPageFactory
