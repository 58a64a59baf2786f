#pragma once

// The few desktop services the shared windows use, in one place.

#include <QRectF>
#include <QString>

namespace uiplatform {

// Between y-down and y-up in a space of the given height (its own inverse).
QRectF flipRect(const QRectF& rect, double spaceHeight);

// The program's text for an "IDS_" key.
QString text(const char* key);

// A boolean user default; `present` tells whether the key was there.
bool readBool(const char* key, bool* present);
void writeBool(const char* key, bool value);

// A nested event loop that serves posted calls and timers; a stop that comes before run makes
// run return at once.
class ModalLoop {
  public:
    ModalLoop();
    ~ModalLoop();
    void run();
    void stop();

  private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace uiplatform
