// The process-wide save manager: the two flags of the saving state, the save question asked
// before an unsaved panorama is thrown away, and the save that a Yes starts. The writing itself
// is an APSaveWriter: the save panel with its format options, or a test's own.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "APSaveFlags.h"
#include "APSaveViewController.h"
#include "APTypes.h"
#include "ImageTypes.h"

class APSaveManagerDelegate {
  public:
    virtual ~APSaveManagerDelegate() = default;
    // APSaveResult: 1 No, 2 Cancel, 3 written, 4 panel cancelled or writing failed.
    virtual void didFinishSaved(int64_t result) = 0;
};

// Writes the panorama to a file the user picks.
class APSaveWriter {
  public:
    enum class Outcome { Written, Cancelled, Failed };
    virtual ~APSaveWriter() = default;
    // Must call done exactly once, later; message is the failure's text (localised).
    virtual void save(const QImage& image, QWidget* window,
                      std::function<void(Outcome, QString message)> done) = 0;
};

class APSaveManager : public APSaveFlags {
  public:
    static APSaveManager& sharedAPSaveManager();

    APSaveManager(const APSaveManager&) = delete;
    APSaveManager& operator=(const APSaveManager&) = delete;

    // The save question "IDS_SAVE_FILE_WARN" as a sheet on the window; returns at once. Yes
    // saves and closes (3 or 4), No reports 1, Cancel 2. The delegate is watched, not owned.
    void savePhoto(const QImage& bitmap, QWidget* window, QObject* delegate);
    // The stored result as the result store hands it out (none: nothing to save).
    void savePhoto(const QImage* bitmap, QWidget* window, QObject* delegate) {
        savePhoto(bitmap ? *bitmap : QImage(), window, delegate);
    }
    // The save of the Save command (close NO: the delegate hears nothing) and of a Yes (close
    // YES). Nothing without a bitmap; with close YES the delegate then hears 4 and the user is
    // told, so a quit that waits for the answer never waits for ever. A failure is always shown.
    void savePotoFile(const QImage& bitmap, QWidget* window, bool close);
    void savePotoFile(const QImage* bitmap, QWidget* window, bool close) {
        savePotoFile(bitmap ? *bitmap : QImage(), window, close);
    }
    // The save panel and the write; the handler (if any) hears whether the image was written.
    void saveImageToFile(const QImage& image, QWidget* window, bool close,
                         std::function<void(bool written)> handler = {});

    QWidget* winController() const { return window_; }
    const QImage& saveBitmapRep() const { return bitmap_; }
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    // Replaces the writer (tests); null restores the save panel.
    void setWriter(std::shared_ptr<APSaveWriter> writer);
    // True while a question or a save is waiting for its answer.
    bool isBusy() const { return busy_; }

  private:
    APSaveManager();
    void report(int64_t result);

    QPointer<QWidget> window_;
    QImage bitmap_;
    QPointer<QObject> delegate_;
    std::shared_ptr<APSaveWriter> writer_;
    bool busy_ = false;
};

// The save panel with the format options, the checks of the chosen name, the replace
// question and the write.
class APPanelSaveWriter : public APSaveWriter {
  public:
    void save(const QImage& image, QWidget* window,
              std::function<void(Outcome, QString message)> done) override;
    // What follows the panel's OK: the checks, the type's extension, the replace question
    // and the write. Public for the tests of a chosen path.
    static void saveToPath(const QString& path, const APSaveOptions& options, const QImage& image,
                           QWidget* window, std::function<void(Outcome, QString message)> done);
    // Writes the picture as the options say. TIFF goes row by row from the image itself.
    static imageio::ImageError writeImage(const QString& path, const QImage& image,
                                          const APSaveOptions& options);
};
