// Open and save panels: Qt's own (non-native) QFileDialog so an accessory widget can sit in
// it, window-modal as a sheet on the given window, reporting through a completion. Tests install
// ScriptedPanels, which answers without a person and records what was asked.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// A filter of the panel: a title and the extensions it allows, without dots ("jpg", "jpeg").
struct FileFilter {
    QString title;
    QStringList extensions;
};

struct PanelRequest {
    enum class Kind { Open, Save };

    Kind kind = Kind::Open;
    QPointer<QWidget> window;  // the sheet's window; null: application-modal
    QString title;
    QString prompt;                   // the accept button's title; empty: the panel's own
    QString directory;                // start folder; empty: the panel's choice
    QString fileName;                 // save: the proposed name
    std::vector<FileFilter> filters;  // first is selected; empty: every file
    bool allowOtherTypes = true;      // open: also offer "all files"
    bool multipleSelection = false;   // open
    bool chooseDirectories = false;   // open: folders instead of files
    // Shown below the file list. Borrowed: after the panel has closed (and after the
    // completion) it is taken out of the panel again, unparented and hidden.
    QPointer<QWidget> accessory;
};

struct PanelResult {
    bool accepted = false;
    QStringList paths;  // absolute; save: one path, with the chosen filter's extension
    int filter = -1;    // index of the chosen filter in the request, -1 for none
};

// What an accessory may change while its panel is open (a format menu choosing the type).
class PanelControl : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Selects a filter of the request; the save panel proposes its first extension.
    virtual void selectFilter(int index) = 0;
    virtual void setFileName(const QString& name) = 0;
    virtual QString fileName() const = 0;
};

class PanelPresenter {
  public:
    using Done = std::function<void(const PanelResult&)>;
    virtual ~PanelPresenter() = default;
    // Calls `prepare` (if any) with the live panel's control before the panel shows, then
    // `done` exactly once, later. The control is destroyed with the panel.
    virtual void present(const PanelRequest& request, std::function<void(PanelControl*)> prepare,
                         Done done) = 0;
};

class Panels {
  public:
    using Done = PanelPresenter::Done;
    using Prepare = std::function<void(PanelControl*)>;

    static void open(PanelRequest request, Done done, Prepare prepare = {});
    static void save(PanelRequest request, Done done, Prepare prepare = {});
    static PanelResult openAndWait(PanelRequest request, Prepare prepare = {});
    static PanelResult saveAndWait(PanelRequest request, Prepare prepare = {});

    // The name the save panel answers for `name` typed with filter `filter` chosen: the
    // filter's first extension in place of another filter's, or added; unchanged when it has
    // one of the filter's already. The real panel applies it before asking to replace a file.
    static QString withFilterExtension(const QString& name, const std::vector<FileFilter>& filters,
                                       int filter);

    // Replaces the presenter (tests); null restores the real one. Not owned.
    static void setPresenter(PanelPresenter* presenter);
    static PanelPresenter& presenter();
};

// Answers panels from a script and records every request. Installs itself while it lives.
class ScriptedPanels : public PanelPresenter {
  public:
    ScriptedPanels();
    ~ScriptedPanels() override;
    ScriptedPanels(const ScriptedPanels&) = delete;
    ScriptedPanels& operator=(const ScriptedPanels&) = delete;

    // Queues the next answers. choose(): accepted with these paths (and filter, -1: the
    // selected one); cancel(): not accepted. Without a queued answer the panel is cancelled.
    void choose(QStringList paths, int filter = -1);
    void cancel();

    const std::vector<PanelRequest>& asked() const { return asked_; }
    int count() const { return static_cast<int>(asked_.size()); }
    const PanelRequest& last() const { return asked_.back(); }
    // The filter the accessory last selected through the control of the last panel.
    int lastSelectedFilter() const { return *selectedFilter_; }
    void clear();

    void present(const PanelRequest& request, std::function<void(PanelControl*)> prepare,
                 Done done) override;

  private:
    std::deque<PanelResult> script_;
    std::vector<PanelRequest> asked_;
    std::shared_ptr<int> selectedFilter_ = std::make_shared<int>(-1);
};

}  // namespace platform
