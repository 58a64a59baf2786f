/*
 * Turns each change of the colour settings into an undo step that holds the whole record before
 * and after it. A request is compared with the current settings and pushed as a step; the stack's
 * redo then hands the new record to apply, which stores it and tells the listener. Undo takes the
 * same path with the older record.
 */
#include "IIEditingHistory.h"

#include <QUndoCommand>

#include "Strings.h"

namespace {

class SettingsStep : public QUndoCommand {
  public:
    SettingsStep(IIEditingHistory& history, const IILomoEngineParam& before,
                 const IILomoEngineParam& after, const QString& title)
        : QUndoCommand(title), m_history(history), m_before(before), m_after(after) {}

    void undo() override { m_history.apply(m_before); }
    void redo() override { m_history.apply(m_after); }

  private:
    IIEditingHistory& m_history;
    const IILomoEngineParam m_before;
    const IILomoEngineParam m_after;
};

}  // namespace

IIEditingHistory::IIEditingHistory(Applied applied) : m_applied(std::move(applied)) {}

bool IIEditingHistory::setValue(IIColourAdjustment adjustment, std::int32_t value) {
    // An unchanged value must not reach the stack: a push would also drop the steps waiting to be
    // redone.
    if (this->value(adjustment) == value) return false;
    IILomoEngineParam next = m_settings;
    IIColourAdjustments::setValue(next, adjustment, value);
    push(next, stepTitle(adjustment));
    return true;
}

bool IIEditingHistory::restore() {
    if (!canRestore()) return false;
    push(IILomoEngineParam::defaultSettings(), restoreTitle());
    return true;
}

void IIEditingHistory::push(const IILomoEngineParam& next, const QString& title) {
    // The stack redoes the step at once, which puts `next` in place.
    m_stack.push(new SettingsStep(*this, m_settings, next, title));
}

void IIEditingHistory::setIndexQuietly(int index) {
    m_quiet = true;
    // Each step crossed calls apply, so the listener hears of every one: from index 5 to 3 it is
    // called twice, both times with true.
    m_stack.setIndex(index);
    m_quiet = false;
}

void IIEditingHistory::apply(const IILomoEngineParam& settings) {
    m_settings = settings;
    if (m_applied) m_applied(m_quiet);
}

QString IIEditingHistory::stepTitle(IIColourAdjustment adjustment) {
    return platform::IDS(IIColourAdjustments::info(adjustment).titleKey);
}

QString IIEditingHistory::restoreTitle() {
    return platform::IDS("IDS_RESTORE");
}
