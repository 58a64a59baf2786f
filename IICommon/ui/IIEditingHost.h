#pragma once

#include <QImage>
#include <cstdint>
#include <functional>

class QWidget;

// What the colour-adjustment page needs of the program that shows it: the stored result, the
// save manager and the main window. The library knows no program, so each program that shows
// the page hands it one of these; tests hand it a fake.
class IIEditingHost {
  public:
    virtual ~IIEditingHost() = default;

    // The stored result (RGB888, rows from the top); null when none is held.
    virtual QImage resultBitmapRep() = 0;
    // Makes an adjusted picture the stored result, so that saving, printing and full-screen
    // viewing use it.
    virtual void setResultBitmapRep(const QImage& bitmap) = 0;

    // The save manager's flag: the stored result has not been saved since it last changed.
    virtual bool isNeedSave() const = 0;
    virtual void setIsNeedSave(bool value) = 0;
    // The Save command: the save panel for the bitmap over the main window, nothing closed
    // afterwards and nothing reported back.
    virtual void savePotoFile(const QImage& bitmap) = 0;
    // The save question for the bitmap as a sheet on the main window. Returns at once; `done`
    // runs later, once, on the main thread with 1 (the user chose not to save), 2 (cancelled),
    // 3 (written) or 4 (the save panel was cancelled or writing failed).
    virtual void savePhoto(const QImage& bitmap, std::function<void(int64_t)> done) = 0;

    // The main window's windowController:finished: without a sender; the page sends only 2,
    // which shows the stored result full screen.
    virtual void windowControllerFinished(int64_t code) = 0;
    // Takes the page away (deferred: the page may be the caller) and starts a new panorama.
    virtual void closeEnhancementView() = 0;
};
