// One numbered control-point marker over a pane: a small view that draws its picture over
// its whole frame and shows the cross cursor. The mouse passes through it to the pane, whose
// tool decides what a press on a marker does.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class APImageBox : public QWidget {
    Q_OBJECT
  public:
    explicit APImageBox(QWidget* parent = nullptr);

    void setBoxImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Shows marker `number` (1 to 3), in the sharper picture wherever the screen asks for it.
    void setMarker(int number);
    int marker() const { return marker_; }

    // The marker picture "ico_Point<number>" (1 to 3) of the program's images, the sharper
    // one for a device pixel ratio above 1; a null image for another number.
    static QImage markerImage(int number, qreal devicePixelRatio = 1.0);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    QImage sharp_;
    int marker_ = 0;
};
