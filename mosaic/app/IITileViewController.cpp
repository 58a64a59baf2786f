/*
 * Lets the user gather the pictures used as tiles and hands their paths to the engine. Paths
 * chosen in a panel go through addPaths to a worker, where collect checks them and expands
 * folders, and come back to landBatch on the main thread, which drops duplicates and fills the
 * list. The list model is the only store of the chosen tiles, and its signals drive the buttons
 * through updateButtons. The engine gets the paths in next(), just before nextRequested is
 * emitted.
 */
#include "IITileViewController.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <filesystem>

#include "Dispatch.h"
#include "FileTypes.h"
#include "IIImageListView.h"
#include "IIImageSource.h"
#include "IIStepBar.h"
#include "Panels.h"
#include "Strings.h"
#include "TessaraEngine.h"

namespace peltrane {

using platform::IDS;

namespace {

// A chosen file counts when it is a regular picture file by its first bytes.
bool isPictureFile(const QString& path) {
    return IIImageSource::sniffFormat(path.toStdString()) != imageio::ImageFormat::kUnknown;
}

// One chosen item's contribution to a batch, canonical paths, on a worker thread.
QStringList collect(const QString& chosen) {
    // Anything that yields no picture gives an empty list, so one bad choice does not stop the
    // rest of its batch. A link whose target is gone counts as not existing.
    const QFileInfo info(chosen);
    if (!info.exists()) return {};
    if (info.isDir()) return IITileViewController::listFolder(chosen);
    // The name is tested first because it is cheap; only a file with a fitting extension is opened
    // to read its first bytes.
    if (!IITileViewController::hasPictureExtension(chosen) || !isPictureFile(chosen)) return {};
    return {info.canonicalFilePath()};
}

}  // namespace

IITileViewController::IITileViewController(QWidget* parent, mosaic::TessaraEngine* engine)
    : IIGradientView(parent), m_engine(engine) {
    setObjectName("tilePage");
    setGradientColor(IIStepBar::pageGrey(), IIStepBar::pageGrey());

    auto* top = new IIStepBar(IIStepBar::Edge::Top, this);
    m_stepField = IIStepBar::captionLabel(top);
    m_stepField->setObjectName("stepField");
    m_stepField->setText(IDS("IDS_2_STEP"));
    m_photoField = IIStepBar::noteLabel(top);
    m_photoField->setObjectName("photoField");
    top->row()->addWidget(m_stepField);
    top->row()->addStretch(1);
    top->row()->addWidget(m_photoField);

    m_list = new IIImageListView(this);
    m_list->setObjectName("imageListView");
    m_list->setPlaceholderText(IDS("IDS_TILES_EMPTY"));
    // The list offers its key presses to keyDown; the return value says whether the key was used
    // up.
    m_list->setKeyHandler([this](QKeyEvent* event) { return keyDown(event); });

    auto* bottom = new IIStepBar(IIStepBar::Edge::Bottom, this);
    m_backButn = IIStepBar::secondaryButton(bottom);
    m_backButn->setObjectName("backButn");
    m_backButn->setText(IDS("IDS_BACK"));
    m_openButn = IIStepBar::secondaryButton(bottom);
    m_openButn->setObjectName("openButn");
    m_openButn->setText(IDS("IDS_ADD_PHOTOS"));
    m_folderButn = IIStepBar::secondaryButton(bottom);
    m_folderButn->setObjectName("folderButn");
    m_folderButn->setText(IDS("IDS_ADD_FOLDER"));
    m_removeButn = IIStepBar::secondaryButton(bottom);
    m_removeButn->setObjectName("removeButn");
    m_removeButn->setText(IDS("IDS_REMOVE"));
    m_nextButn = IIStepBar::primaryButton(bottom);
    m_nextButn->setObjectName("nextButn");
    m_nextButn->setText(IDS("IDS_NEXT"));
    bottom->row()->addWidget(m_backButn);
    bottom->row()->addStretch(1);
    bottom->row()->addWidget(m_openButn);
    bottom->row()->addWidget(m_folderButn);
    bottom->row()->addWidget(m_removeButn);
    bottom->row()->addStretch(1);
    bottom->row()->addWidget(m_nextButn);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    auto* area = new QVBoxLayout;
    area->setContentsMargins(10, 8, 4, 8);
    area->addWidget(m_list);
    column->addLayout(area, 1);
    column->addWidget(bottom);

    connect(m_openButn, &QPushButton::clicked, this, [this] { openTile(); });
    connect(m_folderButn, &QPushButton::clicked, this, [this] { openTileFolder(); });
    connect(m_removeButn, &QPushButton::clicked, this, [this] { remove(); });
    connect(m_nextButn, &QPushButton::clicked, this, [this] { next(); });
    connect(m_backButn, &QPushButton::clicked, this, [this] { back(); });
    // Both the model and the selection are watched because Next depends on the number of rows and
    // Remove on the selection.
    IIImageListModel* model = m_list->listModel();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(m_list, &IIImageListView::selectionDidChange, this, [this] { updateButtons(); });
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut. The
    // context limits them to times when the focus is on this page or a widget inside it.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Return on a selection in the list is the list's, and it does nothing.
            if (m_list->hasFocus() && !m_list->selectedRows().isEmpty()) return;
            if (m_nextButn->isEnabled()) m_nextButn->click();
        });
    }
    // No signal has fired yet, so the empty list's state is set by hand. This needs the list, the
    // Next and Remove buttons and the photo note made above.
    updateButtons();
}

// addPaths gives a weak pointer to this flag to mainAsync together with the landing call, so a
// batch may still be on its way when the page goes.
IITileViewController::~IITileViewController() {
    *m_alive = false;
}

// An engine passed to the constructor wins; without one the shared engine is used. A passed engine
// is not owned and must outlive the page.
mosaic::TessaraEngine& IITileViewController::engine() const {
    return m_engine ? *m_engine : mosaic::TessaraEngine::engine();
}

void IITileViewController::setTilesDirAccess(std::function<QString()> get,
                                             std::function<void(QString)> set) {
    m_getDir = std::move(get);
    m_setDir = std::move(set);
}

bool IITileViewController::hasPictureExtension(const QString& path) {
    // The set is built once, on the first call, and in lower case, to match the lowered extension
    // below.
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const QString& ext : platform::FileTypes::photoExtensions()) set.insert(ext.toLower());
        return set;
    }();
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 only marks a hidden file, so ".jpg" is refused while "a.JPG" passes. A
    // name without a dot gives -1 and is refused too.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

QStringList IITileViewController::listFolder(const QString& folder) {
    QStringList paths;
    // Regular files only, sorted by name: FIFOs, devices and subfolders are left out unopened.
    for (const std::string& entry : mosaic::listTileFolder(folder.toStdString())) {
        const QString path = QString::fromStdString(entry);
        const QFileInfo info(path);
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        if (!hasPictureExtension(path) || !isPictureFile(path)) continue;
        // The canonical path resolves links, so a picture reached by two routes gets one and the
        // same path, which landBatch relies on to find duplicates.
        paths.push_back(info.canonicalFilePath());
    }
    return paths;
}

void IITileViewController::openTile() {
    openPanel(false);
}

void IITileViewController::openTileFolder() {
    openPanel(true);
}

void IITileViewController::openPanel(bool folders) {
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Open;
    request.window = window();
    request.title = IDS(folders ? "IDS_ADD_FOLDER" : "IDS_ADD_PHOTOS");
    request.directory = m_getDir ? m_getDir() : QString();
    // Type filters apply to files only; a folder panel goes without them.
    if (!folders)
        request.filters.push_back({IDS("IDS_TILE_TYPES"), platform::FileTypes::photoExtensions()});
    request.allowOtherTypes = false;
    request.multipleSelection = true;
    request.chooseDirectories = folders;
    // The panel answers through a callback, and the page may have been deleted by then; the
    // QPointer turns null in that case.
    QPointer<IITileViewController> self(this);
    platform::Panels::open(request, [self](const platform::PanelResult& result) {
        if (!self || !result.accepted || result.paths.isEmpty()) return;
        // The parent of the first choice is remembered, for folders as well: choosing /p/trip
        // stores /p, so the next panel shows trip beside its neighbours.
        if (self->m_setDir) self->m_setDir(QFileInfo(result.paths.first()).absolutePath());
        self->addPaths(result.paths);
    });
}

void IITileViewController::addPaths(const QStringList& paths) {
    // The count goes up here and down in landBatch, once per call, even when a batch turns out to
    // hold no picture.
    ++m_pendingBatches;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<IITileViewController> self(this);
    // Folders of thousands are listed and sniffed away from the window.
    platform::Dispatch::global([paths, alive, self] {
        // The worker fills this list alone and then passes it on, so no widget or model is touched
        // off the main thread.
        auto batch = std::make_shared<std::vector<QString>>();
        for (const QString& chosen : paths) {
            for (const QString& path : collect(chosen)) batch->push_back(path);
        }
        platform::Dispatch::mainAsync(alive, [self, batch] {
            // self is tested here, on the main thread, where widgets are deleted, so the page
            // cannot vanish between the test and the call.
            if (self) self->landBatch(*batch);
        });
    });
}

void IITileViewController::landBatch(const std::vector<QString>& canonicalPaths) {
    // The batch's paths are canonical already, as the listed ones are: one set serves both
    // tests, so a folder of thousands lands in one quick pass.
    QSet<QString> seen;
    for (const IIImageItem& item : m_list->listModel()->items()) seen.insert(item.imagePath());
    std::vector<IIImageItem> items;
    for (const QString& path : canonicalPaths) {
        // With /a already listed, a batch of /a, /b, /b adds only /b, because each accepted path
        // joins the set at once. Empty paths, which canonicalFilePath returns for a file that has
        // gone, are dropped.
        if (path.isEmpty() || seen.contains(path)) continue;
        seen.insert(path);
        items.emplace_back(path, true);
    }
    m_list->listModel()->addObjects(items);
    // The count is lowered before the signal, so a listener sees this batch as done. The signal
    // carries the number of new items and is sent for 0 as well.
    --m_pendingBatches;
    emit batchAdded(static_cast<int>(items.size()));
}

bool IITileViewController::isImageItemExist(const QString& path) const {
    // Exact comparison: on a case-sensitive volume a.jpg and A.JPG are two photos.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A file that no longer exists has no canonical path; the given text is compared instead, so
    // its entry can still be found.
    const QString wanted = canonical.isEmpty() ? path : canonical;
    for (const IIImageItem& item : m_list->listModel()->items()) {
        if (item.imagePath() == wanted) return true;
    }
    return false;
}

QStringList IITileViewController::imagePaths() const {
    QStringList paths;
    for (const IIImageItem& item : m_list->listModel()->items()) paths.push_back(item.imagePath());
    return paths;
}

void IITileViewController::remove() {
    m_list->listModel()->removeObjectsAtArrangedObjectIndexes(m_list->selectedRows());
    updateButtons();
}

void IITileViewController::next() {
    // updateButtons enables the button only when there are rows, so this test keeps an empty list
    // from reaching the engine when next() is called directly.
    if (!m_nextButn->isEnabled()) return;
    std::vector<std::string> paths;
    for (const IIImageItem& item : m_list->listModel()->items())
        paths.push_back(item.imagePath().toStdString());
    // The engine must have the tiles before the signal, since whoever answers nextRequested may
    // start using them.
    engine().setTileImages(std::move(paths));
    emit nextRequested();
}

void IITileViewController::back() {
    emit backRequested();
}

// True means the key is used up. Without a selection nothing is, so the list's and the page's own
// key handling go on.
bool IITileViewController::keyDown(QKeyEvent* event) {
    if (m_list->selectedRows().isEmpty()) return false;
    switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            remove();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return is swallowed without any action, which matches the page shortcut's early exit
            // for a selection in the focused list.
            return true;
        default:
            return false;
    }
}

void IITileViewController::updateButtons() {
    const int count = m_list->listModel()->rowCount();
    m_nextButn->setEnabled(count > 0);
    m_removeButn->setEnabled(!m_list->selectedRows().isEmpty());
    // The count comes before the localized word, and an empty list shows no text instead of a
    // zero.
    m_photoField->setText(count > 0 ? QStringLiteral("%1 %2").arg(count).arg(IDS("IDS_PHOTOS"))
                                    : QString());
}

}  // namespace peltrane
