#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// An image-only on/off button: the on image over a light grey rounded background while it is
// on or pressed, the normal image on nothing otherwise.
class SLStateButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SLStateButton(QWidget* parent = nullptr);

    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color);
    const QPixmap& onImage() const { return m_onImage; }
    void setOnImage(const QPixmap& image);
    const QPixmap& normalImage() const { return m_normalImage; }
    void setNormalImage(const QPixmap& image);

    // On or pressed: what the next paint shows.
    bool showsOnState() const { return isDown() || isChecked(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_highlightColor;
    QPixmap m_onImage;
    QPixmap m_normalImage;
};
