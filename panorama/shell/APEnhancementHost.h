// What Tarvisso gives the colour-adjustment page: the result store, the save manager and the
// main window, behind the page's host interface.
#pragma once

#include <QObject>
#include <functional>

#include "APSaveManager.h"
#include "IIEditingHost.h"

class ZQVWindowController;

class APEnhancementHost : public QObject, public IIEditingHost, public APSaveManagerDelegate {
    Q_OBJECT
  public:
    explicit APEnhancementHost(ZQVWindowController& window);

    QImage resultBitmapRep() override;
    void setResultBitmapRep(const QImage& bitmap) override;
    bool isNeedSave() const override;
    void setIsNeedSave(bool value) override;
    void savePotoFile(const QImage& bitmap) override;
    void savePhoto(const QImage& bitmap, std::function<void(int64_t)> done) override;
    void windowControllerFinished(int64_t code) override;
    void closeEnhancementView() override;

    // APSaveManagerDelegate: the answer to the last savePhoto.
    void didFinishSaved(int64_t result) override;

  private:
    ZQVWindowController& window_;
    std::function<void(int64_t)> pending_;
};
