/*
 * Keeps the chosen file type, JPEG quality and TIFF compression, shows them in a small row of
 * controls, and writes a picture to disk by those choices. The fields are the truth and the
 * widgets only mirror them: a control's handler calls a setter, the setter stores the value, and
 * syncControls brings the widgets into line. writeOptions copies the fields into a plain struct,
 * which is all that IIWriteMosaic needs, so writing does not depend on the controls.
 */
#include "IISaveViewController.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <algorithm>

#include "FileTypes.h"
#include "ImageWriter.h"
#include "Strings.h"

namespace peltrane {

namespace {

const QString kPng = QStringLiteral("public.png");
const QString kJpeg = QStringLiteral("public.jpeg");
const QString kTiff = QStringLiteral("public.tiff");

struct Compression {
    int tag;
    const char* title;
};
constexpr Compression kCompressions[] = {{1, "None"}, {5, "LZW"}, {32773, "PackBits"}};

// An unknown identifier falls back to index 0, the PNG entry, so the result is always a valid
// index into saveTypes().
int typeIndex(const QString& uti) {
    const auto& types = IISaveViewController::saveTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i].uti == uti) return static_cast<int>(i);
    }
    return 0;
}

// The fallback shows when the string table gives an empty text for the key.
QString text(const char* key, const char* fallback) {
    const QString found = platform::IDS(key);
    return found.isEmpty() ? QString::fromLatin1(fallback) : found;
}

// Straight-alpha RGBA drawn over white, as RGB.
imageio::RgbImage flattenOnWhite(const QImage& rgba) {
    imageio::RgbImage out;
    out.width = rgba.width();
    out.height = rgba.height();
    out.stride = out.width * 3;
    out.pixels.resize(static_cast<size_t>(out.stride * out.height));
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* src = rgba.constScanLine(y);
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < rgba.width(); ++x, src += 4, dst += 3) {
            const int a = src[3];
            // Each channel is blended with 255 by its alpha, and the 127 rounds to the nearest
            // value instead of down. For src 100 and alpha 128 this is (12800 + 32385 + 127) / 255
            // = 177; alpha 0 gives 255, and alpha 255 gives src unchanged.
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>((src[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

}  // namespace

IISaveViewController::IISaveViewController(QObject* parent) : QObject(parent), saveUTI_(kPng) {}

// The view may already have been deleted by a parent widget; the QPointer is null then, and
// deleting null does nothing.
IISaveViewController::~IISaveViewController() {
    delete view_.data();
}

const std::vector<IISaveType>& IISaveViewController::saveTypes() {
    static const std::vector<IISaveType> types = {{kPng, QStringLiteral("PNG")},
                                                  {kJpeg, QStringLiteral("JPEG")},
                                                  {kTiff, QStringLiteral("TIFF")}};
    return types;
}

std::vector<platform::FileFilter> IISaveViewController::fileFilters() {
    std::vector<platform::FileFilter> filters;
    for (const IISaveType& type : saveTypes()) {
        filters.push_back({type.localized, platform::FileTypes::extensions(
                                               platform::FileTypes::fromIdentifier(type.uti))});
    }
    return filters;
}

void IISaveViewController::setSaveType(const QString& uti) {
    // Going through the index turns an unknown type into PNG before it is stored, so saveUTI_
    // holds one of the listed types. The same index selects the panel's filter, which works only
    // while fileFilters() keeps the order of saveTypes().
    const int index = typeIndex(uti);
    const QString chosen = saveTypes()[static_cast<size_t>(index)].uti;
    const bool changed = chosen != saveUTI_;
    saveUTI_ = chosen;
    if (panel_) panel_->selectFilter(index);
    syncControls();
    // The signal goes out last, when the field, the panel and the controls already agree, and not
    // at all when the same type is chosen again.
    if (changed) emit saveTabChanged(saveTab());
}

int IISaveViewController::saveTab() const {
    if (saveUTI_ == kTiff) return 2;
    if (saveUTI_ == kJpeg) return 1;
    return 0;
}

void IISaveViewController::setSaveQuality(double quality) {
    // NaN needs its own test because std::clamp would let it through.
    jpegQuality_ = std::isnan(quality) ? kDefaultQuality : std::clamp(quality, 0.0, 1.0);
    syncControls();
}

int IIValidTiffCompression(int value) {
    for (const Compression& c : kCompressions) {
        if (c.tag == value) return value;
    }
    return 1;
}

// Only the part after the last dot counts, in either case, so "a.b.PNG" is looked up as "PNG". The
// filter is matched back to its type by title, so the titles in saveTypes() must stay distinct.
QString IISaveTypeOfPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    for (const auto& filter : IISaveViewController::fileFilters()) {
        if (filter.extensions.contains(suffix, Qt::CaseInsensitive)) {
            for (const IISaveType& type : IISaveViewController::saveTypes()) {
                if (type.localized == filter.title) return type.uti;
            }
        }
    }
    return {};
}

QString IISaveExtension(const QString& uti) {
    const QStringList exts =
        platform::FileTypes::extensions(platform::FileTypes::fromIdentifier(uti));
    return exts.isEmpty() ? QStringLiteral("png") : exts.front();
}

int IISaveViewController::saveCompression() const {
    return IIValidTiffCompression(tiffCompression_);
}

// The raw value is stored as given; saveCompression() filters it on reading, so 7 is kept but
// reads as 1.
void IISaveViewController::setSaveCompression(int compression) {
    tiffCompression_ = compression;
    syncControls();
}

// The fields are set directly, so unlike setSaveType this neither emits saveTabChanged nor touches
// the panel's filter.
void IISaveViewController::reset() {
    saveUTI_ = kPng;
    jpegQuality_ = kDefaultQuality;
    tiffCompression_ = 1;
    syncControls();
}

IIWriteOptions IISaveViewController::writeOptions() const {
    IIWriteOptions options;
    options.type = saveUTI_;
    options.jpegQuality = jpegQuality_;
    options.tiffCompression = saveCompression();
    return options;
}

QWidget* IISaveViewController::view() {
    // If a parent has deleted the widget, the QPointer is null and the row is built anew from the
    // current fields.
    if (view_) return view_;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("saveAccessory"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(8, 4, 8, 4);
    auto* form = new QFormLayout;
    typeMenu_ = new QComboBox(view);
    for (const IISaveType& type : saveTypes()) typeMenu_->addItem(type.localized, type.uti);
    form->addRow(text("IDS_SAVE_FORMAT", "Format:"), typeMenu_);
    row->addLayout(form);

    tabs_ = new QStackedWidget(view);
    // The pages must be added in the order of saveTab(): this empty one for PNG at 0, then JPEG at
    // 1 and TIFF at 2.
    tabs_->addWidget(new QWidget(tabs_));
    auto* jpeg = new QWidget(tabs_);
    auto* jpegRow = new QHBoxLayout(jpeg);
    jpegRow->setContentsMargins(0, 0, 0, 0);
    jpegRow->addWidget(new QLabel(text("IDS_SAVE_QUALITY", "Quality:"), jpeg));
    quality_ = new QSlider(Qt::Horizontal, jpeg);
    quality_->setRange(0, 100);
    quality_->setMinimumWidth(220);
    jpegRow->addWidget(quality_, 1);
    tabs_->addWidget(jpeg);
    auto* tiff = new QWidget(tabs_);
    auto* tiffRow = new QHBoxLayout(tiff);
    tiffRow->setContentsMargins(0, 0, 0, 0);
    tiffRow->addWidget(new QLabel(text("IDS_SAVE_COMPRESSION", "Compression:"), tiff));
    compression_ = new QComboBox(tiff);
    for (const Compression& c : kCompressions)
        compression_->addItem(QString::fromLatin1(c.title), c.tag);
    tiffRow->addWidget(compression_);
    tiffRow->addStretch(1);
    tabs_->addWidget(tiff);
    row->addSpacing(16);
    row->addWidget(tabs_, 1);
    // One compact row below the file list, however tall the panel is.
    tabs_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // This must be set before syncControls() below, which does nothing while view_ is null.
    view_ = view;

    // activated fires for a user's choice only, so setCurrentIndex in syncControls does not come
    // back here.
    connect(typeMenu_, &QComboBox::activated, this,
            [this](int index) { setSaveType(typeMenu_->itemData(index).toString()); });
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
        // valueChanged also fires when syncControls moves the slider. The test keeps a finer
        // stored quality: 0.875 puts the slider at 88, lround(87.5) is 88 too, and 0.875 is not
        // overwritten with 0.88.
        if (static_cast<int>(std::lround(jpegQuality_ * 100)) != value)
            setSaveQuality(value / 100.0);
    });
    connect(compression_, &QComboBox::activated, this,
            [this](int index) { setSaveCompression(compression_->itemData(index).toInt()); });
    syncControls();
    return view_;
}

void IISaveViewController::syncControls() {
    if (!view_) return;
    typeMenu_->setCurrentIndex(typeIndex(saveUTI_));
    tabs_->setCurrentIndex(saveTab());
    quality_->setValue(static_cast<int>(std::lround(jpegQuality_ * 100)));
    compression_->setCurrentIndex(std::max(0, compression_->findData(saveCompression())));
}

bool IIWriteMosaic(const QImage& image, const QString& path, const IIWriteOptions& options) {
    if (image.isNull() || path.isEmpty()) return false;
    // One fixed layout of four bytes per pixel, red first, is what flattenOnWhite and the PNG rows
    // below read.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return false;
    const std::string file = QFile::encodeName(path).toStdString();
    imageio::ImageError error;
    if (options.type == kJpeg || options.type == kTiff) {
        const imageio::RgbImage flat = flattenOnWhite(rgba);
        if (options.type == kJpeg) {
            error = imageio::WriteJpeg(file, flat, std::clamp(options.jpegQuality, 0.0, 1.0));
        } else {
            const int tag = IIValidTiffCompression(options.tiffCompression);
            const auto compression = tag == 5       ? imageio::TiffCompression::kLzw
                                     : tag == 32773 ? imageio::TiffCompression::kPackBits
                                                    : imageio::TiffCompression::kNone;
            error = imageio::WriteTiff(file, flat, compression);
        }
    } else {
        // Any type other than JPEG or TIFF ends up here and is written as PNG.
        imageio::RgbaRowSource rows;
        rows.width = rgba.width();
        rows.height = rgba.height();
        rows.alpha = rgba.hasAlphaChannel();
        // Rows are handed out straight from rgba and the offered buffer is left unused, so rgba
        // must live until the write has finished.
        rows.row = [&rgba](int64_t y, uint8_t*) {
            return reinterpret_cast<const uint8_t*>(rgba.constScanLine(static_cast<int>(y)));
        };
        error = imageio::WritePngRgba(file, rows);
    }
    return !error;
}

}  // namespace peltrane
