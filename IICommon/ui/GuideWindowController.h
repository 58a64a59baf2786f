#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class IISpinner;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QWidget;

// The guide sheet offered at start-up: the program's guide page in a text browser, a
// "don't show again" box, a close button and a spinner that turns while the page loads.
// The user default "NSGuide" decides whether it is offered.
class GuideWindowController : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kLayoutName = "GuideWindowController";
    static constexpr const char* kDefaultsKey = "NSGuide";

    // Opens a link of the page outside the sheet; the desktop's browser by default.
    using LinkOpener = std::function<bool(const QUrl&)>;

    explicit GuideWindowController(QObject* parent = nullptr);
    ~GuideWindowController() override;

    // "NSGuide"; a missing key counts as YES and is written.
    static bool showGuide();
    static void setShowGuide(bool show);

    // The box's action: checked ("don't show again") stores NO, unchecked YES.
    void showGuide(QObject* sender);
    // The close button's action: ends the sheet.
    void close(QObject* sender = nullptr);
    // The page has loaded (or failed to): the spinner stops; a failure shows a short message.
    void webViewDidFinishLoad(bool ok);

    // Shows the window as a window-modal sheet over the parent; the completion runs when the
    // sheet ends (the window is then hidden).
    void beginSheet(QWidget* parent, std::function<void()> completion = {});

    // Defaults to the program's guide page; set before the window loads.
    void setGuidePage(const QUrl& page) { m_guidePage = page; }
    QUrl guidePage() const { return m_guidePage; }

    static void setLinkOpener(LinkOpener opener);

    // Loads the window when needed.
    QDialog* window();
    bool isWindowLoaded() const;
    QTextBrowser* webView() const;
    QCheckBox* showGuideButn() const;
    QPushButton* closeButn() const;
    IISpinner* waitingIndicator() const;
    // The line shown in place of the page when it cannot be loaded.
    QLabel* failureLabel() const;
    bool pageFailed() const { return m_pageFailed; }

  signals:
    void pageLoadFinished(bool ok);
    void sheetEnded();

  private:
    void windowDidLoad();
    void loadPage();

    QUrl m_guidePage;
    QPointer<QDialog> m_window;
    QPointer<QTextBrowser> m_webView;
    QPointer<QCheckBox> m_showGuideButn;
    QPointer<QPushButton> m_closeButn;
    QPointer<IISpinner> m_waitingIndicator;
    QPointer<QStackedWidget> m_pages;
    QPointer<QLabel> m_failureLabel;
    std::function<void()> m_completion;
    bool m_pageFailed = false;
    bool m_loadFinished = false;
};
