// The main window's page switches and sub-window result codes, apart from any widget: it keeps
// which pages exist and show, the page on top and the flags, and tells a host what to do with
// the pages' widgets.
#pragma once

#include <array>
#include <cstdint>

#include "APSaveFlags.h"
#include "APTypes.h"

class QObject;

// What the switcher asks of the window that holds the pages.
class APPageHost {
  public:
    virtual ~APPageHost() = default;
    // Creates the page (the vertical form for a vertical fine-tune point pair), sizes it to the
    // content area and adds it.
    virtual void addPage(APPage page, bool vertical) = 0;
    // Takes the page's view out of the content area; the controller goes later (deferred), so a
    // page may ask for its own drop from inside its own callback.
    virtual void dropPage(APPage page) = 0;
    virtual void setPageHidden(APPage page, bool hidden) = 0;
    virtual void focusPage(APPage page) = 0;
    // Shows the stored result again on the page (result, manual or colour-adjustment page).
    virtual void updatePage(APPage page) = 0;
    virtual void initManualTool() = 0;
    virtual void closeStitchingWindow() = 0;
    // Closes a sub-window that reported a result code (the stitching window).
    virtual void closeSubWindow(QObject* sender) = 0;
    virtual void uninitStitch() = 0;
    // Clears the result store (the panorama is thrown away).
    virtual void clearResult() = 0;
    virtual void openFullScreen() = 0;
    virtual void closeFullScreen() = 0;
    virtual void saveResult(QObject* sender) = 0;
};

class APPageSwitcher {
  public:
    APPageSwitcher(APPageHost& host, APSaveFlags& saveFlags);

    // Start-up: the start panel on top, nothing to save or show.
    void reset();

    APPage currentPage() const { return page_; }
    bool hasPage(APPage page) const { return exists_[index(page)]; }
    bool isPageHidden(APPage page) const { return hidden_[index(page)]; }
    // The page whose view is visible on top of the content area.
    APPage visiblePage() const;
    bool isEnableFullScreenMenu() const { return fullScreenMenu_; }
    void setIsEnableFullScreenMenu(bool value) { fullScreenMenu_ = value; }
    bool bFullScreen() const { return fullScreen_; }
    bool isSetTool() const { return setTool_; }
    const APSaveFlags& saveFlags() const { return saveFlags_; }

    // Photos arrive (open panel, drop, open-files request): taken only on pages 0 and 1. The
    // first import adds the selection page and takes the start panel away.
    bool importPhotos();

    // What the stitch run sets: all flags off as it starts, on when it succeeds.
    void stitchRunStarted();
    void stitchRunSucceeded();

    // The correction pages change the stored panorama in place: each accepted edit marks it
    // unsaved, so quitting from those pages asks.
    void panoramaEdited();

    void showEditingView();
    void closeEditingView();
    void showManualFineTuneView();
    void closeManualFineTuneView();
    void showFineTunePointView(bool vertical);
    void closeFineTunePointView();
    void showEnhancementView();
    void closeEnhancementView();
    void showFullScreenWindow();
    void closeFullScreenWindow();
    void newPanorama();

    // windowController:finished: of the sub-windows and pages; hasResult: the result store holds a
    // panorama (code 2 opens the viewer only then).
    void finished(QObject* sender, int64_t code, bool hasResult);

    // New asks a save question as a sheet: never behind the full-screen viewer.
    bool canStartNewPanorama() const;

  private:
    static int index(APPage page) { return static_cast<int>(page); }
    void add(APPage page, bool vertical = false);
    void drop(APPage page);
    void setHidden(APPage page, bool hidden);
    void setFlags(bool fullScreenMenu, bool saveMenu, bool needSave);

    APPageHost& host_;
    APSaveFlags& saveFlags_;
    APPage page_ = APPage::Wizard;
    std::array<bool, kAPPageCount> exists_{};
    std::array<bool, kAPPageCount> hidden_{};
    // Stacking order: a page added later lies above the earlier ones.
    std::array<int64_t, kAPPageCount> stacked_{};
    int64_t nextStack_ = 0;
    bool fullScreenMenu_ = false;
    bool fullScreen_ = false;
    bool setTool_ = false;
};
