/*
 * Shows open and save panels through a replaceable presenter: one builds a Qt file dialog, the
 * other answers from a queue. Panels sets the request's kind and passes it on; the waiting forms
 * also run a ModalLoop that the completion stops. Both presenters call prepare with a control
 * first and hand the answer to Dispatch::mainAsync instead of calling the completion directly. The
 * dialog's accept() and both controls fix names with withExtension, so one rule for extensions
 * holds throughout.
 */
#include "Panels.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QTreeView>
#include <memory>

#include "Dispatch.h"
#include "ModalLoop.h"

namespace platform {

namespace {

// Qt takes the patterns from the parentheses: the title Images with jpg and jpeg gives "Images
// (*.jpg *.jpeg)", and without extensions "Images (*)". The two-argument arg() fills both places
// in one pass, so a title that contains %2 is not expanded again.
QString filterText(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& ext : filter.extensions) patterns << QStringLiteral("*.") + ext;
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    return QStringLiteral("%1 (%2)").arg(filter.title, patterns.join(QLatin1Char(' ')));
}

// The name with the extension of `filter` in place of its own (when it has one of the
// request's types) or added.
QString withExtension(const QString& name, const std::vector<FileFilter>& filters, int filter) {
    // Callers pass the -1 of a failed indexOf when the selected text is not one of the request's
    // filters; the name then stays as typed.
    if (filter < 0 || filter >= static_cast<int>(filters.size())) return name;
    const QStringList& exts = filters[static_cast<size_t>(filter)].extensions;
    if (exts.isEmpty() || name.isEmpty()) return name;
    // Any extension of the chosen filter will do: with jpg and jpeg allowed, photo.JPEG is left
    // alone.
    if (exts.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive)) return name;
    QString base = name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name, so cutting there would leave an empty
    // base. Only an extension known to one of the filters is replaced: with png and jpg filters
    // and jpg chosen, beach.png becomes beach.jpg, but holiday.v2 becomes holiday.v2.jpg.
    if (dot > 0) {
        const QString suffix = name.mid(dot + 1);
        for (const FileFilter& f : filters) {
            if (f.extensions.contains(suffix, Qt::CaseInsensitive)) {
                base = name.left(dot);
                break;
            }
        }
    }
    return base + QLatin1Char('.') + exts.front();
}

// The control that prepare receives for a real dialog. It is a child of the dialog, so Qt deletes
// it along with the dialog. texts_ holds the filter texts in the order of filters_, so an index
// into one is valid for the other.
class DialogControl : public PanelControl {
  public:
    DialogControl(QFileDialog* dialog, std::vector<FileFilter> filters, QStringList texts)
        : PanelControl(dialog),
          dialog_(dialog),
          filters_(std::move(filters)),
          texts_(std::move(texts)) {}

    void selectFilter(int index) override {
        if (index < 0 || index >= texts_.size()) return;
        dialog_->selectNameFilter(texts_[index]);
        // filterSelected reports a choice made by the user, so a filter set from code has to apply
        // its extension here.
        applyFilter(index);
    }
    void applyFilter(int index) {
        if (dialog_->acceptMode() != QFileDialog::AcceptSave) return;
        const QStringList& exts = filters_[static_cast<size_t>(index)].extensions;
        // Qt adds the default suffix to a typed name that has none; an empty string turns that off
        // for a filter without extensions.
        dialog_->setDefaultSuffix(exts.isEmpty() ? QString() : exts.front());
        const QString name = fileName();
        if (!name.isEmpty()) setFileName(withExtension(name, filters_, index));
    }
    void setFileName(const QString& name) override { dialog_->selectFile(name); }
    QString fileName() const override {
        // fileNameEdit is the object name of the name field in Qt's own dialog. It holds the text
        // as typed so far; the selected files are only the fallback when the field is not found.
        auto* edit = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit != nullptr) return edit->text();
        const QStringList files = dialog_->selectedFiles();
        return files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
    }
    // Gives -1 when the selected text is not one of the request's filters, as with the extra entry
    // for all files.
    int filterIndex() const {
        return static_cast<int>(texts_.indexOf(dialog_->selectedNameFilter()));
    }

  private:
    QFileDialog* dialog_;
    std::vector<FileFilter> filters_;
    QStringList texts_;
};

// Puts the chosen type's extension on the typed name before Qt's own overwrite question, so
// that the question is about the file that is written: "beach" never silently replaces
// beach.png, and "beach.jpg" never receives the bytes of another type.
class PanelDialog : public QFileDialog {
  public:
    PanelDialog(QWidget* parent, std::vector<FileFilter> filters, QStringList texts)
        : QFileDialog(parent), filters_(std::move(filters)), texts_(std::move(texts)) {}

    void accept() override {
        if (acceptMode() == QFileDialog::AcceptSave) {
            auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Without a name field typed stays empty, which skips the renaming below; that is why
            // edit needs no second check there.
            const QString typed = edit != nullptr ? edit->text() : QString();
            // A folder's name opens the folder, as the panel does.
            const bool folder = QFileInfo(directory().absoluteFilePath(typed)).isDir();
            if (!typed.isEmpty() && !folder) {
                const int index = static_cast<int>(texts_.indexOf(selectedNameFilter()));
                const QString named = withExtension(typed, filters_, index);
                if (named != typed) {
                    // selectFile drops the list's selection of the typed name's file; it
                    // leaves a focused name field alone.
                    selectFile(named);
                    if (edit->text() != named) edit->setText(named);
                }
            }
        }
        // Qt's own checks start here and may leave the panel open, so accept() can run again for
        // the same name. The second pass changes nothing, because the name already has a fitting
        // extension.
        QFileDialog::accept();
    }

  private:
    std::vector<FileFilter> filters_;
    QStringList texts_;
};

// Builds a new dialog for each request and does not keep it: the dialog is deleted after its
// answer was delivered, or earlier with its parent window.
class FileDialogPresenter : public PanelPresenter {
  public:
    void present(const PanelRequest& request, std::function<void(PanelControl*)> prepare,
                 Done done) override {
        QStringList texts;
        for (const FileFilter& f : request.filters) texts << filterText(f);
        auto* dialog = new PanelDialog(request.window.data(), request.filters, texts);
        // The accessory goes into the dialog's layout and some fields are found by object name,
        // which needs Qt's widget dialog. The option has to be set before the other properties.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
        if (!request.title.isEmpty()) dialog->setWindowTitle(request.title);
        if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);
        const bool saving = request.kind == PanelRequest::Kind::Save;
        dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (saving) {
            dialog->setFileMode(QFileDialog::AnyFile);
        } else if (request.chooseDirectories) {
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            dialog->setFileMode(request.multipleSelection ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
        }
        if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);

        QStringList shown = texts;
        // The extra entry goes into shown only. texts keeps matching the request's filters by
        // index, and choosing the extra entry is reported as filter -1.
        if (!saving && request.allowOtherTypes && !texts.isEmpty()) {
            shown << QStringLiteral("* (*)");
        }
        if (!shown.isEmpty()) dialog->setNameFilters(shown);
        auto* control = new DialogControl(dialog, request.filters, texts);
        // The first filter is applied before the proposed name is set, and prepare runs after
        // both, so its changes win.
        if (!texts.isEmpty()) control->selectFilter(0);
        if (saving && !request.fileName.isEmpty()) {
            control->setFileName(withExtension(request.fileName, request.filters, 0));
        }
        QObject::connect(dialog, &QFileDialog::filterSelected, control,
                         [control, texts](const QString& text) {
                             const int index = static_cast<int>(texts.indexOf(text));
                             // The all-files entry is not in texts and gives -1, which applyFilter
                             // must not get because it indexes filters_ unchecked.
                             if (index >= 0) control->applyFilter(index);
                         });

        // Held weakly, since the widget is borrowed and its owner may delete it while the panel is
        // open.
        QPointer<QWidget> accessory = request.accessory;
        if (accessory) {
            if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
                // rowCount() is the index just past the last row, so the accessory gets a row of
                // its own across the full width.
                grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            } else {
                dialog->layout()->addWidget(accessory);
            }
            accessory->show();
        }
        if (prepare) prepare(control);

        // Shared by the two handlers below. One dialog emits both finished and destroyed, and
        // whichever comes first sets the flag, so the completion is posted once.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, control, accessory, done, answered](int code) {
                             if (*answered) return;
                             *answered = true;
                             PanelResult result;
                             result.accepted = code == QDialog::Accepted;
                             result.filter = control->filterIndex();
                             // A saved name carries its type's extension since accept().
                             if (result.accepted) result.paths = dialog->selectedFiles();
                             Dispatch::mainAsync([done, result, accessory, dialog] {
                                 done(result);
                                 // Hand the accessory back before the panel goes.
                                 if (accessory) {
                                     // Still a child of the dialog, the accessory would be deleted
                                     // with it.
                                     accessory->hide();
                                     accessory->setParent(nullptr);
                                 }
                                 dialog->deleteLater();
                             });
                         });
        // Covers a dialog that is destroyed unanswered, for instance along with its parent window.
        // The caller then gets a result that is not accepted, and a waiting openAndWait() or
        // saveAndWait() can return. The handler captures nothing of the dialog, which is already
        // being torn down.
        QObject::connect(dialog, &QObject::destroyed, [answered, done] {
            if (*answered) return;
            *answered = true;
            Dispatch::mainAsync([done] { done(PanelResult{}); });
        });
        // Room for the file list's columns and the accessory; the name column takes what is
        // left after the others.
        dialog->resize(dialog->sizeHint().expandedTo(QSize(820, 540)));
        // treeView is the object name of the detailed list in Qt's dialog; when it is not found
        // the columns keep Qt's layout.
        if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = tree->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        // Returns without waiting; the answer arrives through the finished signal.
        dialog->open();
    }
};

FileDialogPresenter& realPresenter() {
    static FileDialogPresenter instance;
    return instance;
}

PanelPresenter* g_presenter = nullptr;

// Turns the completion into a return value: run() holds the caller until the completion has filled
// answer and stopped the loop. A completion that comes before run() is no problem, because the
// loop remembers the stop.
PanelResult waitFor(PanelRequest request, Panels::Prepare prepare) {
    ModalLoop loop;
    QPointer<ModalLoop> guard(&loop);
    PanelResult answer;
    auto* result = &answer;
    Panels::presenter().present(request, std::move(prepare), [guard, result](const PanelResult& r) {
        // result points into the stack frame of waitFor, where the loop lives too. A completion
        // that arrives after that frame has gone finds guard null and must not write.
        if (!guard) return;
        *result = r;
        guard->stop();
    });
    loop.run();
    // If the loop ended without a completion, as when the application quits, this is still the
    // default result, which is not accepted.
    return answer;
}

}  // namespace

QString Panels::withFilterExtension(const QString& name, const std::vector<FileFilter>& filters,
                                    int filter) {
    return withExtension(name, filters, filter);
}

void Panels::setPresenter(PanelPresenter* presenter) {
    g_presenter = presenter;
}

PanelPresenter& Panels::presenter() {
    return g_presenter != nullptr ? *g_presenter : realPresenter();
}

void Panels::open(PanelRequest request, Done done, Prepare prepare) {
    request.kind = PanelRequest::Kind::Open;
    // Calling an empty std::function throws, so a missing completion is replaced by one that does
    // nothing.
    presenter().present(request, std::move(prepare),
                        done ? std::move(done) : Done([](const PanelResult&) {}));
}

void Panels::save(PanelRequest request, Done done, Prepare prepare) {
    request.kind = PanelRequest::Kind::Save;
    presenter().present(request, std::move(prepare),
                        done ? std::move(done) : Done([](const PanelResult&) {}));
}

PanelResult Panels::openAndWait(PanelRequest request, Prepare prepare) {
    request.kind = PanelRequest::Kind::Open;
    return waitFor(std::move(request), std::move(prepare));
}

PanelResult Panels::saveAndWait(PanelRequest request, Prepare prepare) {
    request.kind = PanelRequest::Kind::Save;
    return waitFor(std::move(request), std::move(prepare));
}

// ---- scripted twin

namespace {

// Works without a dialog: an index outside the filters is ignored, and a valid one also fixes the
// name, here for open requests too. selected_ is shared with ScriptedPanels, so the choice
// outlives this object.
class ScriptedControl : public PanelControl {
  public:
    ScriptedControl(const PanelRequest& request, std::shared_ptr<int> selected)
        : request_(request), selected_(std::move(selected)), name_(request.fileName) {}
    void selectFilter(int index) override {
        if (index < 0 || index >= static_cast<int>(request_.filters.size())) return;
        *selected_ = index;
        name_ = withExtension(name_, request_.filters, index);
    }
    void setFileName(const QString& name) override { name_ = name; }
    QString fileName() const override { return name_; }

  private:
    PanelRequest request_;
    std::shared_ptr<int> selected_;
    QString name_;
};

}  // namespace

ScriptedPanels::ScriptedPanels() {
    Panels::setPresenter(this);
}

ScriptedPanels::~ScriptedPanels() {
    // Another presenter may have been installed in the meantime; that one must stay.
    if (&Panels::presenter() == this) Panels::setPresenter(nullptr);
}

void ScriptedPanels::choose(QStringList paths, int filter) {
    PanelResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    result.filter = filter;
    script_.push_back(std::move(result));
}

void ScriptedPanels::cancel() {
    script_.push_back(PanelResult{});
}

void ScriptedPanels::clear() {
    script_.clear();
    asked_.clear();
    *selectedFilter_ = -1;
}

void ScriptedPanels::present(const PanelRequest& request,
                             std::function<void(PanelControl*)> prepare, Done done) {
    // Recorded before prepare runs, so prepare can already find this request through last().
    asked_.push_back(request);
    *selectedFilter_ = request.filters.empty() ? -1 : 0;
    // Lives until the answer, as the real panel's control does.
    auto* control = new ScriptedControl(request, selectedFilter_);
    if (prepare) prepare(control);
    PanelResult result;
    if (!script_.empty()) {
        result = script_.front();
        script_.pop_front();
    }
    // Captures the shared filter index, not its present value, so a selection made between
    // present() and the answer still counts.
    Dispatch::mainAsync([done = std::move(done), result, control, selected = selectedFilter_] {
        PanelResult answer = result;
        // A queued filter counts only in an accepted answer: choose(paths, 1) reports 1.
        // choose(paths) and cancel() report the control's selection, which is 0 unless changed, or
        // -1 for a request without filters.
        if (answer.filter < 0 || !answer.accepted) answer.filter = *selected;

        // The control is gone before done runs, so a completion must not use a pointer kept from
        // prepare.
        delete control;
        done(answer);
    });
}

}  // namespace platform
