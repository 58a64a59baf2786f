// The progress page of the stitching window: a title, a spinner, a progress bar showing the
// stitch's percentage and a Cancel button, on a dark rounded panel.
#pragma once

#include <QPointer>
#include <QWidget>

class IISpinner;
class QLabel;
class QProgressBar;
class QPushButton;

class APPanoramaViewController : public QWidget {
    Q_OBJECT
  public:
    explicit APPanoramaViewController(QWidget* parent = nullptr);

    // The running look at 0%.
    void startShowing();
    // Shows "<percent>%"; the bar never goes back.
    void setProgress(int percent);
    int progress() const;
    QString progressText() const;
    // Stops the spinner and hides the page; it goes later (the caller may be one of its own
    // signals).
    void dismiss();

    QProgressBar* progressBar() const { return progressBar_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    IISpinner* spinner() const { return spinner_; }

  signals:
    void cancelRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* title_ = nullptr;
    IISpinner* spinner_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
