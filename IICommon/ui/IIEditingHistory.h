#pragma once

#include <QString>
#include <QUndoStack>
#include <functional>

#include "IIColourAdjustment.h"
#include "IILomoEngineParam.h"

// The settings of the colour-adjustment page and their undo history, apart from any widget.
// Every change is one step on the stack. A step holds the settings before and after it, and
// undoing or redoing it only puts one of them in place: nothing is registered from inside the
// stack, so the history stays in order.
class IIEditingHistory {
  public:
    // Called after every change of the settings: a new step, an undo, a redo. `quiet` is true
    // for the moves of setIndexQuietly.
    using Applied = std::function<void(bool quiet)>;

    explicit IIEditingHistory(Applied applied = {});
    IIEditingHistory(const IIEditingHistory&) = delete;
    IIEditingHistory& operator=(const IIEditingHistory&) = delete;

    const IILomoEngineParam& settings() const { return m_settings; }
    std::int32_t value(IIColourAdjustment adjustment) const {
        return IIColourAdjustments::value(m_settings, adjustment);
    }

    // One step setting one value; false, with nothing registered, when it already holds it.
    bool setValue(IIColourAdjustment adjustment, std::int32_t value);
    // One step back to the defaults, undone as a whole; false when they hold already.
    bool restore();
    // Restore is offered while the settings differ from the defaults.
    bool canRestore() const { return !IILomoEngineParam::isDefaultSettings(m_settings); }

    QUndoStack& undoStack() { return m_stack; }
    // Undoes or redoes steps up to `index`, telling the listener with quiet set (the settings
    // of a picture already shown are put back).
    void setIndexQuietly(int index);

    // The step titles: the adjustment's title, "IDS_RESTORE" for Restore.
    static QString stepTitle(IIColourAdjustment adjustment);
    static QString restoreTitle();

    // Puts a record in place without registering a step; the stack's steps call it.
    void apply(const IILomoEngineParam& settings);

  private:
    void push(const IILomoEngineParam& next, const QString& title);

    IILomoEngineParam m_settings;
    QUndoStack m_stack;
    Applied m_applied;
    bool m_quiet = false;
};
