/*
 * Builds the guide sheet on first demand and runs it from opening to dismissal. beginSheet gets
 * the dialog through window(), which calls windowDidLoad to create and connect the widgets and to
 * queue loadPage for the next turn of the event loop. loadPage reads the page and hands the
 * outcome to webViewDidFinishLoad, which stops the spinner and, on failure, swaps in the message.
 * However the dialog finishes, one handler hides it, runs the stored completion and emits
 * sheetEnded. A different guide page has to be set before loadPage runs, since that is where the
 * address is read.
 */
#include "GuideWindowController.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "IIProgramSettings.h"
#include "IISpinner.h"
#include "Strings.h"
#include "UserDefaults.h"

namespace {

// The function-local static is built on first use and shared by every controller; returning a
// reference lets setLinkOpener replace it in place.
GuideWindowController::LinkOpener& linkOpener() {
    static GuideWindowController::LinkOpener opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

// Links that leave the guide go to the desktop; the guide's own pages stay in the sheet.
bool leavesGuide(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// A text browser that notices when the page it was asked for cannot be read.
class GuideBrowser : public QTextBrowser {
  public:
    using QTextBrowser::QTextBrowser;
    // loadPage clears this before it asks for the page and reads it straight after.
    bool pageMissing = false;

  protected:
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource = QTextBrowser::loadResource(type, name);
        // Only the page itself counts: a missing picture or style sheet arrives with another type
        // and leaves the flag alone.
        if (type == QTextDocument::HtmlResource && !resource.isValid()) pageMissing = true;
        return resource;
    }
};

}  // namespace

GuideWindowController::GuideWindowController(QObject* parent)
    : QObject(parent), m_guidePage(IIProgramSettings::current().guidePage) {
    setObjectName(QString::fromLatin1(kLayoutName));
}

GuideWindowController::~GuideWindowController() {
    // Takes the whole widget tree with it. If a parent window has already deleted the dialog, the
    // QPointer is null and the delete does nothing.
    delete m_window;
}

bool GuideWindowController::showGuide() {
    return platform::UserDefaults::standard().boolValue(QString::fromLatin1(kDefaultsKey), true,
                                                        platform::UserDefaults::IfMissing::Write);
}

void GuideWindowController::setShowGuide(bool show) {
    platform::UserDefaults::standard().setBool(QString::fromLatin1(kDefaultsKey), show);
}

void GuideWindowController::setLinkOpener(LinkOpener opener) {
    linkOpener() = std::move(opener);
}

void GuideWindowController::showGuide(QObject*) {
    // The box reads "don't show again".
    setShowGuide(!m_showGuideButn->isChecked());
}

void GuideWindowController::close(QObject*) {
    // done() emits finished, so the button ends the sheet through the same handler as the Escape
    // key. Before the window is built there is nothing to end.
    if (m_window) m_window->done(QDialog::Accepted);
}

QDialog* GuideWindowController::window() {
    if (!m_window) windowDidLoad();
    return m_window;
}

bool GuideWindowController::isWindowLoaded() const {
    return !m_window.isNull();
}
// Null until windowDidLoad has run and again once the dialog is destroyed; the same goes for the
// other widget getters below.
QTextBrowser* GuideWindowController::webView() const {
    return m_webView;
}
QCheckBox* GuideWindowController::showGuideButn() const {
    return m_showGuideButn;
}
QPushButton* GuideWindowController::closeButn() const {
    return m_closeButn;
}
IISpinner* GuideWindowController::waitingIndicator() const {
    return m_waitingIndicator;
}
QLabel* GuideWindowController::failureLabel() const {
    return m_failureLabel;
}

// The "GuideWindowController" layout: the page above a bar with the box, the spinner and the
// close button.
void GuideWindowController::windowDidLoad() {
    // Created without a parent; beginSheet supplies one when the sheet is shown.
    m_window = new QDialog;
    m_window->setObjectName(QString::fromLatin1(kLayoutName));
    m_window->setWindowTitle(platform::IDS("IDS_GUIDE_TITLE"));
    m_window->resize(760, 560);
    m_window->setMinimumSize(520, 380);

    const QColor background = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::white);
    // The page's own background, so the browser's edges disappear into it.
    palette.setColor(QPalette::Base, QColor(0x22, 0x22, 0x22));
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.88f, 0.88f, 0.88f));
    palette.setColor(QPalette::Button, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 170, 255));
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);

    auto* browser = new GuideBrowser;
    m_webView = browser;
    m_webView->setFrameShape(QFrame::NoFrame);
    // The browser must not follow links by itself; anchorClicked is still emitted and the handler
    // below decides where each one goes.
    m_webView->setOpenLinks(false);
    m_webView->document()->setDocumentMargin(28);
    m_webView->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #222222; width: 12px; margin: 4px 3px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 4px;"
        " min-height: 32px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 110); }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0px; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    // Web and mail addresses go to the opener, a bare fragment scrolls within the current page,
    // and other addresses are resolved against the current page and loaded in the browser.
    connect(m_webView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (leavesGuide(url)) {
            linkOpener()(url);
        } else if (url.hasFragment() && url.path().isEmpty()) {
            m_webView->scrollToAnchor(url.fragment());
        } else {
            m_webView->setSource(m_webView->source().resolved(url));
        }
    });

    m_failureLabel = new QLabel(platform::IDS("IDS_GUIDE_LOAD_FAILED"));
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setObjectName(QStringLiteral("guideFailure"));
    QPalette failurePalette = m_failureLabel->palette();
    failurePalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    m_failureLabel->setPalette(failurePalette);

    // The first widget added is the current one, so the browser shows until a failed load switches
    // to the label.
    m_pages = new QStackedWidget;
    m_pages->addWidget(m_webView);
    m_pages->addWidget(m_failureLabel);

    // Step 3: the box, in white, starts unchecked on every showing.
    m_showGuideButn = new QCheckBox(platform::IDS("IDS_AC_DONTSHOWAGAIN"));
    m_showGuideButn->setChecked(false);
    QPalette boxPalette = m_showGuideButn->palette();
    boxPalette.setColor(QPalette::Base, QColor::fromRgbF(0.32f, 0.32f, 0.32f));
    boxPalette.setColor(QPalette::Text, Qt::white);
    m_showGuideButn->setPalette(boxPalette);
    // Each toggle is stored at once, so the choice holds however the sheet is closed afterwards.
    connect(m_showGuideButn, &QCheckBox::toggled, this, [this] { showGuide(m_showGuideButn); });

    m_waitingIndicator = new IISpinner;
    m_waitingIndicator->setFixedSize(20, 20);
    m_waitingIndicator->setColor(QColor::fromRgbF(0.85f, 0.85f, 0.85f));

    m_closeButn = new QPushButton(platform::IDS("IDS_AC_Close"));
    m_closeButn->setDefault(true);
    m_closeButn->setMinimumWidth(96);
    connect(m_closeButn, &QPushButton::clicked, this, [this] { close(m_closeButn); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(18, 12, 18, 14);
    bar->setSpacing(12);
    bar->addWidget(m_showGuideButn);
    bar->addStretch(1);
    bar->addWidget(m_waitingIndicator);
    bar->addWidget(m_closeButn);

    // Installing the layout on the dialog makes it the parent, and so the owner, of the widgets
    // created above without one.
    auto* column = new QVBoxLayout(m_window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch of 1 gives the page all the extra height when the dialog grows; the bar keeps
    // its own.
    column->addWidget(m_pages, 1);
    column->addLayout(bar);

    connect(m_window, &QDialog::finished, this, [this] {
        if (m_window) m_window->hide();
        // The member is emptied before the call, so a completion runs once and may itself begin a
        // new sheet with another completion without that one being wiped.
        if (auto completion = std::exchange(m_completion, {})) completion();
        emit sheetEnded();
    });

    m_waitingIndicator->startAnimation();
    // The page is read once the sheet is up, so the spinner shows while it loads.
    QTimer::singleShot(0, this, &GuideWindowController::loadPage);
}

void GuideWindowController::loadPage() {
    // The cast holds because windowDidLoad puts nothing but a GuideBrowser into m_webView. The
    // pointer is null if the dialog was destroyed before the queued call came.
    auto* browser = static_cast<GuideBrowser*>(m_webView.data());
    if (!browser) return;
    browser->pageMissing = false;
    if (m_guidePage.isValid()) browser->setSource(m_guidePage);
    // setSource reads the page before it returns, so the flag and the document are already settled
    // here. An invalid address, an unreadable page and an empty document all count as failure.
    webViewDidFinishLoad(m_guidePage.isValid() && !browser->pageMissing &&
                         !browser->document()->isEmpty());
}

void GuideWindowController::webViewDidFinishLoad(bool ok) {
    // Only the first report counts; a later one changes neither the failure state nor the page
    // shown, and emits no second signal.
    if (m_loadFinished) return;
    m_loadFinished = true;
    m_pageFailed = !ok;
    if (m_waitingIndicator) {
        m_waitingIndicator->stopAnimation();
        m_waitingIndicator->hide();
    }
    if (!ok && m_pages) m_pages->setCurrentWidget(m_failureLabel);
    emit pageLoadFinished(ok);
}

void GuideWindowController::beginSheet(QWidget* parent, std::function<void()> completion) {
    QDialog* sheet = window();
    // Stored before open(), because open() returns at once and the result arrives later through
    // finished.
    m_completion = std::move(completion);
    // Passing Qt::Dialog keeps the sheet a window of its own; setParent without flags would turn
    // it into a child drawn inside the parent.
    if (parent && sheet->parentWidget() != parent) sheet->setParent(parent, Qt::Dialog);
    // Modality has to be set while the dialog is hidden; changing it on a visible window has no
    // effect.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}
