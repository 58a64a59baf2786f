// Small helpers the shell's window tests share: the start and end every such test goes through,
// the main window shown, a save that answers without a panel, and a colour comparison with a
// tolerance for smoothing and rounding.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "APPanoramaData.h"
#include "APSaveManager.h"
#include "APTheme.h"
#include "AppDelegate.h"
#include "Strings.h"
#include "UserDefaults.h"
#include "ZQVWindowController.h"

namespace shelltest {

// Answers every save with one outcome, later, and counts the saves.
class ScriptedWriter : public APSaveWriter {
  public:
    explicit ScriptedWriter(Outcome outcome) : outcome_(outcome) {}
    void save(const QImage&, QWidget*, std::function<void(Outcome, QString)> done) override {
        ++saves;
        QMetaObject::invokeMethod(
            qApp, [this, done] { done(outcome_, QString()); }, Qt::QueuedConnection);
    }
    int saves = 0;

  private:
    Outcome outcome_;
};

// Each channel within the tolerance.
inline bool nearColour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What a window test of the shell starts from: the program's look and texts, no guide sheet,
// nothing stored. False when the strings table cannot be had.
inline bool startShellTest() {
    APApplyTheme(*qApp);
    if (!platform::Strings::useProgram("tarvisso")) return false;
    platform::UserDefaults::standard().setBool("NSGuide", false);
    APPanoramaData::sharedAPPanoramaData().finish();
    return true;
}

// The main window shown as the program shows it, the delegate's, with quitting left to the test.
// False when the window never comes on screen.
inline bool showMainWindow(AppDelegate& delegate, ZQVWindowController& window) {
    delegate.setWindowController(&window);
    delegate.setTerminator([] {});
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Nothing left to save or stored for the next test.
inline void endShellTest() {
    APSaveManager& manager = APSaveManager::sharedAPSaveManager();
    manager.setIsNeedSave(false);
    manager.setIsEnableSaveMenu(false);
    APPanoramaData::sharedAPPanoramaData().finish();
}

}  // namespace shelltest
