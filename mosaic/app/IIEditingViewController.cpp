/*
 * Lets the user pick one picture, renders it upright and makes it both the engine's background and
 * the picture on the page. The open panel's callback leads to openBackgroundFile(), which decodes
 * the file, hands one shared render to the engine and the zoom control, and only then enables
 * Next. A failed file leaves the engine and the view as they were. Zoom commands and pinches are
 * passed on to the one IIZoomControls, which is created after the view and clip it works on and
 * destroyed before them.
 */
#include "IIEditingViewController.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Alerts.h"
#include "FileTypes.h"
#include "IIImageClip.h"
#include "IIImageSource.h"
#include "IIImageView.h"
#include "IIStepBar.h"
#include "IIZoomControls.h"
#include "Panels.h"
#include "Strings.h"
#include "TessaraEngine.h"
#include "TessaraSource.h"

namespace peltrane {

using platform::IDS;

namespace {

// A QImage over the render's straight RGBA pixels, holding them as long as it lives.
QImage wrapRender(const std::shared_ptr<const imageio::RgbaImage>& render) {
    // QImage does not own an outside buffer, so a heap copy of the shared pointer travels with it.
    // The cleanup function deletes that copy once the last QImage sharing the buffer is gone,
    // which keeps the pixels valid without copying them.
    auto* keep = new std::shared_ptr<const imageio::RgbaImage>(render);
    return QImage(
        const_cast<uchar*>(render->pixels.data()), static_cast<int>(render->width),
        static_cast<int>(render->height), static_cast<qsizetype>(render->stride),
        QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<std::shared_ptr<const imageio::RgbaImage>*>(info); },
        keep);
}

}  // namespace

IIEditingViewController::IIEditingViewController(QWidget* parent, mosaic::TessaraEngine* engine)
    : IIGradientView(parent), m_engine(engine) {
    setObjectName("backgroundPage");
    setGradientColor(IIStepBar::pageGrey(), IIStepBar::pageGrey());

    auto* top = new IIStepBar(IIStepBar::Edge::Top, this);
    m_stepField = IIStepBar::captionLabel(top);
    m_stepField->setObjectName("stepField");
    m_stepField->setText(IDS("IDS_1_STEP"));
    m_imageSizeField = IIStepBar::noteLabel(top);
    m_imageSizeField->setObjectName("imageSizeField");
    top->row()->addWidget(m_stepField);
    top->row()->addStretch(1);
    top->row()->addWidget(m_imageSizeField);

    m_imageClip = new IIImageClip(this);
    m_imageClip->setObjectName("imageClip");
    m_imageView = new IIImageView(m_imageClip->rect());
    m_imageView->setObjectName("imageView");
    m_imageClip->setDocument(m_imageView);

    auto* bottom = new IIStepBar(IIStepBar::Edge::Bottom, this);
    m_importButn = IIStepBar::secondaryButton(bottom);
    m_importButn->setObjectName("importButn");
    m_importButn->setText(IDS("IDS_SELECT_BACKGROUND"));
    m_zoomBar = new IIZoomBar(bottom);
    m_zoomBar->setObjectName("zoomBar");
    m_nextButn = IIStepBar::primaryButton(bottom);
    m_nextButn->setObjectName("nextButn");
    m_nextButn->setText(IDS("IDS_NEXT"));
    // Next stays off until openBackgroundFile() succeeds, so step 2 is not reached from here
    // without a background.
    m_nextButn->setEnabled(false);
    // Equal stretch on both outer cells keeps the zoom bar near the middle even when the button
    // labels differ in length.
    bottom->row()->addWidget(m_importButn, 1, Qt::AlignLeft);
    bottom->row()->addWidget(m_zoomBar, 0, Qt::AlignCenter);
    bottom->row()->addWidget(m_nextButn, 1, Qt::AlignRight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    // Until a picture is chosen, a word on what the step wants over the empty clip.
    m_emptyHint = IIStepBar::noteLabel(this);
    m_emptyHint->setObjectName("emptyHint");
    m_emptyHint->setText(IDS("IDS_BACKGROUND_EMPTY"));
    // The hint lies over the clip, so mouse events have to pass through it to reach the clip.
    m_emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyHint->setStyleSheet("color: #8c8c8c; font-size: 14px;");
    auto* area = new QGridLayout;
    area->setContentsMargins(12, 12, 12, 12);
    area->addWidget(m_imageClip, 0, 0);
    // Sharing cell 0,0 with the clip puts the hint on top of it instead of beside it.
    area->addWidget(m_emptyHint, 0, 0, Qt::AlignCenter);
    column->addLayout(area, 1);
    column->addWidget(bottom);

    m_zoom = std::make_unique<IIZoomControls>(m_imageView, m_imageClip);
    m_zoom->setBar(m_zoomBar);
    // The page, not the zoom control, is the clip's delegate; the imageClipMagnify methods below
    // pass the gesture on.
    m_imageClip->setClipDelegate(this);
    connect(m_zoom.get(), &IIZoomControls::zoomChanged, this,
            &IIEditingViewController::zoomChanged);

    connect(m_importButn, &QPushButton::clicked, this, [this] { openBackground(); });
    connect(m_nextButn, &QPushButton::clicked, this, [this] { nextButnClicked(); });
    // Return is Next's key while the page shows.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Limits the key to focus inside this page, so Return on another page of the window does
        // not trigger Next.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_nextButn->isEnabled()) m_nextButn->click();
        });
    }
}

IIEditingViewController::~IIEditingViewController() {
    // The zoom binding goes before the clip it watches.
    m_zoom.reset();
    // Child widgets are destroyed by the QWidget base after this class's part is gone, so the clip
    // must stop calling back here first.
    if (m_imageClip) m_imageClip->setClipDelegate(nullptr);
    if (m_imageView && m_imageView->hasImage()) m_imageView->setImage(QImage(), 0);
}

mosaic::TessaraEngine& IIEditingViewController::engine() const {
    // Resolved at each call, so a page built without an engine uses the process's engine.
    return m_engine ? *m_engine : mosaic::TessaraEngine::engine();
}

void IIEditingViewController::setBackgroundDirAccess(std::function<QString()> get,
                                                     std::function<void(QString)> set) {
    m_getDir = std::move(get);
    m_setDir = std::move(set);
}

void IIEditingViewController::openBackground() {
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Open;
    request.window = window();
    request.title = IDS("IDS_SELECT_BACKGROUND");
    request.directory = m_getDir ? m_getDir() : QString();
    request.filters.push_back(
        {IDS("IDS_BACKGROUND_TYPES"), platform::FileTypes::photoExtensions()});
    request.allowOtherTypes = false;
    // The panel's answer may arrive after the page is destroyed; the guarded pointer turns null
    // then and the callback does nothing.
    QPointer<IIEditingViewController> self(this);
    platform::Panels::open(request, [self](const platform::PanelResult& result) {
        if (!self || !result.accepted || result.paths.isEmpty()) return;
        const QString path = result.paths.first();
        // Remembered before the file is opened, so the folder is kept even if the picture proves
        // unreadable.
        if (self->m_setDir) self->m_setDir(QFileInfo(path).absolutePath());
        self->openBackgroundFile(path);
    });
}

// Everything that can fail happens before the first change of state, so a failure needs no
// rollback.
bool IIEditingViewController::openBackgroundFile(const QString& path) {
    std::shared_ptr<imageio::RgbaImage> render;
    bool hasAlpha = false;
    {
        IIImageSource source;
        if (source.initWithPhoto(path.toStdString()) && source.open()) {
            render = source.image(source.orientation());
            hasAlpha = source.imageMetadata().hasAlpha;
        }
    }  // the decoded picture goes with the source; only the render stays
    if (!render) {
        // With an earlier picture still shown, Next keeps its state, because the engine still
        // holds that background.
        if (!m_imageView->hasImage()) m_nextButn->setEnabled(false);
        platform::Alerts::message(window(),
                                  IDS("IDS_BACKGROUND_UNREADABLE").arg(QFileInfo(path).fileName()));
        return false;
    }
    std::shared_ptr<const imageio::RgbaImage> shared = render;
    // The engine's background and the displayed image refer to the same pixels; neither step here
    // makes a copy.
    engine().setBkImage(std::make_shared<mosaic::TessaraBK>(shared, hasAlpha));
    const QImage shown = wrapRender(shared);
    m_zoom->showImage(shown);
    // The size is that of the upright render: 3000 by 2000 pixels reads "3000 x 2000" followed by
    // the unit.
    m_imageSizeField->setText(
        QStringLiteral("%1 x %2 %3").arg(shown.width()).arg(shown.height()).arg(IDS("IDS_PIX")));
    m_nextButn->setEnabled(true);
    m_emptyHint->hide();
    // Emitted last, so listeners already find the new picture, its size text and an enabled Next.
    emit backgroundChanged();
    return true;
}

void IIEditingViewController::nextButnClicked() {
    // Checked again because callers can reach this method without going through the button.
    if (m_nextButn->isEnabled()) emit nextRequested();
}

void IIEditingViewController::zoomInbtnClicked() {
    m_zoom->zoomIn();
}
void IIEditingViewController::zoomOutbtnClicked() {
    m_zoom->zoomOut();
}
void IIEditingViewController::zoomToFitAction() {
    m_zoom->zoomToFit();
}
void IIEditingViewController::zoomToActualAction() {
    m_zoom->zoomToActual();
}

QImage IIEditingViewController::shownImage() const {
    return m_imageView->image();
}

bool IIEditingViewController::hasBackground() const {
    return m_imageView->hasImage();
}

void IIEditingViewController::imageClipMagnify(IIImageClip* clip, double magnification) {
    m_zoom->imageClipMagnify(clip, magnification);
}

void IIEditingViewController::imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) {
    m_zoom->imageClipMagnify(clip, magnification);
}

}  // namespace peltrane
