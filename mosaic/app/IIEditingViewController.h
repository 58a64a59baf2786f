// Step 1 of Peltrane: the background page. The user chooses one picture; it is shown upright
// with the shared zoom control and its pixel size, and becomes the background of every later
// mosaic run (TessaraEngine::setBkImage). Next leads to step 2 (the shell connects
// nextRequested()).
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "IIGradientView.h"
#include "IIImageClipDelegate.h"

class QLabel;
class QPushButton;
class IIImageClip;
class IIImageView;
class IIZoomBar;
class IIZoomControls;

namespace mosaic {
class TessaraEngine;
}

namespace peltrane {

class IIEditingViewController : public IIGradientView, public IIImageClipDelegate {
    Q_OBJECT
  public:
    // `engine` receives the background; null: the process's engine.
    explicit IIEditingViewController(QWidget* parent = nullptr,
                                     mosaic::TessaraEngine* engine = nullptr);
    ~IIEditingViewController() override;

    // Where the background panel starts and where the chosen file's folder is remembered
    // (the shell plugs in its settings; without them the panel starts where Qt likes and
    // nothing is remembered).
    void setBackgroundDirAccess(std::function<QString()> get, std::function<void(QString)> set);

    // Action of the import button: the open panel for one picture, as a sheet.
    void openBackground();
    // Opens `path` as the background (what the panel's OK does after remembering the folder).
    // On failure the user is told and the shown picture, if any, stays. True on success.
    bool openBackgroundFile(const QString& path);
    // Action of Next.
    void nextButnClicked();

    // The zoom commands (View menu), through the shared zoom control.
    void zoomInbtnClicked();
    void zoomOutbtnClicked();
    void zoomToFitAction();
    void zoomToActualAction();

    // The rendered background shown (null before the first success).
    QImage shownImage() const;
    bool hasBackground() const;

    // For tests and the shell's menus.
    QPushButton* importButn() const { return m_importButn; }
    QPushButton* nextButn() const { return m_nextButn; }
    QLabel* imageSizeField() const { return m_imageSizeField; }
    QLabel* stepField() const { return m_stepField; }
    IIImageView* imageView() const { return m_imageView; }
    IIImageClip* imageClip() const { return m_imageClip; }
    IIZoomControls* zoomControls() const { return m_zoom.get(); }
    IIZoomBar* zoomBar() const { return m_zoomBar; }

    // IIImageClipDelegate: the pinch zooms; double click and wheel do nothing.
    void imageClipMagnify(IIImageClip* clip, double magnification) override;
    void imageClipMagnifyWithEvent(IIImageClip* clip, double magnification) override;

  signals:
    // Next was clicked: the shell shows step 2.
    void nextRequested();
    // The background changed (a new picture was opened).
    void backgroundChanged();
    // The zoom state changed (View menu re-validates).
    void zoomChanged();

  private:
    mosaic::TessaraEngine& engine() const;

    mosaic::TessaraEngine* m_engine;
    IIImageClip* m_imageClip = nullptr;
    IIImageView* m_imageView = nullptr;
    IIZoomBar* m_zoomBar = nullptr;
    std::unique_ptr<IIZoomControls> m_zoom;
    QPushButton* m_importButn = nullptr;
    QPushButton* m_nextButn = nullptr;
    QLabel* m_imageSizeField = nullptr;
    QLabel* m_stepField = nullptr;
    QLabel* m_emptyHint = nullptr;
    std::function<QString()> m_getDir;
    std::function<void(QString)> m_setDir;
};

}  // namespace peltrane
