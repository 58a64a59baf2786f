// The save panel's accessory: the file format menu and the options of the chosen format (JPEG
// and JPEG 2000 quality, TIFF compression). Each save makes a new one, so every panel opens on
// JPEG with quality 0.85 and TIFF without compression.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "Panels.h"

class QComboBox;
class QLabel;
class QSlider;
class QStackedWidget;

// What the image writer is told: the type and the options of the chosen type.
struct APSaveOptions {
    QString type;           // "public.jpeg", "public.tiff" or "public.jpeg-2000"
    float quality = 0.85f;  // JPEG and JPEG 2000; 1 is lossless JPEG 2000
    int compression = 1;    // TIFF: 1 none, 5 LZW, 32773 PackBits
};

class APSaveViewController : public QWidget {
    Q_OBJECT
  public:
    static const QString kJpeg;
    static const QString kTiff;
    static const QString kJpeg2000;

    struct SaveType {
        QString uti;
        QString localized;
    };
    // The offered types, in the menu's and the panel's order.
    static std::vector<SaveType> saveTypes();
    // The panel's filters for saveTypes(), each with its extensions (first is proposed).
    static std::vector<platform::FileFilter> panelFilters();
    static int typeIndex(const QString& uti);  // -1 for none of them
    static const QString& typeAt(int index);   // the type of a panel filter; JPEG out of range
    // The path with the type's extension: kept when it has one of them, put in place of
    // another offered type's, otherwise added.
    static QString pathWithExtension(const QString& path, const QString& uti);

    explicit APSaveViewController(QWidget* parent = nullptr);

    // Keeps the panel, follows its type menu and applies the current type to it.
    bool prepareSavePanel(platform::PanelControl* panel);

    const QString& saveType() const { return options_.type; }
    void setSaveType(const QString& uti);
    // 1 JPEG, 2 JPEG 2000, 3 TIFF, 0 any other: the options page shown.
    int saveTab() const;
    float saveQuality() const { return options_.quality; }
    void setSaveQuality(float quality);
    // The stored code when it is 1, 5 or 32773, else 1.
    int saveCompression() const;
    void setSaveCompression(int code);
    const APSaveOptions& saveMetaAndOpts() const { return options_; }
    const QString& fileTypeFromLastRunSavePanel() const { return options_.type; }

  signals:
    void saveTabChanged(int tab);

  private:
    void showOptions();

    APSaveOptions options_{kJpeg};
    QPointer<platform::PanelControl> panel_;
    QComboBox* format_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QSlider* jpegQuality_ = nullptr;
    QSlider* jpeg2000Quality_ = nullptr;
    QComboBox* compression_ = nullptr;
};
