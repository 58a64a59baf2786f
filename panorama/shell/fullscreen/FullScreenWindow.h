// The window of the full-screen viewer: frameless, dark, over the whole screen of the main
// window. It is an ordinary window, not one that stays on top: after Alt-Tab other windows
// may cover it.
#pragma once

#include <QWidget>

class FullScreenKeyTarget;

class FullScreenWindow : public QWidget {
    Q_OBJECT
  public:
    explicit FullScreenWindow(QWidget* mainWindow);

    void setKeyTarget(FullScreenKeyTarget* target) { keyTarget_ = target; }

  signals:
    void resized();
    // The window manager asked to close it (Alt+F4): the viewer closes as by Escape.
    void closeRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    FullScreenKeyTarget* keyTarget_ = nullptr;
};
