// Small helpers the shell's window tests share: a save that answers without a panel, and a
// colour comparison with a tolerance for smoothing and rounding.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <cstdlib>
#include <functional>

#include "APSaveManager.h"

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

}  // namespace shelltest
