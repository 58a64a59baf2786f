// The save panel's accessory: the file type (PNG, JPEG, TIFF), the JPEG quality and the TIFF
// compression, with the write options built from them; and the writer that puts the shown
// mosaic into one file.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "Panels.h"

class QComboBox;
class QSlider;
class QStackedWidget;
class QWidget;

namespace peltrane {

// How one file is written.
struct IIWriteOptions {
    QString type = QStringLiteral("public.png");  // "public.png", "public.jpeg", "public.tiff"
    double jpegQuality = 0.9;                     // 0..1
    int tiffCompression = 1;                      // 1 none, 5 LZW, 32773 PackBits
};

struct IISaveType {
    QString uti;
    QString localized;
};

class IISaveViewController : public QObject {
    Q_OBJECT
  public:
    static constexpr double kDefaultQuality = 0.9;

    explicit IISaveViewController(QObject* parent = nullptr);
    ~IISaveViewController() override;

    // PNG, JPEG, TIFF, in this order.
    static const std::vector<IISaveType>& saveTypes();
    // The panel's filters, one per type in the same order.
    static std::vector<platform::FileFilter> fileFilters();

    QString saveType() const { return saveUTI_; }
    // An unknown type is taken as PNG. Selects the panel's filter while a panel is open.
    void setSaveType(const QString& uti);
    // 2 TIFF, 1 JPEG, otherwise 0.
    int saveTab() const;
    double saveQuality() const { return jpegQuality_; }
    // Clamped to 0..1.
    void setSaveQuality(double quality);
    // 1, 5 or 32773; any other stored value reads as 1.
    int saveCompression() const;
    void setSaveCompression(int compression);

    // PNG, quality 0.9, no compression: every save starts from these.
    void reset();
    IIWriteOptions writeOptions() const;

    // The accessory widget, made on first use.
    QWidget* view();
    // The open panel's control, so a type chosen here follows into the panel's name; null
    // once the panel has gone.
    void setPanelControl(platform::PanelControl* control) { panel_ = control; }

  signals:
    void saveTabChanged(int tab);

  private:
    void syncControls();

    QString saveUTI_;
    double jpegQuality_ = kDefaultQuality;
    int tiffCompression_ = 1;
    QPointer<QWidget> view_;
    QPointer<QComboBox> typeMenu_;
    QPointer<QStackedWidget> tabs_;
    QPointer<QSlider> quality_;
    QPointer<QComboBox> compression_;
    QPointer<platform::PanelControl> panel_;
};

// A valid TIFF compression tag value, else 1.
int IIValidTiffCompression(int value);
// The type of a file name's extension; empty when it has none of ours.
QString IISaveTypeOfPath(const QString& path);

// The extension a file of the type gets ("png", "jpg", "tif").
QString IISaveExtension(const QString& uti);

// Writes the mosaic to the path as the options say, through a temporary beside it. PNG keeps
// the transparency; JPEG and TIFF get the picture flattened onto white. False on any failure.
bool IIWriteMosaic(const QImage& image, const QString& path, const IIWriteOptions& options);

}  // namespace peltrane
