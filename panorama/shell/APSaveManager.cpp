#include "APSaveManager.h"

#include <QFile>
#include <cstring>

#include "Alerts.h"
#include "ImageWriter.h"
#include "Panels.h"
#include "Strings.h"

APSaveManager::APSaveManager() : writer_(std::make_shared<APJpegSaveWriter>()) {}

APSaveManager& APSaveManager::sharedAPSaveManager() {
    static APSaveManager instance;
    return instance;
}

void APSaveManager::setWriter(std::shared_ptr<APSaveWriter> writer) {
    writer_ = writer ? std::move(writer) : std::make_shared<APJpegSaveWriter>();
}

void APSaveManager::report(int64_t result) {
    busy_ = false;
    if (auto* delegate = dynamic_cast<APSaveManagerDelegate*>(delegate_.data()))
        delegate->didFinishSaved(result);
}

void APSaveManager::savePhoto(const QImage& bitmap, QWidget* window, QObject* delegate) {
    window_ = window;
    bitmap_ = bitmap;
    delegate_ = delegate;
    busy_ = true;
    platform::Alerts::saveQuestion(window, platform::IDS("IDS_SAVE_FILE_WARN"),
                                   [this](platform::SaveAnswer answer) {
                                       switch (answer) {
                                           case platform::SaveAnswer::Yes:
                                               savePotoFile(bitmap_, window_, true);
                                               break;
                                           case platform::SaveAnswer::No:
                                               report(APSaveNotSaved);
                                               break;
                                           case platform::SaveAnswer::Cancel:
                                               report(APSaveCancelled);
                                               break;
                                       }
                                   });
}

void APSaveManager::savePotoFile(const QImage& bitmap, QWidget* window, bool close) {
    if (bitmap.isNull()) {
        // Nothing can be written; a waiting quit must still hear that the save did not happen.
        if (close) report(APSaveFailed);
        return;
    }
    busy_ = true;
    setIsEnableSaveMenu(false);
    QPointer<QWidget> sheetWindow(window);
    writer_->save(
        bitmap, window, [this, close, sheetWindow](APSaveWriter::Outcome outcome, QString message) {
            setIsEnableSaveMenu(true);
            setIsNeedSave(outcome != APSaveWriter::Outcome::Written);
            busy_ = false;
            if (outcome == APSaveWriter::Outcome::Written) {
                if (close) report(APSaveWritten);
                return;
            }
            if (close) report(APSaveFailed);
            if (outcome == APSaveWriter::Outcome::Failed) {
                platform::Alerts::message(sheetWindow, message, [this] { delegate_ = nullptr; });
            }
        });
}

void APJpegSaveWriter::save(const QImage& image, QWidget* window,
                            std::function<void(Outcome, QString)> done) {
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Save;
    request.window = window;
    request.filters = {{QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}}};
    request.allowOtherTypes = false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    platform::Panels::save(request, [rgb, done](const platform::PanelResult& result) {
        if (!result.accepted || result.paths.isEmpty()) {
            done(Outcome::Cancelled, QString());
            return;
        }
        imageio::RgbImage pixels;
        try {
            pixels = imageio::MakeRgbImage(rgb.width(), rgb.height());
        } catch (const std::bad_alloc&) {
            done(Outcome::Failed, platform::IDS("IDS_SAVEFAILED_COMMON"));
            return;
        }
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(pixels.Row(y), rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);
        const imageio::ImageError error =
            imageio::WriteJpeg(QFile::encodeName(result.paths.front()).toStdString(), pixels, 0.85);
        if (error)
            done(Outcome::Failed, platform::IDS("IDS_SAVEFAILED_COMMON"));
        else
            done(Outcome::Written, QString());
    });
}
