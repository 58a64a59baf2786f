// The mosaic settings panel beside the result: layout, columns, tile size, colour matching and a
// mask shape. It edits one TessaraParam, and its Create button builds the mosaic again with it on
// the engine, reporting to its delegate (the mosaic page).
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "IIAdjustViewControllerDelegate.h"
#include "TessaraEngine.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace peltrane {

class IIAdjustViewController : public QWidget {
    Q_OBJECT
  public:
    // The folder of the shipped shapes in the program's resources.
    static constexpr const char* kShapeFolder = ":/peltrane/shapes";
    static constexpr int kMinTileSize = 5;
    static constexpr int kMaxTileSize = 60;
    static constexpr int kMinColumns = 60;
    static constexpr int kMaxColumns = 400;

    // The engine and dispatcher must outlive the panel.
    explicit IIAdjustViewController(mosaic::TessaraEngine& engine,
                                    mosaic::TessaraDispatcher& dispatcher,
                                    QWidget* parent = nullptr);
    ~IIAdjustViewController() override;

    // Not owned.
    void setDelegate(IIAdjustViewControllerDelegate* delegate) { m_delegate = delegate; }
    IIAdjustViewControllerDelegate* delegate() const { return m_delegate; }

    // Defaults again (grid, 20 px tiles, 100 columns, colour matching, no shape), the engine's
    // background in the preview. Each time the step is entered.
    void reloadData();
    // The controls from the settings.
    void updateViewController();
    // Create: builds with a copy of the current settings and the chosen shape.
    void preview();

    // The settings the controls edit.
    const mosaic::TessaraParam& mosaicParam() const { return m_param; }

    // Entry 0 is "no shape"; 1.. are the paths of shapeFiles().
    int shapeCount() const;
    int selectedShape() const;
    void selectShape(int index);
    const QStringList& shapeFiles() const { return m_shapes; }
    // Every file (not folder) of the folder, sorted by path without regard to case.
    static QStringList listShapes(const QString& folder);
    // Replaces the listed shapes (tests; the shipped ones are listed at creation).
    void setShapeFiles(const QStringList& paths);

    // The engine's result as a picture: the mask's alpha (or none: opaque) over the mosaic's
    // colours, at the mosaic's pixel size. Null without a picture.
    static QImage mosaicImage(const mosaic::TessaraPicture* picture,
                              const mosaic::TessaraMask* mask);
    // The completion of a run, shared with the page's first run: null for a failure, with the
    // code it should report in `code` (a success without a picture is a failure of code 1).
    static QImage runResult(std::unique_ptr<mosaic::TessaraPicture> picture,
                            std::unique_ptr<mosaic::TessaraMask> mask, int& code);

    // The controls, for tests and the page's layout.
    QRadioButton* gridButton() const { return m_grid; }
    QRadioButton* interlaceButton() const { return m_interlace; }
    QSlider* tileSlider() const { return m_tileSlider; }
    QSlider* columnSlider() const { return m_columnSlider; }
    QLabel* tileSizeField() const { return m_tileSizeField; }
    QLabel* columnSizeField() const { return m_columnSizeField; }
    QCheckBox* colorTransButton() const { return m_colorTrans; }
    QPushButton* previewButton() const { return m_create; }
    QListWidget* shapeBrowser() const { return m_shapeBrowser; }
    QLabel* backgroundImageView() const { return m_background; }

  private:
    void buildView();
    void fillShapeBrowser();
    void layout(int column);
    void column(int value);
    void tileSize(int value);
    void colorTrans(bool on);
    // Builds the run's settings from the panel's, with the chosen shape read; false when the
    // shape file could not be read (the settings then ask for no shape).
    bool runParam(mosaic::TessaraParam& param) const;

    mosaic::TessaraEngine& m_engine;
    mosaic::TessaraDispatcher& m_dispatcher;
    IIAdjustViewControllerDelegate* m_delegate = nullptr;
    mosaic::TessaraParam m_param;
    QStringList m_shapes;
    // Whether the panel still exists when a run's completion arrives.
    std::shared_ptr<bool> m_alive;

    QRadioButton* m_grid = nullptr;
    QRadioButton* m_interlace = nullptr;
    QButtonGroup* m_layoutGroup = nullptr;
    QLabel* m_background = nullptr;
    QListWidget* m_shapeBrowser = nullptr;
    QSlider* m_tileSlider = nullptr;
    QLabel* m_tileSizeField = nullptr;
    QSlider* m_columnSlider = nullptr;
    QLabel* m_columnSizeField = nullptr;
    QCheckBox* m_colorTrans = nullptr;
    QPushButton* m_create = nullptr;
};

}  // namespace peltrane
