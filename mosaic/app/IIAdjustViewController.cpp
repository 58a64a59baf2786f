/*
 * Builds the settings page of a photo mosaic and starts the engine with what the user chose. The
 * controls write their changes straight into m_param, while the shape is read from the list's
 * selection only when Create is pressed. Create copies both into a parameter set, hands it to the
 * engine, and the result comes back through a callback that turns picture and mask into one image
 * for the delegate. reloadData puts the page back to defaults and shows the engine's current
 * background. Rows of the shape list are one ahead of m_shapes, because row 0 stands for no shape.
 */
#include "IIAdjustViewController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "IIStepBar.h"
#include "ImageReader.h"
#include "Strings.h"

namespace peltrane {

namespace {

QString pixelText(qint64 value) {
    return QStringLiteral("%1 %2").arg(value).arg(platform::Strings::get("IDS_PIX"));
}

QLabel* caption(const char* key, QWidget* parent) {
    auto* label = new QLabel(platform::Strings::get(key), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A picture file of the resources or the disk, with its own alpha.
std::shared_ptr<const imageio::RgbaImage> readShape(const QString& path) {
    QFile file(path);
    // Null stands for a file that cannot be opened, cannot be decoded or holds no pixels; runParam
    // treats the three alike.
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    // The span only borrows the bytes, so the array has to live until the decoding is done.
    auto result = imageio::ReadImageRgbaFromMemory(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    if (!result.Ok() || result.image.Empty()) return nullptr;
    return std::make_shared<const imageio::RgbaImage>(std::move(result.image));
}

}  // namespace

IIAdjustViewController::IIAdjustViewController(mosaic::TessaraEngine& engine,
                                               mosaic::TessaraDispatcher& dispatcher,
                                               QWidget* parent)
    : QWidget(parent),
      m_engine(engine),
      m_dispatcher(dispatcher),
      m_alive(std::make_shared<bool>(true)) {
    // The order matters: filling the list and showing the parameters both use widgets that
    // buildView creates.
    buildView();
    m_shapes = listShapes(QString::fromLatin1(kShapeFolder));
    fillShapeBrowser();
    updateViewController();
}

// Destroying m_alive is what tells a callback still under way that the page is gone.
IIAdjustViewController::~IIAdjustViewController() = default;

void IIAdjustViewController::buildView() {
    setObjectName(QStringLiteral("IIAdjustViewController"));
    setFixedWidth(250);
    // White titles and a blue mark on the dark page, drawn by the style itself.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Base, QColor(30, 30, 30));
    colours.setColor(QPalette::Button, QColor(60, 60, 60));
    colours.setColor(QPalette::Highlight, QColor(38, 110, 215));
    colours.setColor(QPalette::Window, QColor(41, 41, 41));
    setPalette(colours);
    // A plain child widget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(8);

    m_background = new QLabel(this);
    m_background->setFixedHeight(140);
    m_background->setAlignment(Qt::AlignCenter);
    m_background->setStyleSheet(
        QStringLiteral("background: rgb(30,30,30); border: 1px solid rgb(60,60,60);"));
    box->addWidget(m_background);

    box->addWidget(caption("IDS_STYLE", this));
    m_grid = new QRadioButton(platform::Strings::get("IDS_TILE"), this);
    m_interlace = new QRadioButton(platform::Strings::get("IDS_INTERLACE"), this);
    m_layoutGroup = new QButtonGroup(this);
    // The ids are what layout() receives: 0 for tiles, 1 for interlace.
    m_layoutGroup->addButton(m_grid, 0);
    m_layoutGroup->addButton(m_interlace, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_grid);
    radios->addWidget(m_interlace);
    box->addLayout(radios);
    // idClicked comes from clicks and not from setChecked, so the code can set the radio buttons
    // without calling layout().
    connect(m_layoutGroup, &QButtonGroup::idClicked, this, [this](int id) { layout(id); });

    // Slider and label are passed as references to the member pointers, which are therefore set
    // before the connections below use them.
    auto addSlider = [&](const char* key, int minimum, int maximum, QSlider*& slider,
                         QLabel*& field) {
        auto* row = new QGridLayout;
        row->addWidget(caption(key, this), 0, 0);
        field = new QLabel(this);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(field, 0, 1);
        slider = new QSlider(Qt::Horizontal, this);
        // The range is set before valueChanged is connected: it can move the slider's value, and
        // that would overwrite the default in m_param.
        slider->setRange(minimum, maximum);
        row->addWidget(slider, 1, 0, 1, 2);
        box->addLayout(row);
    };
    addSlider("IDS_TILE_SIZE", kMinTileSize, kMaxTileSize, m_tileSlider, m_tileSizeField);
    addSlider("IDS_COLUMN", kMinColumns, kMaxColumns, m_columnSlider, m_columnSizeField);
    connect(m_tileSlider, &QSlider::valueChanged, this, [this](int v) { tileSize(v); });
    connect(m_columnSlider, &QSlider::valueChanged, this, [this](int v) { column(v); });

    m_colorTrans = new QCheckBox(platform::Strings::get("IDS_MACTH_COLOR"), this);
    connect(m_colorTrans, &QCheckBox::toggled, this, [this](bool on) { colorTrans(on); });
    box->addWidget(m_colorTrans);

    box->addWidget(caption("IDS_FRAME", this));
    m_shapeBrowser = new QListWidget(this);
    m_shapeBrowser->setViewMode(QListView::IconMode);
    m_shapeBrowser->setIconSize(QSize(48, 48));
    m_shapeBrowser->setGridSize(QSize(68, 72));
    m_shapeBrowser->setResizeMode(QListView::Adjust);
    m_shapeBrowser->setMovement(QListView::Static);
    m_shapeBrowser->setDragEnabled(false);
    m_shapeBrowser->setSelectionMode(QAbstractItemView::SingleSelection);
    m_shapeBrowser->setStyleSheet(
        QStringLiteral("QListWidget { background: rgb(30,30,30); border: 1px solid rgb(60,60,60);"
                       " color: rgb(200,200,200); }"
                       "QListWidget::item:selected { background: #3b82d6; border-radius: 4px; }"));
    box->addWidget(m_shapeBrowser, 1);

    // The page's own Save is the step's blue button; Create is one of the panel's.
    m_create = IIStepBar::secondaryButton(this);
    m_create->setText(platform::Strings::get("IDS_CREATE"));
    connect(m_create, &QPushButton::clicked, this, [this] { preview(); });
    box->addWidget(m_create);
    m_grid->setChecked(true);
}

QStringList IIAdjustViewController::listShapes(const QString& folder) {
    QStringList paths;
    // No name filter and no sorting here: hidden files are listed too, and the order is made
    // below.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) paths << entry.filePath();
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        // Ignoring case puts b.png between A.png and C.png instead of after both.
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

void IIAdjustViewController::setShapeFiles(const QStringList& paths) {
    m_shapes = paths;
    fillShapeBrowser();
}

void IIAdjustViewController::fillShapeBrowser() {
    m_shapeBrowser->clear();
    // The first entry builds without a shape: a crossed frame.
    QPixmap none(48, 48);
    none.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into an icon.
        QPainter painter(&none);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(170, 170, 170), 2));
        painter.drawRect(QRectF(6, 6, 36, 36));
        painter.drawLine(QPointF(6, 42), QPointF(42, 6));
    }
    m_shapeBrowser->addItem(
        new QListWidgetItem(QIcon(none), platform::Strings::get("IDS_NO_SHAPE")));
    for (const QString& path : m_shapes) {
        QPixmap picture(path);
        // A file that gives no picture still gets an entry, with an empty icon. Leaving it out
        // would shift the later rows against m_shapes, and runParam would read the wrong file.
        auto* item = new QListWidgetItem(
            QIcon(picture.isNull()
                      ? QPixmap()
                      : picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
            QString());
        item->setToolTip(QFileInfo(path).completeBaseName());
        m_shapeBrowser->addItem(item);
    }
    m_shapeBrowser->setCurrentRow(0);
}

int IIAdjustViewController::shapeCount() const {
    return m_shapeBrowser->count();
}

int IIAdjustViewController::selectedShape() const {
    const auto selected = m_shapeBrowser->selectedItems();
    // No selection counts as row 0, the entry without a shape, so callers need no separate case.
    return selected.isEmpty() ? 0 : m_shapeBrowser->row(selected.first());
}

void IIAdjustViewController::selectShape(int index) {
    // An index outside the list is ignored and the selection stays; the count includes the entry
    // without a shape.
    if (index >= 0 && index < m_shapeBrowser->count()) m_shapeBrowser->setCurrentRow(index);
}

void IIAdjustViewController::reloadData() {
    m_param = mosaic::TessaraParam();
    QPixmap preview;
    if (const auto background = m_engine.bkImage(); background && background->image()) {
        const imageio::RgbaImage& image = *background->image();
        // This wraps the engine's pixels without copying them, so it must not outlive the
        // background; the pixmap made from it inside this block has its own data.
        const QImage wrapped(image.pixels.data(), static_cast<int>(image.width),
                             static_cast<int>(image.height), static_cast<qsizetype>(image.stride),
                             QImage::Format_RGBA8888);
        // Leaves 2 pixels free on each side of the 140 high label. In a label 222 wide, a 4000 x
        // 3000 background is limited by the height and becomes about 181 x 136.
        preview = QPixmap::fromImage(wrapped.scaled(m_background->width() - 4, 136,
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Without a background the pixmap is null, which clears the one shown before.
    m_background->setPixmap(preview);
    // The shape is not part of m_param, so resetting the parameters alone would leave the old one
    // selected.
    selectShape(0);
    updateViewController();
}

void IIAdjustViewController::updateViewController() {
    (m_param.mosaicStyle == mosaic::TessaraStyleInterlace ? m_interlace : m_grid)->setChecked(true);
    // Setting the controls must not run their handlers: tileSize would write the slider's value
    // over both blockWidth and blockHeight. With the signals blocked, the texts beside the sliders
    // have to be set here as well.
    const QSignalBlocker tile(m_tileSlider), columns(m_columnSlider), check(m_colorTrans);
    m_tileSlider->setValue(static_cast<int>(m_param.blockWidth));
    m_tileSizeField->setText(pixelText(m_param.blockWidth));
    m_columnSlider->setValue(static_cast<int>(m_param.mosaicColumn));
    m_columnSizeField->setText(QString::number(m_param.mosaicColumn));
    m_colorTrans->setChecked(m_param.isTransColor);
}

void IIAdjustViewController::layout(int column) {
    if (column == 0) m_param.mosaicStyle = mosaic::TessaraStyleTile;
    if (column == 1) m_param.mosaicStyle = mosaic::TessaraStyleInterlace;
}

void IIAdjustViewController::column(int value) {
    m_param.mosaicColumn = value;
    m_columnSizeField->setText(QString::number(value));
}

void IIAdjustViewController::tileSize(int value) {
    // Cells of no size give no picture.
    const int size = std::max(1, value);
    // Cells are kept square. The label shows the size in use, so a value of 0 reads as 1.
    m_param.blockWidth = size;
    m_param.blockHeight = size;
    m_tileSizeField->setText(pixelText(size));
}

void IIAdjustViewController::colorTrans(bool on) {
    m_param.isTransColor = on;
}

// Fills param from the page's settings and the selected shape. False means that the chosen shape
// could not be read; param is then still complete, set up for a run without a shape.
bool IIAdjustViewController::runParam(mosaic::TessaraParam& param) const {
    param = m_param;
    // The selection is read on every Create, so a shape chosen after a run without one applies.
    const int index = selectedShape();
    // Both fields are set for a run without a shape first, so that the early returns leave them
    // consistent.
    param.maskBorder.reset();
    param.frameStyle = mosaic::TessaraFrameBackgroundAlpha;
    if (index < 1 || index > m_shapes.size()) return true;
    // Row 0 has no file, so row 2 reads m_shapes[1].
    auto shape = readShape(m_shapes.at(index - 1));
    if (!shape) return false;
    param.maskBorder = std::move(shape);
    param.frameStyle = mosaic::TessaraFrameMaskShape;
    return true;
}

QImage IIAdjustViewController::mosaicImage(const mosaic::TessaraPicture* picture,
                                           const mosaic::TessaraMask* mask) {
    // The null image returned here and after a failed allocation is what runResult recognises as a
    // failure.
    if (!picture || !picture->data || picture->width <= 0 || picture->height <= 0) return {};
    QImage image(static_cast<int>(picture->width), static_cast<int>(picture->height),
                 QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    // A mask is used only if it matches the picture's size and holds a byte for each pixel;
    // otherwise the image comes out opaque.
    const bool masked = mask && mask->width == picture->width && mask->height == picture->height &&
                        mask->alpha.size() >= static_cast<size_t>(mask->width * mask->height);
    for (int64_t y = 0; y < picture->height; ++y) {
        // Each buffer has its own row length: rowBytes in the picture, width in the tightly packed
        // mask, and whatever scanLine gives in the image.
        const uint8_t* in = picture->data.get() + y * picture->rowBytes;
        uint8_t* out = image.scanLine(static_cast<int>(y));
        const uint8_t* alpha = masked ? mask->alpha.data() + y * mask->width : nullptr;
        for (int64_t x = 0; x < picture->width; ++x) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // The picture's own fourth byte is not used; alpha comes from the mask alone. The
            // format is not premultiplied, so the colours are copied unchanged.
            out[3] = alpha ? alpha[x] : 255;
            in += 4;
            out += 4;
        }
    }
    return image;
}

QImage IIAdjustViewController::runResult(std::unique_ptr<mosaic::TessaraPicture> picture,
                                         std::unique_ptr<mosaic::TessaraMask> mask, int& code) {
    // A failed run keeps its code and gives a null image, whatever picture came with it.
    if (code != mosaic::TessaraMosaicOK) return {};
    QImage image = mosaicImage(picture.get(), mask.get());
    // A success without a picture (or without the memory to show it) is reported as the
    // failure it is.
    if (image.isNull()) code = mosaic::TessaraErrorOutOfMemory;
    return image;
}

void IIAdjustViewController::preview() {
    mosaic::TessaraParam param;
    const bool shapeRead = runParam(param);
    // The delegate is told about the unreadable shape, and the run goes on without it. The index
    // is valid because runParam returns false only for a row that has a file.
    if (!shapeRead && m_delegate)
        m_delegate->adjustShapeUnavailable(m_shapes.at(selectedShape() - 1));
    // A weak pointer, so that a waiting callback does not keep the token alive itself; it finds it
    // expired once the page is destroyed.
    std::weak_ptr<bool> alive = m_alive;
    m_engine.mosaic(
        param,
        [this, alive](std::unique_ptr<mosaic::TessaraPicture> picture,
                      std::unique_ptr<mosaic::TessaraMask> mask, int code) {
            if (alive.expired()) return;
            // runResult may change code, so it has to run before the code is examined below.
            const QImage image = runResult(std::move(picture), std::move(mask), code);
            if (!m_delegate) return;
            // A code that is neither success nor 1 to 3 ends the run without a call to the
            // delegate.
            if (code == mosaic::TessaraMosaicOK)
                m_delegate->adjustFinished(image);
            else if (code >= 1 && code <= 3)
                m_delegate->adjustFailed(
                    IIMosaicError{QString::fromLatin1(IIMosaicError::kDomain), code});
        },
        m_dispatcher);
    if (m_delegate) m_delegate->adjustStarted();
}

}  // namespace peltrane
