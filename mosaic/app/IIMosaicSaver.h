// The mosaic page's save roads: Save As through the save panel, and the unsaved-changes
// question that quitting, logging out and leaving the step ask. Every panel and alert is a
// sheet on the window; the answers come through completions.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace peltrane {

class IISaveViewController;

enum class IISaveResult { Cancelled, Written, Failed };
enum class IIUnsavedAnswer { Saved, Discarded, Stay };

// The save panel (the accessory reset first); on OK writes the image as the accessory says,
// the type following the chosen filter. A failed write shows "IDS_SAVE_FAILED".
void IISaveMosaicAs(QWidget* window, IISaveViewController* accessory, const QImage& image,
                    std::function<void(IISaveResult)> done);

// "IDS_SAVE_WARNING" with Save, Cancel and Don't Save; Save goes through IISaveMosaicAs and
// answers Saved only once the file is written (a cancelled or failed save answers Stay).
void IIAskUnsaved(QWidget* window, IISaveViewController* accessory, const QImage& image,
                  std::function<void(IIUnsavedAnswer)> done);

// Leaving step 3 (Back, Start Over) with a mosaic: asks when it is unsaved. leave(true) when
// the page may go (nothing unsaved, saved or discarded: the page then clears its flag);
// leave(false) keeps the page and its unsaved mosaic.
void IILeaveMosaic(QWidget* window, IISaveViewController* accessory, const QImage& image,
                   bool unsaved, std::function<void(bool leave)> leave);

}  // namespace peltrane
