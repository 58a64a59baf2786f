// Step 2 of Peltrane: the tile page. The user adds photos and folders of photos; they are shown
// as thumbnails with a count, removed by Remove or Delete, and handed to the mosaic engine as a
// list of paths on Next. A folder contributes its own regular picture files (by extension,
// any case), sorted by name; subfolders, FIFOs, devices and files that are no picture by their
// header are left out. Folders are listed on a worker thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "IIGradientView.h"
#include "IIImageItem.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace mosaic {
class TessaraEngine;
}

namespace peltrane {

class IIImageListView;

class IITileViewController : public IIGradientView {
    Q_OBJECT
  public:
    // `engine` receives the tile paths on Next; null: the process's engine.
    explicit IITileViewController(QWidget* parent = nullptr,
                                  mosaic::TessaraEngine* engine = nullptr);
    ~IITileViewController() override;

    // Where the add-photos panel starts and where the folder of the first chosen item is
    // remembered (the shell plugs in its settings).
    void setTilesDirAccess(std::function<QString()> get, std::function<void(QString)> set);

    // Action of the add button: the open panel for photos (several).
    void openTile();
    // Action of the folder button: the open panel for folders (Qt's panel chooses either files
    // or folders, so folders have a button of their own).
    void openTileFolder();
    // Adds chosen files and folders as one batch, after the listed items. Folders are listed on
    // a worker thread; the batch lands when all are listed (batchAdded()).
    void addPaths(const QStringList& paths);
    // Whether a batch is being listed.
    bool isAdding() const { return m_pendingBatches > 0; }
    // Removes the selected items.
    void remove();
    void next();
    void back();
    // A listed item has exactly this path once both are canonicalised.
    bool isImageItemExist(const QString& path) const;

    // The listed paths, in order.
    QStringList imagePaths() const;

    // The picture files a folder contributes (see the class comment), sorted by name. Runs on
    // any thread.
    static QStringList listFolder(const QString& folder);
    // Whether a file's name has an extension of a picture type the image reader decodes.
    static bool hasPictureExtension(const QString& path);

    IIImageListView* imageListView() const { return m_list; }
    QPushButton* openButn() const { return m_openButn; }
    QPushButton* folderButn() const { return m_folderButn; }
    QPushButton* backButn() const { return m_backButn; }
    QPushButton* nextButn() const { return m_nextButn; }
    QPushButton* removeButn() const { return m_removeButn; }
    QLabel* stepField() const { return m_stepField; }
    QLabel* photoField() const { return m_photoField; }

  signals:
    void nextRequested();
    void backRequested();
    // A batch was listed and added (count: the items it added).
    void batchAdded(int count);

  private:
    bool keyDown(QKeyEvent* event);
    void openPanel(bool folders);
    void landBatch(const std::vector<QString>& canonicalPaths);
    void updateButtons();
    mosaic::TessaraEngine& engine() const;

    mosaic::TessaraEngine* m_engine;
    IIImageListView* m_list = nullptr;
    QPushButton* m_openButn = nullptr;
    QPushButton* m_folderButn = nullptr;
    QPushButton* m_backButn = nullptr;
    QPushButton* m_nextButn = nullptr;
    QPushButton* m_removeButn = nullptr;
    QLabel* m_stepField = nullptr;
    QLabel* m_photoField = nullptr;
    int m_pendingBatches = 0;
    std::function<QString()> m_getDir;
    std::function<void(QString)> m_setDir;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace peltrane
