/*
 * Runs the flow between pages. For each page it records whether it exists, is hidden and how high
 * it is stacked, while the host handles the real views; add, drop and setHidden keep the two in
 * step. The show and close methods combine these and then set page_, with the save flags and
 * engine clean-up where the step needs them. reset puts the records back to the Wizard page.
 */
#include "APPageSwitcher.h"

APPageSwitcher::APPageSwitcher(APPageHost& host, APSaveFlags& saveFlags)
    : host_(host), saveFlags_(saveFlags) {}

// Only records and flags change here; the host is not called, so its views must be brought to the
// same state separately.
void APPageSwitcher::reset() {
    exists_.fill(false);
    hidden_.fill(false);
    exists_[index(APPage::Wizard)] = true;
    stacked_[index(APPage::Wizard)] = nextStack_++;
    setFlags(false, false, false);
    page_ = APPage::Wizard;
    fullScreen_ = false;
    setTool_ = false;
}

// The highest stack number among pages that exist and are not hidden wins. With the result page at
// 2 and the manual page at 3, the manual page is on top until it is hidden. If none qualifies,
// page_ is the answer.
APPage APPageSwitcher::visiblePage() const {
    int best = -1;
    for (int i = 0; i < kAPPageCount; ++i) {
        if (!exists_[i] || hidden_[i]) continue;
        if (best < 0 || stacked_[i] > stacked_[best]) best = i;
    }
    return best < 0 ? page_ : static_cast<APPage>(best);
}

// An existing page is dropped first, so the host does not get a second view of it, and the new one
// goes on top of the stack.
void APPageSwitcher::add(APPage page, bool vertical) {
    if (exists_[index(page)]) drop(page);
    host_.addPage(page, vertical);
    exists_[index(page)] = true;
    hidden_[index(page)] = false;
    stacked_[index(page)] = nextStack_++;
}

void APPageSwitcher::drop(APPage page) {
    if (!exists_[index(page)]) return;
    host_.dropPage(page);
    exists_[index(page)] = false;
    hidden_[index(page)] = false;
}

// Showing a page again does not raise it, since stack numbers are given out on adding; pages above
// it have to be hidden or dropped.
void APPageSwitcher::setHidden(APPage page, bool hidden) {
    if (!exists_[index(page)]) return;
    host_.setPageHidden(page, hidden);
    hidden_[index(page)] = hidden;
}

void APPageSwitcher::setFlags(bool fullScreenMenu, bool saveMenu, bool needSave) {
    saveFlags_.setIsEnableSaveMenu(saveMenu);
    saveFlags_.setIsNeedSave(needSave);
    fullScreenMenu_ = fullScreenMenu;
}

bool APPageSwitcher::importPhotos() {
    if (page_ != APPage::Wizard && page_ != APPage::MediaSelection) return false;
    if (!hasPage(APPage::MediaSelection)) {
        add(APPage::MediaSelection);
        page_ = APPage::MediaSelection;
    }
    drop(APPage::Wizard);
    return true;
}

void APPageSwitcher::stitchRunStarted() {
    setFlags(false, false, false);
}

void APPageSwitcher::stitchRunSucceeded() {
    setFlags(true, true, true);
}

void APPageSwitcher::panoramaEdited() {
    saveFlags_.setIsNeedSave(true);
}

void APPageSwitcher::showEditingView() {
    if (!hasPage(APPage::Editing)) add(APPage::Editing);
    host_.updatePage(APPage::Editing);
    setHidden(APPage::MediaSelection, true);
    page_ = APPage::Editing;
}

// Both pages that work on the result go before newPanorama releases the engine and clears it.
void APPageSwitcher::closeEditingView() {
    drop(APPage::Editing);
    drop(APPage::ManualFineTune);
    setHidden(APPage::MediaSelection, false);
    page_ = APPage::MediaSelection;
    newPanorama();
}

void APPageSwitcher::showManualFineTuneView() {
    host_.closeStitchingWindow();
    if (!hasPage(APPage::ManualFineTune)) {
        setTool_ = true;
        add(APPage::ManualFineTune);
    }
    host_.focusPage(APPage::ManualFineTune);
    host_.updatePage(APPage::ManualFineTune);
    // Runs only for a newly added page, because loading the seams drops all control points; later
    // visits keep them. It follows updatePage since the seams are placed by the height of the
    // picture on the canvas.
    if (setTool_) host_.initManualTool();
    setTool_ = false;
    setHidden(APPage::ManualFineTune, false);
    setHidden(APPage::Editing, true);
    // Save and Print are off while the stored panorama is being edited, but it stays marked
    // unsaved: quitting from here must still ask.
    setFlags(false, false, saveFlags_.isNeedSave());
    page_ = APPage::ManualFineTune;
}

void APPageSwitcher::closeManualFineTuneView() {
    host_.updatePage(APPage::Editing);
    setHidden(APPage::Editing, false);
    // Hidden rather than dropped, so the tool's state lasts until the next visit.
    setHidden(APPage::ManualFineTune, true);
    setFlags(true, true, true);
    page_ = APPage::Editing;
}

// Built anew for each pair, as the layout depends on vertical.
void APPageSwitcher::showFineTunePointView(bool vertical) {
    add(APPage::FineTunePoint, vertical);
    setHidden(APPage::ManualFineTune, true);
    page_ = APPage::FineTunePoint;
}

void APPageSwitcher::closeFineTunePointView() {
    drop(APPage::FineTunePoint);
    setHidden(APPage::ManualFineTune, false);
    page_ = APPage::ManualFineTune;
}

void APPageSwitcher::showEnhancementView() {
    add(APPage::Enhancement);
    host_.updatePage(APPage::Enhancement);
    setHidden(APPage::MediaSelection, true);
    drop(APPage::Editing);
    drop(APPage::ManualFineTune);
    // The engine is released only after the manual page, whose tool uses it, is gone. The result
    // is not cleared here, unlike in newPanorama.
    host_.uninitStitch();
    page_ = APPage::Enhancement;
}

void APPageSwitcher::closeEnhancementView() {
    drop(APPage::Enhancement);
    setHidden(APPage::MediaSelection, false);
    setFlags(false, false, false);
    page_ = APPage::MediaSelection;
    newPanorama();
}

void APPageSwitcher::showFullScreenWindow() {
    if (fullScreen_) return;
    host_.openFullScreen();
    fullScreen_ = true;
}

void APPageSwitcher::closeFullScreenWindow() {
    if (!fullScreen_) return;
    host_.closeFullScreen();
    // The result page, if there is one, is refreshed after the viewer has closed.
    if (hasPage(APPage::Editing)) host_.updatePage(APPage::Editing);
    fullScreen_ = false;
}

void APPageSwitcher::newPanorama() {
    setFlags(false, false, false);
    host_.uninitStitch();
    host_.clearResult();
}

void APPageSwitcher::finished(QObject* sender, int64_t code, bool hasResult) {
    switch (code) {
        case APFinishSave:
            host_.saveResult(sender);
            break;
        // The result page is put up before the sender's window closes.
        case APFinishEdit:
            showEditingView();
            host_.closeSubWindow(sender);
            break;
        case APFinishFullScreen:
            if (hasResult) showFullScreenWindow();
            break;
        case APFinishStitchFailed:
        case APFinishStitchCancelled:
            host_.closeSubWindow(sender);
            break;
        default:
            break;
    }
}

bool APPageSwitcher::canStartNewPanorama() const {
    return (page_ == APPage::Editing || page_ == APPage::Enhancement) && fullScreenMenu_ &&
           !fullScreen_;
}
