// What the mosaic settings panel tells the page that hosts it. Every call is optional.
#pragma once

#include <QImage>
#include <QString>

namespace peltrane {

// A failed run: the engine's code (mosaic::TessaraMosaicCode, 1 to 3) in "TessaraDomain".
struct IIMosaicError {
    static constexpr const char* kDomain = "TessaraDomain";
    QString domain = QString::fromLatin1(kDomain);
    int code = 0;
};

class IIAdjustViewControllerDelegate {
  public:
    virtual ~IIAdjustViewControllerDelegate() = default;
    // A run has started; the page covers the window until it ends.
    virtual void adjustStarted() {}
    // A run gave a picture (masked already), at the mosaic's pixel size.
    virtual void adjustFinished(const QImage& image) { (void)image; }
    virtual void adjustFailed(const IIMosaicError& error) { (void)error; }
    // The chosen shape could not be read; the run goes on without a shape.
    virtual void adjustShapeUnavailable(const QString& path) { (void)path; }
};

}  // namespace peltrane
