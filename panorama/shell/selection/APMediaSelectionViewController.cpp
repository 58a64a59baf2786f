/*
 * Runs the photo page: builds the grid and the button bar, imports files and hands over the
 * selection. Paths from the panel, from drops and from callers meet in addFiles, which skips
 * duplicates and queues the rest; the loader reads the whole queue, and photosLoaded merges the
 * records into the model. The queue and its set of identities are filled and emptied together, so
 * a file counts as waiting until its batch returns. Changes to the selection or the model end in
 * selectionDidChange, which decides whether Next is enabled.
 */
#include "APMediaSelectionViewController.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "APImageBrowserCell.h"
#include "APImageBrowserModel.h"
#include "APImageBrowserView.h"
#include "APPhotoLoader.h"
#include "APSettings.h"
#include "APStitchStyleImages.h"
#include "APThumbnailLoader.h"
#include "FileTypes.h"
#include "IIGradientView.h"
#include "IISpinner.h"
#include "MLRadioGroupManager.h"
#include "Notifications.h"
#include "Panels.h"
#include "SLStateButton.h"
#include "Strings.h"

namespace {

// The slider holds whole steps, the grid and the settings a fraction from 0 to 1: step 37 stands
// for 0.37.
constexpr int kZoomSteps = 100;

// The picture for the on state is found by adding "_Highlight" to `image`, so "ico_Stitch_H" needs
// a partner "ico_Stitch_H_Highlight". `toolTip` is a string key, looked up when the button is
// built.
struct StyleButton {
    const char* name;
    const char* image;
    const char* toolTip;
};
// Index = the user's stitch style.
constexpr StyleButton kStyleButtons[4] = {
    {"horizontalButn", "ico_Stitch_H", "IDS_STITCHSTYLE_H"},
    {"ponoramaButn", "ico_Stitch_360", "IDS_STITCHSTYLE_360"},
    {"tileButn", "ico_Stitch_Tile", "IDS_STITCHSTYLE_TILE"},
    {"verticalButn", "ico_Stitch_V", "IDS_STITCHSTYLE_V"},
};

QColor deviceWhite(double level) {
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l, 1.0f);
}

// The slider's ends: a small and a large photo.
QPixmap photoIcon(int side, qreal dpr) {
    // The pixmap is allocated in device pixels and then told its ratio, so all drawing below stays
    // in logical units: side 12 at ratio 2 is 24 x 24 pixels, drawn on as 12 x 12.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(170, 170, 170);
    // A landscape frame centred in the square: 18% of the side above it, 64% tall, 18% below. The
    // inset of 0.75 at the left and right holds half of the wider pen (0.7), so the stroke is not
    // cut off.
    const QRectF frame(0.75, side * 0.18, side - 1.5, side * 0.64);
    p.setPen(QPen(ink, side >= 14 ? 1.4 : 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 1.5, 1.5);
    // Two peaks inside the frame: the left one starts 42% down from the top, the right one 55%,
    // with a dip at 70% between them.
    QPainterPath hill;
    hill.moveTo(frame.left() + 1.5, frame.bottom() - 1.2);
    hill.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.42);
    hill.lineTo(frame.left() + frame.width() * 0.62, frame.bottom() - frame.height() * 0.3);
    hill.lineTo(frame.left() + frame.width() * 0.75, frame.bottom() - frame.height() * 0.45);
    hill.lineTo(frame.right() - 1.5, frame.bottom() - 1.2);
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(hill);
    return pixmap;
}

QString fromLocalOrUrl(const QString& text) {
    if (text.startsWith(QLatin1String("file:"))) return QUrl(text).toLocalFile();
    return text;
}

// Prefers the canonical path taken at load time, so a photo whose file has since been deleted
// keeps the identity it came in with. Only a record without one asks the file system again.
QString identityOfRecord(const APImageItem& record) {
    return record.canonicalPath().isEmpty()
               ? APMediaSelectionViewController::identityOf(record.imagePath())
               : record.canonicalPath();
}

}  // namespace

APMediaSelectionViewController::APMediaSelectionViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("APMediaSelectionViewController"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, APImageBrowserView::backgroundColor());
    setPalette(palette);

    loader_ = new APPhotoLoader(this);
    connect(loader_, &APPhotoLoader::loaded, this, &APMediaSelectionViewController::photosLoaded);
    thumbnails_ = new APThumbnailLoader(this);
    // Sharp on high-density screens, but never more than twice the largest cell.
    const qreal dpr = std::clamp(devicePixelRatioF(), 1.0, 2.0);
    thumbnails_->setMaxSide(static_cast<int>(std::lround(APThumbnailLoader::kMaxSide * dpr)));

    // The order is fixed: buildGrid hands the thumbnail loader made above to the model, and
    // buildButtonBar sets the zoom of the grid.
    buildGrid();
    buildButtonBar();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the grid stretches; the rule and the bar below it have fixed heights.
    column->addWidget(photoBrowserView_, 1);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, deviceWhite(0.10));
    rule->setPalette(rulePalette);
    column->addWidget(rule);
    column->addWidget(buttonbarView_);
}

// Both loaders have the page as parent, so they would be destroyed only by the base class, after
// this class's own members are gone. Their threads therefore have to end here.
APMediaSelectionViewController::~APMediaSelectionViewController() {
    // Threads first: nothing may call back into a half-destroyed page.
    loader_->cancelAndJoin();
    thumbnails_->shutdown();
}

void APMediaSelectionViewController::buildGrid() {
    model_ = new APImageBrowserModel(this);
    model_->setThumbnailLoader(thumbnails_);
    photoBrowserView_ = new APImageBrowserView(this);
    photoBrowserView_->setObjectName(QStringLiteral("photoBrowserView"));
    photoBrowserView_->setModel(model_);
    photoBrowserView_->setEmptyText(platform::IDS("IDS_SELECTION_EMPTY"),
                                    platform::IDS("IDS_SELECTION_EMPTY_HINT"));
    // A drop counts as taken only if at least one file was new: dropping photos that are already
    // on the page answers false.
    photoBrowserView_->setDropHandler(
        [this](const QStringList& paths) { return addFiles(paths) > 0; });
    // The view gets its selection model from setModel, so this must come after it. A second
    // setModel would bring another selection model, and this connection would have to be made
    // again.
    connect(photoBrowserView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &APMediaSelectionViewController::selectionDidChange);
    // Lost rows can shrink the selection, so it is counted again once they are gone.
    connect(model_, &QAbstractItemModel::rowsRemoved, this,
            &APMediaSelectionViewController::selectionDidChange);
    // A reset drops the selection without a selectionChanged signal, so the count has to be
    // triggered from here.
    connect(model_, &QAbstractItemModel::modelReset, this,
            &APMediaSelectionViewController::selectionDidChange);
    connect(photoBrowserView_, &APImageBrowserView::cellRightClicked, this,
            &APMediaSelectionViewController::cellRightClicked);

    rightPopMenu_ = new QMenu(this);
    rightPopMenu_->setObjectName(QStringLiteral("rightPopMenu"));
    removeMenuItem_ = rightPopMenu_->addAction(platform::IDS("IDS_REMOVE"));
    removeMenuItem_->setObjectName(QStringLiteral("removeMenuItem"));
    connect(removeMenuItem_, &QAction::triggered, this,
            &APMediaSelectionViewController::removeSelected);
}

// Fills the bar from left to right; the stretch after the group box pushes the spinner, the zoom
// and Next to the right edge. The controls refuse keyboard focus, so clicking one leaves the focus
// where it was, in the grid for example.
void APMediaSelectionViewController::buildButtonBar() {
    buttonbarView_ = new IIGradientView(this);
    buttonbarView_->setObjectName(QStringLiteral("buttonbarView"));
    // Both ends of the gradient are the grey of the grid's background, so the bar looks flat and
    // only the darker rule above it separates the two.
    buttonbarView_->setGradientColor(deviceWhite(0.16), deviceWhite(0.16));
    buttonbarView_->setFixedHeight(56);
    // The button rules select by object name, so importButn and stitchButn must keep the names
    // they are given below.
    buttonbarView_->setStyleSheet(QStringLiteral(
        "QPushButton#importButn { color: #e6e6e6; background: #3a3a3a; border: 1px solid #4c4c4c;"
        " border-radius: 5px; padding: 5px 14px; }"
        "QPushButton#importButn:hover { background: #444444; }"
        "QPushButton#importButn:pressed { background: #323232; }"
        "QPushButton#stitchButn { color: white; background: #3b82d6; border: none;"
        " border-radius: 5px; padding: 6px 24px; font-weight: 600; min-width: 64px; }"
        "QPushButton#stitchButn:hover { background: #4a90e2; }"
        "QPushButton#stitchButn:pressed { background: #2f6fba; }"
        "QPushButton#stitchButn:disabled { background: #353535; color: #6c6c6c; }"
        "QPushButton:focus { outline: none; }"
        "QCheckBox { color: #cfcfcf; spacing: 6px; }"
        "QCheckBox:disabled { color: #6c6c6c; }"
        "QSlider::groove:horizontal { height: 4px; background: #4a4a4a; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #3b82d6; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #e4e4e4; width: 14px; height: 14px;"
        " margin: -5px 0; border-radius: 7px; }"
        "QSlider::handle:horizontal:hover { background: #ffffff; }"
        "QSlider::sub-page:horizontal:disabled { background: #5a5a5a; }"
        "QSlider::handle:horizontal:disabled { background: #7a7a7a; }"
        "QToolTip { color: #e6e6e6; background: #3c3c3c; border: 1px solid #555; }"));

    auto* bar = new QHBoxLayout(buttonbarView_);
    bar->setContentsMargins(14, 8, 14, 8);
    bar->setSpacing(10);

    auto* importButton = new QPushButton(platform::IDS("IDS_ADD_PHOTOS"), buttonbarView_);
    importButton->setObjectName(QStringLiteral("importButn"));
    importButton->setCursor(Qt::PointingHandCursor);
    importButton->setFocusPolicy(Qt::NoFocus);
    connect(importButton, &QPushButton::clicked, this, &APMediaSelectionViewController::import);
    importButn_ = importButton;
    bar->addWidget(importButn_);
    bar->addSpacing(12);

    // The style buttons are the only children of their group view: the radio group takes
    // every button there.
    styleGroupView_ = new QWidget(buttonbarView_);
    styleGroupView_->setObjectName(QStringLiteral("styleGroupView"));
    auto* styles = new QHBoxLayout(styleGroupView_);
    styles->setContentsMargins(0, 0, 0, 0);
    styles->setSpacing(4);
    // The loop index is at once the style number, the button's tag and its place in styleButtons_.
    // Reordering kStyleButtons would therefore change what every style number means.
    for (int32_t style = 0; style < 4; ++style) {
        const StyleButton& entry = kStyleButtons[style];
        auto* button = new SLStateButton(styleGroupView_);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setNormalImage(APStitchStyleImage(QString::fromLatin1(entry.image)));
        button->setOnImage(APStitchStyleImage(QString::fromLatin1(entry.image) + "_Highlight"));
        button->setHighlightColor(QColor(255, 255, 255, 34));
        button->setToolTip(platform::IDS(entry.toolTip));
        button->setFixedSize(kStitchStyleImageSize + QSize(4, 4));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        MLRadioGroupManager::setTag(button, style);
        styles->addWidget(button);
        styleButtons_[style] = button;
    }
    styleGroup_ = new MLRadioGroupManager(this);
    styleGroup_->setGroupView(styleGroupView_);
    // Set before the connection below, so the starting style cannot send stitchStyleChanged.
    styleGroup_->setSelectedItem(0);
    connect(styleGroup_, &MLRadioGroupManager::action, this, [this](MLRadioGroupManager* group) {
        emit stitchStyleChanged(static_cast<int32_t>(group->selectedItem()));
    });
    bar->addWidget(styleGroupView_);
    bar->addSpacing(12);

    groupCheckBox_ = new QCheckBox(platform::IDS("IDS_SELECT_BY_GROUP"), buttonbarView_);
    groupCheckBox_->setObjectName(QStringLiteral("groupCheckBox"));
    groupCheckBox_->setFocusPolicy(Qt::NoFocus);
    // A box that stands out from the dark bar.
    QPalette boxPalette = groupCheckBox_->palette();
    boxPalette.setColor(QPalette::Base, QColor(62, 62, 62));
    boxPalette.setColor(QPalette::Window, QColor(96, 96, 96));
    boxPalette.setColor(QPalette::Text, QColor(240, 240, 240));
    groupCheckBox_->setPalette(boxPalette);
    // Set before toggled is connected, so showing the setting does not write it back. Any stored
    // value but 0 shows as checked, and it stays as stored until the user toggles the box.
    groupCheckBox_->setChecked(APSettings::sharedAPSettings().getAutoSelectByGroup() != 0);
    // Stores what the box shows, whatever the stored value was.
    connect(groupCheckBox_, &QCheckBox::toggled, this, [](bool checked) {
        APSettings::sharedAPSettings().setAutoSelectByGroup(checked ? 1 : 0);
    });
    bar->addWidget(groupCheckBox_);
    bar->addStretch(1);

    spinner_ = new IISpinner(buttonbarView_);
    spinner_->setObjectName(QStringLiteral("waitingIndicator"));
    spinner_->setFixedSize(22, 22);
    spinner_->hide();
    // The same widget as spinner_, kept as a plain QWidget for the public accessor.
    waitingIndicator_ = spinner_;
    bar->addWidget(spinner_);
    bar->addSpacing(6);

    // At least 2 even on a normal screen, where the icons are drawn at double size and scaled
    // down.
    const qreal dpr = std::max<qreal>(devicePixelRatioF(), 2.0);
    auto* small = new QLabel(buttonbarView_);
    small->setPixmap(photoIcon(12, dpr));
    auto* large = new QLabel(buttonbarView_);
    large->setPixmap(photoIcon(19, dpr));
    zoomSlider_ = new QSlider(Qt::Horizontal, buttonbarView_);
    zoomSlider_->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider_->setRange(0, kZoomSteps);
    zoomSlider_->setPageStep(kZoomSteps / 10);
    zoomSlider_->setFixedWidth(150);
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    // A stored value outside 0..1 is pulled to the nearer end. A stored 0.374 puts the slider on
    // step 37 while the grid gets 0.374 itself; valueChanged is connected only afterwards, so the
    // rounded 0.37 does not replace the stored value.
    const double zoom =
        std::clamp<double>(APSettings::sharedAPSettings().getPhotoBrowserViewZoomValue(), 0.0, 1.0);
    zoomSlider_->setValue(static_cast<int>(std::lround(zoom * kZoomSteps)));
    photoBrowserView_->setZoomValue(zoom);
    connect(zoomSlider_, &QSlider::valueChanged, this,
            &APMediaSelectionViewController::zoomSliderDidChange);
    bar->addWidget(small);
    bar->addWidget(zoomSlider_);
    bar->addWidget(large);
    bar->addSpacing(16);

    stitchButn_ = new QPushButton(platform::IDS("IDS_NEXT"), buttonbarView_);
    stitchButn_->setObjectName(QStringLiteral("stitchButn"));
    stitchButn_->setEnabled(false);
    stitchButn_->setCursor(Qt::PointingHandCursor);
    stitchButn_->setFocusPolicy(Qt::NoFocus);
    connect(stitchButn_, &QPushButton::clicked, this,
            &APMediaSelectionViewController::changeStitchStyleButtonClicked);
    // Return presses Next. The shortcut belongs to the button, so it is live only while the
    // button is visible and enabled: a hidden page never takes the key.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt tells the main Return key and the keypad's Enter apart, so each gets its own
        // shortcut.
        auto* shortcut = new QShortcut(QKeySequence(key), stitchButn_);
        // Works wherever the focus is in the window, which is needed because the button never
        // takes the focus itself.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (stitchButn_->isEnabled() && stitchButn_->isVisible()) stitchButn_->click();
        });
    }
    bar->addWidget(stitchButn_);
}

// canonicalFilePath is empty for a file that does not exist. The path is then cleaned as text
// only: "/a/./b/../c.jpg" becomes "/a/c.jpg", with links left unresolved.
QString APMediaSelectionViewController::identityOf(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Refers to the model's own list, so the contents change with the next import or removal; copy it
// to keep a fixed state.
const std::vector<APImageItemPtr>& APMediaSelectionViewController::images() const {
    return model_->records();
}

bool APMediaSelectionViewController::isLoading() const {
    return loader_->isLoading();
}

void APMediaSelectionViewController::importFilesArray(const QStringList& paths) {
    addFiles(paths);
}

// Repeats within one call are caught because each identity joins the pending set at once: "a.jpg"
// and "./a.jpg" in one list append a single file.
int APMediaSelectionViewController::addFiles(const QStringList& paths) {
    QSet<QString> listed;
    // Built afresh on each call, so a photo removed from the page can be imported again without
    // further bookkeeping.
    for (const APImageItemPtr& record : model_->records()) listed.insert(identityOfRecord(*record));
    int appended = 0;
    for (const QString& given : paths) {
        const QString path = fromLocalOrUrl(given);
        if (path.isEmpty()) continue;
        const QString identity = identityOf(path);
        // The same photo by another name (a link, "./", "..") counts once; so does a file
        // still waiting to load.
        if (listed.contains(identity) || pendingIdentities_.contains(identity)) continue;
        pendingIdentities_.insert(identity);
        // The queue keeps the path as given, made absolute, and not the resolved identity: a link
        // stays a link here.
        pending_.push_back(QFileInfo(path).absoluteFilePath());
        ++appended;
    }
    // With nothing new, a batch that is already loading is left to finish undisturbed.
    if (appended > 0) startLoading();
    return appended;
}

// The loader always gets the full queue: adding c.jpg while a.jpg and b.jpg are loading starts one
// batch of all three, in that order.
void APMediaSelectionViewController::startLoading() {
    // Every pending file, those of a batch still loading included: its loader is cancelled.
    loader_->start(pending_);
    setLoading(true);
}

// Only the zoom is locked during a load. Import, drops and Next stay usable, so more files can
// join while a batch is running.
void APMediaSelectionViewController::setLoading(bool loading) {
    zoomSlider_->setEnabled(!loading);
    if (loading) {
        spinner_->show();
        spinner_->startAnimation();
    } else {
        spinner_->stopAnimation();
        spinner_->hide();
    }
}

void APMediaSelectionViewController::photosLoaded(uint64_t batch,
                                                  std::vector<APImageItemPtr> records) {
    // The loader hands back its current batch only; a cancelled one never arrives.
    if (batch == 0) return;
    // Every change to the queue restarts the loader with all of it, so the batch that arrives
    // covers everything waiting. Files for which it brought no record are forgotten too and can be
    // imported again later.
    pending_.clear();
    pendingIdentities_.clear();

    // Tested again because an identity can change after queuing: a path queued while its file was
    // missing was only cleaned as text, but its record may now carry the canonical path of a photo
    // already listed.
    QSet<QString> listed;
    for (const APImageItemPtr& record : model_->records()) listed.insert(identityOfRecord(*record));
    std::vector<APImageItemPtr> fresh;
    for (APImageItemPtr& record : records) {
        if (!record) continue;
        const QString identity = identityOfRecord(*record);
        if (listed.contains(identity)) continue;
        // Also catches two records of the same photo within this batch.
        listed.insert(identity);
        fresh.push_back(std::move(record));
    }

    // Reached even when no record is fresh, and photosUpdated still follows, so the spinner stops
    // and anyone waiting for the signal is released.
    setLoading(false);
    model_->appendAndSort(fresh);
    // Sorting may put the new photos anywhere, so the view returns to the start of the order.
    photoBrowserView_->scrollToTop();
    if (model_->rowCount() > 0)
        photoBrowserView_->scrollTo(model_->index(0), QAbstractItemView::PositionAtTop);
    // Appending and sorting may affect the selection, so the state of Next is worked out anew
    // before photosUpdated tells others.
    selectionDidChange();
    emit photosUpdated();
}

void APMediaSelectionViewController::import() {
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Open;
    request.window = window();
    request.title = platform::IDS("IDS_ADD_PHOTOS");
    request.multipleSelection = true;
    request.chooseDirectories = false;
    request.allowOtherTypes = false;
    // The same three kinds that APIsSupportedPhoto accepts; a new kind has to be added in both
    // places.
    QStringList extensions = platform::FileTypes::extensions(platform::FileType::Jpeg);
    extensions += platform::FileTypes::extensions(platform::FileType::Tiff);
    extensions += platform::FileTypes::cameraRawExtensions();
    // The lists may overlap, and the filter should name each extension once.
    extensions.removeDuplicates();
    request.filters.push_back({platform::IDS("IDS_PHOTOS"), extensions});
    // The panel may answer after the page is gone. The guarded pointer is then null and the result
    // is dropped.
    QPointer<APMediaSelectionViewController> self(this);
    platform::Panels::open(request, [self](const platform::PanelResult& result) {
        if (self && result.accepted) self->importFilesArray(result.paths);
    });
}

// Other numbers go to the nearest style: -1 selects 0 and 9 selects 3.
void APMediaSelectionViewController::setStitchStyle(int32_t style) {
    styleGroup_->setSelectedItem(std::clamp<int32_t>(style, 0, 3));
}

int32_t APMediaSelectionViewController::stitchStyle() const {
    return static_cast<int32_t>(styleGroup_->selectedItem());
}

// Null for a number outside 0..3, so callers must test the result.
QAbstractButton* APMediaSelectionViewController::styleButton(int32_t style) const {
    return style >= 0 && style < 4 ? styleButtons_[style] : nullptr;
}

QList<int> APMediaSelectionViewController::getSelectionIndexes() const {
    QList<int> rows;
    const int count = model_->rowCount();
    // Indexes past the model's present end are left out, so the rows returned are valid for it at
    // the time of the call.
    for (const QModelIndex& index : photoBrowserView_->selectionModel()->selectedIndexes())
        if (index.isValid() && index.row() < count) rows.push_back(index.row());
    // Qt gives the selected indexes in no promised order. Sorting turns 4, 1, 3 into 1, 3, 4,
    // which is the order in which getSelectedPhotos hands the photos over.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Rows outside the model are ignored. With rows 0 and 1 selected, passing 3 leaves 0, 1 and 3 when
// extending and only 3 otherwise. An empty list clears the selection, or changes nothing when
// extending.
void APMediaSelectionViewController::setSelectionIndexes(const QList<int>& rows,
                                                         bool byExtendingSelection) {
    QItemSelection selection;
    const int count = model_->rowCount();
    for (const int row : rows)
        if (row >= 0 && row < count) selection.select(model_->index(row), model_->index(row));
    QItemSelectionModel* model = photoBrowserView_->selectionModel();
    // All rows go in one call, so the change is announced once and not row by row.
    model->select(selection, byExtendingSelection ? QItemSelectionModel::Select
                                                  : QItemSelectionModel::ClearAndSelect);
}

// Works on local lists and moves them out only at the end, which keeps the outputs untouched on
// failure. It stops at the first bad photo in display order, so the message names that one alone.
// No minimum is checked here: a single photo also answers true.
bool APMediaSelectionViewController::getSelectedPhotos(QStringList& paths,
                                                       std::vector<QSize>& sizes,
                                                       QString* whyNot) const {
    QStringList selectedPaths;
    std::vector<QSize> selectedSizes;
    // From the records themselves: the grid's thumbnails have no say in what can be stitched.
    for (const int row : getSelectionIndexes()) {
        const APImageItemPtr record = model_->record(row);
        if (!record) continue;
        // Asked of the disk now, because the file may have been moved or deleted since it was
        // loaded.
        if (!QFileInfo(record->imagePath()).isFile()) {
            if (whyNot) *whyNot = platform::IDS("IDS_PHOTO_MISSING").arg(record->imageTitle());
            return false;
        }
        // A size of 0 marks a record whose image properties could not be read.
        if (record->imageWidth() <= 0 || record->imageHeight() <= 0) {
            if (whyNot) *whyNot = platform::IDS("IDS_PHOTO_UNREADABLE").arg(record->imageTitle());
            return false;
        }
        selectedPaths.push_back(record->imagePath());
        // QSize holds int, so a larger 64-bit side is capped and does not wrap: 3000000000 becomes
        // 2147483647.
        selectedSizes.emplace_back(
            static_cast<int>(std::min<int64_t>(record->imageWidth(), INT_MAX)),
            static_cast<int>(std::min<int64_t>(record->imageHeight(), INT_MAX)));
    }
    paths = std::move(selectedPaths);
    sizes = std::move(selectedSizes);
    return true;
}

void APMediaSelectionViewController::removeSelected() {
    // Read before anything is cleared, since the rows come from the selection itself.
    const QList<int> rows = getSelectionIndexes();
    if (rows.isEmpty()) return;
    // This empties the selection but keeps the current index, which Qt can move to a neighbouring
    // photo while rows are removed. That is why a full clear follows the removal.
    photoBrowserView_->selectionModel()->clearSelection();
    model_->removeRowsAt(rows);
    // Nothing stays selected or current past the end.
    photoBrowserView_->selectionModel()->clear();
    selectionDidChange();
}

// Next needs at least two photos; with fewer it is disabled, and the Return and Enter shortcuts do
// nothing. The rows carry no duplicates, so their number is the number of photos.
void APMediaSelectionViewController::selectionDidChange() {
    stitchButn_->setEnabled(getSelectionIndexes().size() >= 2);
}

// Step 25 becomes 0.25. Each change goes to the grid and to the settings at once, so nothing is
// left to store when the page closes.
void APMediaSelectionViewController::zoomSliderDidChange(int value) {
    const double zoom = std::clamp(static_cast<double>(value) / kZoomSteps, 0.0, 1.0);
    photoBrowserView_->setZoomValue(zoom);
    APSettings::sharedAPSettings().setPhotoBrowserViewZoomValue(static_cast<float>(zoom));
}

// The handler of Next, not of the style buttons. The notification carries no data, so its receiver
// has to ask the page for the selection and the style.
void APMediaSelectionViewController::changeStitchStyleButtonClicked() {
    platform::Notifications::center().post(QString::fromLatin1(platform::kStitchingNotification));
}

// The row only decides whether the menu opens: removal acts on the whole selection, which the
// click has already updated. popup returns at once, and the removal runs later from the menu
// item's triggered signal.
void APMediaSelectionViewController::cellRightClicked(int row, const QPoint& globalPos) {
    if (row < 0 || row >= model_->rowCount()) return;
    rightPopMenu_->popup(globalPos);
}
