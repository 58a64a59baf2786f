/*
 * Carries a picture from the save question to a file on disk. A Yes leads through savePotoFile to
 * saveImageToFile, which hands the picture to the writer; the panel writer lets the user choose a
 * name and format, checks the name, asks before replacing a file and writes. The outcome travels
 * back through the done callback, where the manager settles its flags and, for a closing save,
 * reports to the delegate. The manager keeps a single picture, window and delegate, so it serves
 * one question at a time.
 */
#include "APSaveManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <new>

#include "APFileNameCheck.h"
#include "Alerts.h"
#include "ImageWriter.h"
#include "Panels.h"
#include "Strings.h"

// writer_ is never null: it starts as the panel writer, and setWriter puts a new one in place of a
// null. saveImageToFile relies on this and calls it unchecked.
APSaveManager::APSaveManager() : writer_(std::make_shared<APPanelSaveWriter>()) {}

APSaveManager& APSaveManager::sharedAPSaveManager() {
    static APSaveManager instance;
    return instance;
}

void APSaveManager::setWriter(std::shared_ptr<APSaveWriter> writer) {
    writer_ = writer ? std::move(writer) : std::make_shared<APPanelSaveWriter>();
}

// Ends a question or a closing save. The busy flag falls before the delegate is called, so the
// delegate already sees the manager idle. A delegate that has been destroyed, or that does not
// implement APSaveManagerDelegate, makes the cast give null and is passed over.
void APSaveManager::report(int64_t result) {
    busy_ = false;
    if (auto* delegate = dynamic_cast<APSaveManagerDelegate*>(delegate_.data()))
        delegate->didFinishSaved(result);
}

void APSaveManager::savePhoto(const QImage& bitmap, QWidget* window, QObject* delegate) {
    window_ = window;
    // Kept in a member because the answer can come after this call has returned, when the caller's
    // picture may be gone. QImage shares its pixels, so this does not copy them.
    bitmap_ = bitmap;
    delegate_ = delegate;
    busy_ = true;
    platform::Alerts::saveQuestion(window, platform::IDS("IDS_SAVE_FILE_WARN"),
                                   [this](platform::SaveAnswer answer) {
                                       switch (answer) {
                                           case platform::SaveAnswer::Yes:
                                               // Nothing is reported here: the result follows when
                                               // the save ends, as 3 or 4, and the manager stays
                                               // busy until then.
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
    saveImageToFile(bitmap, window, close);
}

void APSaveManager::saveImageToFile(const QImage& image, QWidget* window, bool close,
                                    std::function<void(bool)> handler) {
    if (image.isNull()) {
        // Nothing can be written. A Yes to the question is still answered, with a word to the
        // user, so a waiting quit never waits for ever.
        if (close) {
            // Besides telling the delegate, this clears the busy flag that savePhoto set; the
            // lines below that would otherwise clear it are not reached.
            report(APSaveFailed);
            platform::Alerts::message(window, platform::IDS("IDS_SAVEFAILED_COMMON"));
        }
        if (handler) handler(false);
        return;
    }
    busy_ = true;
    // The save menu is off while the writer works; the callback turns it on again for every
    // outcome, which is why a writer has to call done even when the user cancels.
    setIsEnableSaveMenu(false);
    // The window may be destroyed before the writer answers; the guarded pointer is then null
    // instead of dangling.
    QPointer<QWidget> sheetWindow(window);
    writer_->save(
        image, window,
        [this, close, sheetWindow, handler](APSaveWriter::Outcome outcome, QString message) {
            const bool written = outcome == APSaveWriter::Outcome::Written;
            setIsEnableSaveMenu(true);
            // A cancelled save counts as unsaved, just like a failed one. The flags are settled
            // before report and the handler run, so both see the final state.
            setIsNeedSave(!written);
            busy_ = false;
            if (close) report(written ? APSaveWritten : APSaveFailed);
            // A failure reaches the user whoever asked for the save.
            if (outcome == APSaveWriter::Outcome::Failed) {
                if (message.isEmpty()) message = platform::IDS("IDS_SAVEFAILED_COMMON");
                // The delegate is dropped only once the message has been dismissed; a save that
                // was written or cancelled leaves it set.
                platform::Alerts::message(sheetWindow, message, [this] { delegate_ = nullptr; });
            }
            if (handler) handler(written);
        });
}

// ---- the save panel and the write

namespace {

using Done = std::function<void(APSaveWriter::Outcome, QString)>;

// Rows of the image as RGB bytes: its own rows when it holds RGB888, else one converted row at
// a time in the scratch row.
imageio::RowSource rowsOf(const QImage& image) {
    imageio::RowSource rows;
    rows.width = image.width();
    rows.height = image.height();
    // The image is captured by reference, so it must outlive the returned source. The scratch row
    // must hold width * 3 bytes; callers have to use the returned pointer, since the scratch row
    // stays untouched when the image is already RGB888.
    rows.row = [&image](int64_t y, uint8_t* scratch) -> const uint8_t* {
        const int row = static_cast<int>(y);
        if (image.format() == QImage::Format_RGB888) return image.constScanLine(row);
        const QImage line =
            image.copy(0, row, image.width(), 1).convertToFormat(QImage::Format_RGB888);
        // Only the pixel bytes are copied, not the whole scan line: QImage pads lines to 4 bytes,
        // so a row 5 pixels wide has 15 bytes of picture in a line of 16.
        std::memcpy(scratch, line.constScanLine(0), static_cast<size_t>(image.width()) * 3);
        return scratch;
    };
    return rows;
}

imageio::TiffCompression tiffCompression(int code) {
    switch (code) {
        case 5:
            return imageio::TiffCompression::kLzw;
        case 32773:
            return imageio::TiffCompression::kPackBits;
        // Code 1 lands here, and so does an unknown code, which gives an uncompressed file instead
        // of an error.
        default:
            return imageio::TiffCompression::kNone;
    }
}

// An existing file the user cannot or does not mean to have written: no write permission,
// or no write bit at all (a file marked read-only stays so, even for root).
bool refusesWriting(const QByteArray& path) {
    struct stat info {};
    // A path that cannot be examined, such as a new file's, is not refused here; a real obstacle
    // shows up when writing. stat follows a symbolic link, so the permissions of the file behind
    // it count.
    if (::stat(path.constData(), &info) != 0) return false;
    return ::access(path.constData(), W_OK) != 0 || (info.st_mode & 0222) == 0;
}

void write(const QString& path, const APSaveOptions& options, const QImage& image,
           const Done& done) {
    const imageio::ImageError error = APPanelSaveWriter::writeImage(path, image, options);
    if (error)
        done(APSaveWriter::Outcome::Failed, platform::IDS("IDS_SAVEFAILED_COMMON"));
    else
        done(APSaveWriter::Outcome::Written, QString());
}

}  // namespace

imageio::ImageError APPanelSaveWriter::writeImage(const QString& path, const QImage& image,
                                                  const APSaveOptions& options) {
    const std::string target = QFile::encodeName(path).toStdString();
    const imageio::RowSource rows = rowsOf(image);
    // TIFF leaves here before the full copy below is made, so it never needs memory for a second
    // whole picture.
    if (options.type == APSaveViewController::kTiff)
        return imageio::WriteTiff(target, rows, tiffCompression(options.compression));
    // The JPEG and JPEG 2000 encoders take a whole picture.
    imageio::RgbImage pixels;
    // Running out of memory becomes an ordinary image error, so the user gets the usual failure
    // message and done is still called.
    try {
        pixels = imageio::MakeRgbImage(rows.width, rows.height);
    } catch (const std::bad_alloc&) {
        return imageio::MakeError(imageio::ImageErrorCode::kNoMemory, "no memory for the picture");
    }
    for (int64_t y = 0; y < rows.height; ++y) {
        uint8_t* out = pixels.Row(y);
        // The destination row doubles as the scratch row: a converted row is already in place, and
        // only a pointer into the image itself still needs copying.
        const uint8_t* in = rows.row(y, out);
        if (in != out) std::memcpy(out, in, static_cast<size_t>(rows.width) * 3);
    }
    if (options.type == APSaveViewController::kJpeg2000)
        return imageio::WriteJpeg2000(target, pixels, options.quality);
    // Any type other than the two above is written as JPEG, matching pathWithExtension, which
    // gives an unknown type the JPEG extension.
    return imageio::WriteJpeg(target, pixels, options.quality);
}

void APPanelSaveWriter::saveToPath(const QString& chosen, const APSaveOptions& options,
                                   const QImage& image, QWidget* window, Done done) {
    // Holds done by reference, which is enough because it is used only before this function
    // returns. The replace question below copies done instead.
    const auto fail = [&done](const char* key) { done(Outcome::Failed, platform::IDS(key)); };
    APFileNameCheck::Verdict verdict = APFileNameCheck::check(chosen);
    if (verdict != APFileNameCheck::Verdict::Ok) return fail(APFileNameCheck::messageKey(verdict));
    // The bytes under the name are the chosen type's: its extension goes on before the
    // replace question, so the question names the file that is really replaced.
    const QString path = APSaveViewController::pathWithExtension(chosen, options.type);
    // Checked a second time because adding or swapping the extension has made it a different name.
    verdict = APFileNameCheck::check(path);
    if (verdict != APFileNameCheck::Verdict::Ok) return fail(APFileNameCheck::messageKey(verdict));
    const QByteArray encoded = QFile::encodeName(path);
    if (refusesWriting(encoded)) return fail("IDS_SAVEFAILED");
    struct stat info {};
    // lstat looks at the link itself, so even a symbolic link that points nowhere counts as
    // existing and brings up the question. With nothing under the name, the write starts at once.
    if (::lstat(encoded.constData(), &info) != 0) return write(path, options, image, done);

    platform::AlertRequest question;
    question.window = window;
    question.message =
        platform::IDS("IDS_SAVE_REPLACE").replace(QStringLiteral("%@"), QFileInfo(path).fileName());
    question.buttons = {platform::IDS("IDS_SAVE_REPLACE_BUTTON"), platform::IDS("IDS_CANCEL")};
    // Return and Escape both mean Cancel, button 1; the file is replaced only when button 0 is
    // chosen.
    question.defaultButton = 1;
    question.escapeButton = 1;
    // Everything is captured by value so that it is still valid whenever the answer comes.
    platform::Alerts::show(question, [path, options, image, done](int button) {
        if (button != 0) return done(Outcome::Cancelled, QString());
        write(path, options, image, done);
    });
}

void APPanelSaveWriter::save(const QImage& image, QWidget* window, Done done) {
    // Borrowed by the panel; gone once the panel has answered.
    auto* accessory = new APSaveViewController;
    accessory->setGeometry(0, 0, 400, 100);
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Save;
    request.window = window;
    request.filters = APSaveViewController::panelFilters();
    request.allowOtherTypes = false;
    request.accessory = accessory;
    QPointer<QWidget> sheetWindow(window);
    // The view can be destroyed together with the panel's window while the panel is open; the
    // guarded pointer lets the callback notice that.
    QPointer<APSaveViewController> options(accessory);
    platform::Panels::save(
        request,
        [image, sheetWindow, options, done](const platform::PanelResult& result) {
            // The panel went with its window before an answer: nothing was chosen.
            if (!options) return done(Outcome::Cancelled, QString());
            // A copy, taken before the view is given up for deletion; the type can then be changed
            // below without touching the view.
            APSaveOptions chosen = options->saveMetaAndOpts();
            options->deleteLater();
            if (!result.accepted) return done(Outcome::Cancelled, QString());
            if (result.paths.isEmpty() || result.paths.front().isEmpty())
                return done(Outcome::Failed, platform::IDS("IDS_SAVEFAILED_COMMON"));
            // The panel's own type menu chooses the type as well.
            if (result.filter >= 0) chosen.type = APSaveViewController::typeAt(result.filter);
            // From here saveToPath takes over the duty to call done, on each of its ways out.
            saveToPath(result.paths.front(), chosen, image, sheetWindow, done);
        },
        [accessory](platform::PanelControl* panel) { accessory->prepareSavePanel(panel); });
}
