/*
 * Holds the type and options of one save in a single record and keeps the widgets and the panel's
 * type menu in step with it. A change made in a widget or in code goes through a setter, which
 * stores the value and calls showOptions to write the record back to the widgets with their
 * signals blocked. The static functions translate between a type, its position and its file
 * extensions. They depend on one shared order, JPEG, TIFF, JPEG 2000, which also orders the format
 * menu and the panel's filters.
 */
#include "APSaveViewController.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <cmath>

#include "Strings.h"

const QString APSaveViewController::kJpeg = QStringLiteral("public.jpeg");
const QString APSaveViewController::kTiff = QStringLiteral("public.tiff");
const QString APSaveViewController::kJpeg2000 = QStringLiteral("public.jpeg-2000");

namespace {

// Slider steps for the quality range 0 to 1, so quality 0.85 stands at step 85.
constexpr int kQualitySteps = 100;
constexpr int kCompressionCodes[] = {1, 5, 32773};

QLabel* label(const char* key, QWidget* parent, Qt::Alignment alignment = Qt::AlignRight) {
    auto* text = new QLabel(platform::IDS(key), parent);
    text->setAlignment(alignment | Qt::AlignVCenter);
    return text;
}

QLabel* small(const char* key, QWidget* parent) {
    QLabel* text = label(key, parent, Qt::AlignLeft);
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    text->setFont(font);
    text->setForegroundRole(QPalette::PlaceholderText);
    return text;
}

// A quality page: "Quality:" and a slider between its two end labels.
QWidget* qualityPage(const char* leastKey, const char* bestKey, QSlider** slider,
                     QGridLayout* columns) {
    // Made without a parent; the stacked widget takes ownership when the constructor adds the
    // page.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(columns->horizontalSpacing());
    grid->setVerticalSpacing(0);
    *slider = new QSlider(Qt::Horizontal, page);
    (*slider)->setRange(0, kQualitySteps);
    (*slider)->setTickPosition(QSlider::TicksBelow);
    (*slider)->setTickInterval(kQualitySteps / 10);
    (*slider)->setPageStep(kQualitySteps / 10);
    grid->addWidget(label("IDS_SAVE_QUALITY", page), 0, 0);
    // The slider spans both columns that hold its end labels in the row below, so the labels sit
    // under its two ends.
    grid->addWidget(*slider, 0, 1, 1, 2);
    grid->addWidget(small(leastKey, page), 1, 1, Qt::AlignLeft);
    QLabel* best = small(bestKey, page);
    best->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(best, 1, 2, Qt::AlignRight);
    // Same first column width and spacing as the outer grid, so the slider starts in line with the
    // format menu above it.
    grid->setColumnMinimumWidth(0, columns->columnMinimumWidth(0));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // An empty row takes up the spare height and keeps the controls at the top of the page.
    grid->setRowStretch(2, 1);
    return page;
}

}  // namespace

std::vector<APSaveViewController::SaveType> APSaveViewController::saveTypes() {
    // The order is a contract: panelFilters picks names by position, and typeIndex and typeAt have
    // the same positions written out. A new or moved type has to be changed in all four.
    return {{kJpeg, platform::IDS("IDS_SAVE_TYPE_JPEG")},
            {kTiff, platform::IDS("IDS_SAVE_TYPE_TIFF")},
            {kJpeg2000, platform::IDS("IDS_SAVE_TYPE_JPEG2000")}};
}

std::vector<platform::FileFilter> APSaveViewController::panelFilters() {
    const std::vector<SaveType> types = saveTypes();
    return {{types[0].localized, {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
            {types[1].localized, {QStringLiteral("tif"), QStringLiteral("tiff")}},
            {types[2].localized, {QStringLiteral("jp2")}}};
}

int APSaveViewController::typeIndex(const QString& uti) {
    if (uti == kJpeg) return 0;
    if (uti == kTiff) return 1;
    if (uti == kJpeg2000) return 2;
    return -1;
}

const QString& APSaveViewController::typeAt(int index) {
    switch (index) {
        case 1:
            return kTiff;
        case 2:
            return kJpeg2000;
        default:
            return kJpeg;
    }
}

QString APSaveViewController::pathWithExtension(const QString& path, const QString& uti) {
    const std::vector<platform::FileFilter> filters = panelFilters();
    // A type that is not offered gives -1 and is treated as JPEG, index 0.
    const int index = std::max(typeIndex(uti), 0);
    const QStringList& wanted = filters[static_cast<size_t>(index)].extensions;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    QString base = path;
    // The dot must lie in the file name and not be its first character. A dot in a folder name is
    // ignored, and "/a/.jpg" (slash 2, dot 3) counts as having no extension.
    if (dot > slash + 1) {
        const QString suffix = path.mid(dot + 1);
        if (wanted.contains(suffix, Qt::CaseInsensitive)) return path;
        for (const platform::FileFilter& filter : filters) {
            // Only an offered type's extension is cut off. For JPEG, "/a/pic.tif" becomes
            // "/a/pic.jpg", while "/a/v1.2" keeps its ending and becomes "/a/v1.2.jpg".
            if (filter.extensions.contains(suffix, Qt::CaseInsensitive)) base = path.left(dot);
        }
    }
    return base + QLatin1Char('.') + wanted.front();
}

APSaveViewController::APSaveViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("APSaveViewController"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 110);

    format_ = new QComboBox(this);
    // Each item carries its type as data, which the activated handler below reads back, so the
    // shown text can be translated freely.
    for (const SaveType& type : saveTypes()) format_->addItem(type.localized, type.uti);
    grid->addWidget(label("IDS_SAVE_FORMAT", this), 0, 0);
    grid->addWidget(format_, 0, 1);
    grid->setColumnStretch(1, 1);

    // The page order must match the numbers saveTab returns. It is not the menu's order: JPEG 2000
    // is page 2 here but item 2 counted from 0 only in the menu, where TIFF comes before it.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(new QWidget);  // 0: no options
    pages_->addWidget(qualityPage("IDS_SAVE_LEAST", "IDS_SAVE_BEST", &jpegQuality_, grid));
    pages_->addWidget(qualityPage("IDS_SAVE_LEAST", "IDS_SAVE_LOSSLESS", &jpeg2000Quality_, grid));
    auto* tiff = new QWidget;
    auto* tiffGrid = new QGridLayout(tiff);
    tiffGrid->setContentsMargins(0, 0, 0, 0);
    tiffGrid->setHorizontalSpacing(grid->horizontalSpacing());
    tiffGrid->setColumnMinimumWidth(0, grid->columnMinimumWidth(0));
    compression_ = new QComboBox(tiff);
    compression_->addItem(platform::IDS("IDS_SAVE_COMPRESSION_NONE"), 1);
    compression_->addItem(platform::IDS("IDS_SAVE_COMPRESSION_LZW"), 5);
    compression_->addItem(platform::IDS("IDS_SAVE_COMPRESSION_PACKBITS"), 32773);
    tiffGrid->addWidget(label("IDS_SAVE_COMPRESSION", tiff), 0, 0);
    tiffGrid->addWidget(compression_, 0, 1);
    tiffGrid->setColumnStretch(1, 1);
    tiffGrid->setRowStretch(1, 1);
    pages_->addWidget(tiff);  // 3
    grid->addWidget(pages_, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);

    setFixedHeight(100);
    setMinimumWidth(400);

    // activated comes only from the user's choice, not from setCurrentIndex.
    connect(format_, &QComboBox::activated, this,
            [this](int index) { setSaveType(format_->itemData(index).toString()); });
    // valueChanged also fires when code moves the slider, which is why showOptions blocks it. Both
    // sliders set the one shared quality, so it carries over when the type changes.
    for (QSlider* slider : {jpegQuality_, jpeg2000Quality_}) {
        connect(slider, &QSlider::valueChanged, this,
                [this](int value) { setSaveQuality(static_cast<float>(value) / kQualitySteps); });
    }
    connect(compression_, &QComboBox::activated, this,
            [this](int index) { setSaveCompression(compression_->itemData(index).toInt()); });
    // Brings the widgets to the defaults; until this runs the stack shows its empty page 0.
    showOptions();
}

bool APSaveViewController::prepareSavePanel(platform::PanelControl* panel) {
    panel_ = panel;
    // Qt's own panel: its type menu chooses the type too, and the replace question waits until
    // the type's extension is on the name (the save manager asks it).
    if (auto* dialog = qobject_cast<QFileDialog*>(panel ? panel->parent() : nullptr)) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        connect(dialog, &QFileDialog::filterSelected, this, [this, dialog](const QString& text) {
            // The signal carries the filter's text, so its place in the dialog's list is looked up
            // and read as a position in panelFilters(). A text not in the list is ignored.
            const qsizetype index = dialog->nameFilters().indexOf(text);
            if (index >= 0) setSaveType(typeAt(static_cast<int>(index)));
        });
    }
    // setSaveType does nothing when the type is unchanged. Clearing the stored type first, with a
    // copy kept, forces it to run in full and select the matching filter in the new panel.
    const QString type = options_.type;
    options_.type.clear();
    setSaveType(type);
    return true;
}

void APSaveViewController::setSaveType(const QString& uti) {
    // Ends the round trip between view and panel: if selecting a filter makes the dialog signal
    // back, the call arrives with the type already stored and stops here.
    if (uti == options_.type) return;
    options_.type = uti;
    // A type that is not offered is still stored, but the panel's filter stays as it was and the
    // empty options page is shown.
    if (panel_ && typeIndex(uti) >= 0) panel_->selectFilter(typeIndex(uti));
    showOptions();
    emit saveTabChanged(saveTab());
}

int APSaveViewController::saveTab() const {
    if (options_.type == kJpeg) return 1;
    if (options_.type == kJpeg2000) return 2;
    if (options_.type == kTiff) return 3;
    return 0;
}

void APSaveViewController::setSaveQuality(float quality) {
    options_.quality = std::clamp(quality, 0.0f, 1.0f);
    showOptions();
}

int APSaveViewController::saveCompression() const {
    for (int code : kCompressionCodes) {
        if (options_.compression == code) return code;
    }
    return 1;
}

void APSaveViewController::setSaveCompression(int code) {
    // Stored unchecked. saveCompression shows an unknown code as 1, and the TIFF writer treats it
    // as no compression too, so display and file agree.
    options_.compression = code;
    showOptions();
}

void APSaveViewController::showOptions() {
    // Without the blockers, setting a slider would call setSaveQuality with the rounded step: a
    // quality of 0.856 would be shown as 86 and then stored as 0.86. They lift when the function
    // returns.
    const QSignalBlocker blockFormat(format_);
    const QSignalBlocker blockJpeg(jpegQuality_);
    const QSignalBlocker block2000(jpeg2000Quality_);
    const QSignalBlocker blockCompression(compression_);
    const int index = typeIndex(options_.type);
    if (index >= 0) format_->setCurrentIndex(index);
    pages_->setCurrentIndex(saveTab());
    // Rounded to the nearest step: 0.856 gives 86, where a plain cast would give 85.
    const int steps = static_cast<int>(std::lround(options_.quality * kQualitySteps));
    jpegQuality_->setValue(steps);
    jpeg2000Quality_->setValue(steps);
    const int code = saveCompression();
    // The item is found by its code, not its position; saveCompression returns only codes that are
    // in the menu, so one always matches.
    for (int i = 0; i < compression_->count(); ++i) {
        if (compression_->itemData(i).toInt() == code) compression_->setCurrentIndex(i);
    }
}
