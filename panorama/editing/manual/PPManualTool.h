// The canvas tool of the manual fine-tune page. It shows the engine's overlaps and seams over
// the panorama and, in seam mode, lets the user bend a seam through control points: for each
// accepted point the engine routes the seam anew and recomposes the overlap, and the tool copies
// that overlap's pixels into the stored panorama. In pair-picking mode (the initial one) a click
// on an overlap opens the control-point page for its two photos.
//
// The tool reaches the window only through its host. Main thread only; the engine is called
// synchronously from it. The rules without a canvas are PPManualSeams'.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "PPEditingTool.h"
#include "PPManualSeams.h"
#include "PPManualToolHost.h"
#include "StitchEngine.h"

class APPhotoStitchingEngine;

class PPManualTool : public PPEditingTool {
  public:
    // The bitmap starts as the store's own stitched bitmap (none when nothing is stored).
    PPManualTool(PPImageView* view, PPManualToolHost* host);
    ~PPManualTool() override;

    // The panorama the tool patches: RGB888, rows from the top, not owned. The page sets the
    // store's new bitmap after a re-stitch; never a copy, or edits would miss the store.
    QImage* bitmapRep() const { return m_bitmapRep; }
    void setBitmapRep(QImage* bitmap) { m_bitmapRep = bitmap; }

    // The engine's overlaps (engine order, y from the bottom) and seam paths; the canvas must
    // show the panorama already, its full height converts the rectangles. Loading drops every
    // control point. A null array (overlaps) or a count below 1 (paths) changes nothing.
    void setOverlapRects(const tagRECT* rects, int64_t count);
    void setPaths(uint16_t* const* paths, int64_t count);

    // YES: pair picking; NO: seam mode. Redraws the canvas.
    void setIsFineTunePoint(bool pairPicking);
    bool isFineTunePoint() const { return m_seams.isFineTunePoint(); }

    // Restore: every seam with control points is routed by the engine alone again; a seam's
    // points go only once it has its own route back. An engine that refuses to route a seam
    // without points gets the seam and the overlap's pixels as they were before the first edit.
    // False when some seam could not be restored; its points and pixels stay.
    bool clearPtsAndShow();
    // Enables the page's Restore button exactly when some seam has a control point.
    void updateBtnsState();

    // Re-routes seam nCurRect through its active point and neighbours and patches the
    // panorama; false (and nothing changed) when the engine refuses.
    bool adjustPathAndShow(bool bDelCtrlPoint);
    // Copies, for each row of imageRect (canvas pixels, clipped to both bitmaps), the bytes of
    // the rectangle's pixels from src to the same place in target. Both must be 24-bit RGB of
    // the same size and row length lineBytes, nBit 24 and startFromBit the byte offset of the
    // rectangle's first pixel; false (nothing copied) otherwise.
    static bool insertIntoBitmapRep(QImage* target, const QImage& src, const tagRECT& imageRect,
                                    int64_t startFromBit, int64_t lineBytes, int nBit);

    // Pointer handling (view points).
    int whichRectSel(QPointF viewPoint) const;
    void findAreaForPosition(QPointF viewPoint);

    // State, for the page and for tests.
    PPManualSeams& seams() { return m_seams; }
    const PPManualSeams& seams() const { return m_seams; }
    int area() const { return m_area; }
    bool bDragingActivePoint() const { return m_bDragingActivePoint; }
    tagPOINT imageIDPt() const { return m_imageIDPt; }
    // The engine's last recomposed result as a top-down image, kept until the next edit.
    const QImage& bitmapRepFromStitchEngine() const { return m_bitmapRepFromStitchEngine; }

    // PPEditingTool
    void begin() override;
    void mouseDownAt(QPointF point) override;
    void mouseUpAt(QPointF point) override;
    void mouseMovedTo(QPointF point, QPointF movement) override;
    void mouseDraggedTo(QPointF point, QPointF movement) override;
    std::optional<QCursor> cursor() const override;
    void draw() override;

  private:
    // A seam as it was before its first accepted edit: the engine's path and the overlap's
    // pixels, and the engine's path buffer they belong to.
    struct Original {
        const uint16_t* buffer = nullptr;
        std::vector<uint16_t> path;
        QImage pixels;
    };

    APPhotoStitchingEngine* engine() const;
    // The overlap's pixels inside the bitmap.
    QRect bitmapRect(int index) const;
    bool putOriginalBack(int index);
    PP_Matrix imageToView() const;
    // The engine's path adjustment of seam index through three canvas points (none for the
    // engine's own route); on success the panorama is patched and the seam rebuilt.
    bool rerouteSeam(int index, const tagPOINT ptsThrough[3]);
    bool patchPanorama(const DIB* block, const tagRECT& rect);
    void showBitmapAgain();
    void pickPair(int index);
    void redrawProperties();

    PPManualToolHost* m_host;
    PPManualSeams m_seams;
    int m_area = kManualAreaOutside;
    tagPOINT m_imageIDPt{0, 0};
    bool m_bDragingActivePoint = false;
    QImage* m_bitmapRep = nullptr;
    QImage m_bitmapRepFromStitchEngine;
    std::map<int, Original> m_originals;
};
