// Page 1 of the main window: the grid of imported photos, from which the user picks the photos
// of a panorama and its stitch style. Photos arrive through importFilesArray (the main window's
// entry points, the page's own import button and drops on the grid), load on a loader thread
// and join the grid in capture-date order. Next posts "APSTITCHINGNOTIFICATION"; the main window
// answers by reading the selection through getSelectedPhotos.
#pragma once

#include <QSet>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "APImageItem.h"

class APImageBrowserModel;
class APImageBrowserView;
class APPhotoLoader;
class APThumbnailLoader;
class IIGradientView;
class IISpinner;
class MLRadioGroupManager;
class QAbstractButton;
class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QSlider;

class APMediaSelectionViewController : public QWidget {
    Q_OBJECT
  public:
    explicit APMediaSelectionViewController(QWidget* parent = nullptr);
    // Cancels and joins the loader: the page may go mid-import.
    ~APMediaSelectionViewController() override;

    // Local file paths, in the given order. Files already on the page or still pending (by
    // canonical path) and repeats within the batch are skipped; when anything is left, loading
    // starts (or restarts over every pending file). Unsupported files are skipped silently.
    void importFilesArray(const QStringList& paths);
    // The page's own import button: the open panel as a sheet on the page's window.
    void import();

    // The photos on the page, in display (capture-date) order.
    const std::vector<APImageItemPtr>& images() const;
    bool isLoading() const;

    // The user's stitch style (0 horizontal, 1 360-degree, 2 tile, 3 vertical) on the style
    // buttons; sends nothing.
    void setStitchStyle(int32_t style);
    int32_t stitchStyle() const;

    // The selected photos' paths and upright pixel sizes in display order. False, with the
    // outputs untouched and `whyNot` set to a message for the user, when a selected photo cannot
    // be read or its file is gone. An empty selection answers true with two empty lists.
    bool getSelectedPhotos(QStringList& paths, std::vector<QSize>& sizes,
                           QString* whyNot = nullptr) const;
    // Rows of the selected photos, ascending.
    QList<int> getSelectionIndexes() const;
    void setSelectionIndexes(const QList<int>& rows, bool byExtendingSelection);
    // The context menu's remove item: removes the selected photos.
    void removeSelected();

    // Widgets, for the main window and tests.
    APImageBrowserView* photoBrowserView() const { return photoBrowserView_; }
    QPushButton* stitchButn() const { return stitchButn_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    QCheckBox* groupCheckBox() const { return groupCheckBox_; }
    QAbstractButton* importButn() const { return importButn_; }
    QAbstractButton* styleButton(int32_t style) const;
    QMenu* rightPopMenu() const { return rightPopMenu_; }
    QWidget* waitingIndicator() const { return waitingIndicator_; }
    QAction* removeMenuItem() const { return removeMenuItem_; }
    IIGradientView* buttonbarView() const { return buttonbarView_; }
    APImageBrowserModel* photoModel() const { return model_; }
    APThumbnailLoader* thumbnailLoader() const { return thumbnails_; }
    APPhotoLoader* photoLoader() const { return loader_; }
    // Files imported but not yet on the page, in import order.
    const QStringList& pendingFiles() const { return pending_; }

    // A file's identity on the page: its path with links, "." and ".." resolved (for a file
    // that is gone, the cleaned absolute path).
    static QString identityOf(const QString& path);

  signals:
    // A style button was clicked into the on state.
    void stitchStyleChanged(int32_t style);
    // Loading finished (the current batch handed back); tests wait for it.
    void photosUpdated();

  private:
    void buildGrid();
    void buildButtonBar();
    // Appends the new files to the pending list and starts loading; the count appended.
    int addFiles(const QStringList& paths);
    void startLoading();
    void photosLoaded(uint64_t batch, std::vector<APImageItemPtr> records);
    void setLoading(bool loading);
    void selectionDidChange();
    void zoomSliderDidChange(int value);
    void changeStitchStyleButtonClicked();
    void cellRightClicked(int row, const QPoint& globalPos);

    APImageBrowserModel* model_ = nullptr;
    APThumbnailLoader* thumbnails_ = nullptr;
    IIGradientView* buttonbarView_ = nullptr;
    IISpinner* spinner_ = nullptr;
    QWidget* styleGroupView_ = nullptr;
    MLRadioGroupManager* styleGroup_ = nullptr;
    QAbstractButton* styleButtons_[4] = {};
    QAction* removeMenuItem_ = nullptr;
    QStringList pending_;
    QSet<QString> pendingIdentities_;

    APImageBrowserView* photoBrowserView_ = nullptr;
    QPushButton* stitchButn_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QCheckBox* groupCheckBox_ = nullptr;
    QAbstractButton* importButn_ = nullptr;
    QMenu* rightPopMenu_ = nullptr;
    QWidget* waitingIndicator_ = nullptr;
    APPhotoLoader* loader_ = nullptr;
};
