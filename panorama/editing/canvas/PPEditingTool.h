// The base of the canvas tools. The view hands its tool the mouse in view coordinates (points,
// origin at the top left, y downward), asks it for its cursor and lets it draw over the image
// in every frame; imagePoint() maps a point to upright image pixels.
//
// What a tool receives, in order: begin() when it becomes the view's tool (end() for the one
// before); mouseDownAt (or mouseDoubleClickedAt for the second click of a double click) then
// cursor(); mouseDraggedTo while the button is down, mouseMovedTo otherwise; mouseUpAt, then
// cursor() and a redraw; after every scroll or zoom the pointer again with a movement of (0, 0).
#pragma once

#include <QCursor>
#include <QPointF>
#include <optional>

class PPImageView;

class PPEditingTool {
  public:
    explicit PPEditingTool(PPImageView* view) : view_(view) {}
    virtual ~PPEditingTool() = default;
    PPEditingTool(const PPEditingTool&) = delete;
    PPEditingTool& operator=(const PPEditingTool&) = delete;

    PPImageView* view() const { return view_; }
    bool clicking() const { return clicking_; }
    bool bInButton() const { return bInButton_; }
    void setBInButton(bool inButton) { bInButton_ = inButton; }

    virtual void begin() {}
    virtual void end() {}
    virtual void mouseDownAt(QPointF) { clicking_ = true; }
    virtual void mouseDoubleClickedAt(QPointF) { clicking_ = true; }
    virtual void mouseUpAt(QPointF) { clicking_ = false; }
    virtual void mouseMovedTo(QPointF, QPointF) {}
    virtual void mouseDraggedTo(QPointF, QPointF) {}
    // None leaves the view's cursor as it is.
    virtual std::optional<QCursor> cursor() const { return std::nullopt; }
    // Called in every frame after the image, the projection in view points and the model-view
    // matrix unrotated; the image leaves texturing and blending off.
    virtual void draw() {}

    // A view point as upright image pixels, and back (the view's matrices).
    QPointF imagePoint(QPointF viewPoint) const;
    QPointF viewPoint(QPointF imagePoint) const;

  private:
    PPImageView* view_;
    bool clicking_ = false;
    bool bInButton_ = false;
};

// Drags the image with the pointer: the closed hand while dragging, else the open hand.
class PPMoveTool : public PPEditingTool {
  public:
    using PPEditingTool::PPEditingTool;
    void mouseDraggedTo(QPointF point, QPointF movement) override;
    std::optional<QCursor> cursor() const override;
};
