// The compositing job of one stitch: settles the camera rotations, lays the photos out on the
// canvas, balances their exposure and hands the rest to the composer of the output type,
// which warps every photo, seams it against the canvas and makes the result bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "EngineState.h"
#include "Image.h"
#include "Mask.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "Warp.h"

namespace stitch {

class CSeamBlender;
class CStitchOptions;
class ImageOutline;
struct CStitchElement;
struct ElementGrid;
struct SeamMatchRecord;

// The last check of a composed canvas (mask, outlines and output rectangle of one layout;
// the crop in mask coordinates): the crop is cut down to covered pixels, and every photo of
// the layout must reach into it. kStitchNoOverlap otherwise, with the element indices of the
// first two photos that do not in `failed` (else -1).
int64_t CheckComposedResult(const CMask& mask, const ImageOutline* outlines, ElementGrid& grid,
                            const tagRECT& output, int64_t perimeter, tagRECT* crop,
                            int64_t failed[2]);

class CStitchBlend {
  public:
    CStitchBlend(CStitchOptions* opts, int64_t level);
    ~CStitchBlend();
    CStitchBlend(const CStitchBlend&) = delete;
    CStitchBlend& operator=(const CStitchBlend&) = delete;

    // With backup, a failed composition leaves the photo state as it was.
    int64_t Run(bool backup, const CProgress& progress);

    // The photo state a composition changes, for one grid cell.
    struct ElementState {
        bool present = false;
        double rotation[9];
        tagRECT placement;
        int64_t brightnessOffset;
        int64_t brightnessDiff[2];
        uint8_t colourTables[3][256];
    };
    struct ElementBackup {
        std::vector<ElementState> cells;
        tagRECT outputRect;
        tagRECT outputRectSaved;
    };
    int64_t SaveElementState(ElementBackup* backup);
    void RestoreElementState(const ElementBackup& backup);

    // The temporary files and seams of one grid cell.
    struct ComposeState {
        bool present = false;
        tagRECT placement, stripRect, wrapRect;
        ElementFiles files;
        uint16_t* seamRight = nullptr;
        uint16_t* seamDown = nullptr;
    };
    using ComposeBackup = std::vector<ComposeState>;
    int64_t SaveComposeState(ComposeBackup* records);
    void RestoreComposeState(ComposeBackup* records);
    void DiscardComposeState(ComposeBackup* records);

    int64_t ComposeCylindrical(const CProgress& progress);
    int64_t ComposeGrid(const CProgress& progress);
    int64_t ComposePlanar(const CProgress& progress);

    // A background-filled, locked image and a clear mask of the rectangle's size.
    int64_t CreateCanvas(CImage* image, CMask* mask, const tagRECT& rect);
    int64_t CreateWrapCanvas(CImage* image, CMask* mask, tagRECT* wrap);
    // Copies the pixels of K whose source bit is set, clipped to both bitmaps.
    void PasteMasked(const tagRECT& k, const tagRECT& srcOrigin, const tagRECT& dstOrigin,
                     CImage* srcImage, const CMask* srcMask, CImage* dstImage, CMask* dstMask);
    int64_t MatchColorsWithPrevious(int64_t col, int64_t row, const tagRECT& rect,
                                    SeamMatchRecord* record);
    bool TrimTripleOverlap(int64_t col, int64_t row, bool horizontal, CImage* image, CMask* mask,
                           CImage* newImage, CMask* newMask);
    int64_t BlendWithPrevious(int64_t col, int64_t row, const tagRECT& k, const tagRECT& wrap,
                              CSeamBlender* canvasBlender, CSeamBlender* wrapBlender, int64_t from,
                              int64_t to, const CProgress& progress);
    int64_t SmoothExtraImagePanorama(const tagRECT& wrap, CImage* wrapImage, CMask* wrapMask,
                                     const tagRECT& canvasRect, CImage* canvas, CMask* canvasMask,
                                     int64_t from, int64_t to, const CProgress& progress);
    int64_t BlendGridPair(int64_t col, int64_t row, const tagRECT& k, const tagRECT& origin,
                          CSeamBlender* blender, bool horizontal, int64_t from, int64_t to,
                          const CProgress& progress);

    int64_t Perimeter() const { return m_lPerimeter; }
    const tagRECT& Output() const { return m_rcOutput; }
    const ImageOutline* Outlines() const { return m_pOutlines.get(); }

  private:
    WarpJob Job() const;
    // Circumference and radius of the canvas at this level.
    void SetPerimeter();
    // Warps the element of cell k from its level into image and mask.
    int64_t WarpCell(CStitchElement* e, int64_t k, CImage* image, CMask* mask, int64_t from,
                     int64_t to, const CProgress& progress);
    // Saves the warped photo for the seam editor; -3 when the disk refuses it.
    int64_t SaveWarped(CStitchElement* e, CImage* image, const CMask* mask);
    // Hands the canvas over as the result, with its crop; reports 100.
    int64_t FinishCanvas(CImage* canvas, CMask* mask, const CProgress& progress);
    void ReleaseLevelsAfter(bool planar);

    CStitchOptions* m_pOptions;
    int64_t m_lLevel;
    int64_t m_lPerimeter = 0;
    double m_dRadius = 0.0;
    tagRECT m_rcOutput{0, 0, 0, 0};
    std::unique_ptr<ImageOutline[]> m_pOutlines;
    double m_ringAxis[3] = {0.0, 1.0, 0.0};
    bool m_bRingAxis = false;
};

}  // namespace stitch
