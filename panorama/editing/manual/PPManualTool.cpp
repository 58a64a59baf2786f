/*
 * Bends the seams of a stitched panorama from mouse input. A press in seam mode adds or picks up a
 * control point, and the release of a dragged one moves it; either way the three points around it
 * go to the engine, which routes the seam anew and returns a recomposed panorama. Only the
 * overlap's pixels are copied from that into the stored bitmap, then the textures are refreshed
 * and the seam record is rebuilt. A snapshot from before a seam's first edit has to be taken ahead
 * of the engine call, because clearing the points may need it. In pair-picking mode a press hands
 * the overlap's two photos to the host instead.
 */
#include "PPManualTool.h"

#include <QOpenGLFunctions_2_1>
#include <cstring>

#include "APCustomCurror.h"
#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "APSeamGeometry.h"
#include "PPImageView.h"
#include "PPMultiImage.h"
#include "PPTileImage.h"
#include "PVShareGLContext.h"

namespace {

// The seams' and overlaps' blue, and the control points' fill.
constexpr float kSeamColour[4] = {0.23f, 0.6f, 1.0f, 1.0f};
constexpr float kPointFill[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Half the side of a point's square, in view units: 2.5 gives the 5 x 5 square that pointUnderView
// tests, so what is drawn and what can be grabbed agree.
constexpr double kPointHalf = 2.5;
// Over a photo's own detail a thin blue line is lost: every line gets a dark edge under it.
constexpr float kEdgeColour[4] = {0.0f, 0.0f, 0.0f, 0.55f};
// Against the blue line's 1.5 this leaves 1 unit of dark on either side.
constexpr float kEdgeWidth = 3.5f;
constexpr float kLineWidth = 1.5f;

// Call between glBegin and glEnd. The corners go round the rectangle, so the same four serve
// GL_QUADS and GL_LINE_LOOP. The negated test also turns away NaN, and a size so small that adding
// it to the float coordinate changes nothing; no vertex is emitted then.
void emitRectVertices(QOpenGLFunctions_2_1* gl, const QRectF& r) {
    const auto x = static_cast<float>(r.x());
    const auto y = static_cast<float>(r.y());
    const auto w = static_cast<float>(r.width());
    const auto h = static_cast<float>(r.height());
    if (!(x < x + w && y < y + h)) return;
    gl->glVertex2f(x, y);
    gl->glVertex2f(x + w, y);
    gl->glVertex2f(x + w, y + h);
    gl->glVertex2f(x, y + h);
}

// There is no default case, so a compiler that checks enum switches can report a cursor kind added
// later and not handled here.
QCursor cursorOf(PPManualCursor kind) {
    switch (kind) {
        case PPManualCursor::OpenHand:
            return QCursor(Qt::OpenHandCursor);
        case PPManualCursor::ClosedHand:
            return QCursor(Qt::ClosedHandCursor);
        case PPManualCursor::SelectRect:
            return APCustomCurror::selectRectCursor();
        case PPManualCursor::Valid:
            return APCustomCurror::validCursor();
        case PPManualCursor::Invalid:
            return APCustomCurror::inValidCursor();
        case PPManualCursor::Arror:
            return APCustomCurror::arrorCursor();
        case PPManualCursor::ArrorInvalid:
            return APCustomCurror::arrorInvalidCursor();
        case PPManualCursor::Arrow:
            break;
    }
    return QCursor(Qt::ArrowCursor);
}

}  // namespace

PPManualTool::PPManualTool(PPImageView* view, PPManualToolHost* host)
    : PPEditingTool(view),
      m_host(host),
      m_bitmapRep(APPanoramaData::sharedAPPanoramaData().bitmapImageRep()) {}

PPManualTool::~PPManualTool() = default;

APPhotoStitchingEngine* PPManualTool::engine() const {
    return m_host != nullptr ? m_host->stitchEngine() : nullptr;
}

// Asked of the view at each use and not kept, since zooming and panning between two events change
// the mapping.
PP_Matrix PPManualTool::imageToView() const {
    return view() != nullptr ? view()->imageToViewTransformMatrix() : PP_Matrix{};
}

void PPManualTool::redrawProperties() {
    if (view() == nullptr) return;
    view()->invalidate();
    if (PPImage* image = view()->image()) image->triggerPropertyChangeAction();
}

// --- loading ---

void PPManualTool::setOverlapRects(const tagRECT* rects, int64_t count) {
    if (rects == nullptr) return;
    const APPhotoStitchingEngine* e = engine();
    int64_t fullHeight = 0;
    // The height is needed to turn the engine's rectangles, counted from the bottom, into canvas
    // rows. The shown image comes first; the bitmap's own height stands in only when the view has
    // no image.
    if (view() != nullptr && view()->image() != nullptr) {
        fullHeight = view()->image()->fullHeight();
    } else if (m_bitmapRep != nullptr) {
        fullHeight = m_bitmapRep->height();
    }
    // Snapshots are keyed by seam index, and after a reload the same index may mean another
    // overlap.
    m_originals.clear();
    m_seams.setOverlapRects(rects, count, e != nullptr, e != nullptr ? e->stitchStyle() : 0,
                            e != nullptr ? e->stitchCols() : 0, e != nullptr ? e->stitchRows() : 0,
                            fullHeight);
    m_bDragingActivePoint = false;
    if (view() != nullptr) view()->invalidate();
}

void PPManualTool::setPaths(uint16_t* const* paths, int64_t count) {
    // The condition mirrors the one under which setPaths does nothing: snapshots go only when the
    // seams they belong to are replaced, and stay usable otherwise.
    if (count >= 1 && paths != nullptr) m_originals.clear();
    m_seams.setPaths(paths, count);
    if (view() != nullptr) view()->invalidate();
}

void PPManualTool::setIsFineTunePoint(bool pairPicking) {
    m_seams.setIsFineTunePoint(pairPicking);
    // A drag cannot outlive a mode change, or the next release would still move a point.
    m_bDragingActivePoint = false;
    if (view() != nullptr) view()->invalidate();
}

void PPManualTool::updateBtnsState() {
    if (m_host != nullptr) m_host->setRestoreEnabled(m_seams.hasControlPoints());
}

// --- re-routing and patching ---

bool PPManualTool::adjustPathAndShow(bool bDelCtrlPoint) {
    if (m_seams.isFineTunePoint()) return false;
    tagPOINT through[3];
    if (!m_seams.get3Point(through, bDelCtrlPoint)) return false;
    return rerouteSeam(m_seams.nCurRect(), through);
}

// The seam's path and pixels are saved before the engine is called, and the record is rebuilt only
// after the pixels are in the bitmap. The host hears of the edit last, when picture and seam
// agree.
bool PPManualTool::rerouteSeam(int index, const tagPOINT ptsThrough[3]) {
    APPhotoStitchingEngine* e = engine();
    // A missing record also rules out a negative index, which the comparison with GetPathCount
    // below would let through.
    if (e == nullptr || m_seams.line(index) == nullptr) return false;
    const bool vert = m_seams.isVertical(index);
    tagPOINT id{0, 0};
    if (!PPManualSeams::seamIdentifier(e->stitchStyle(), index, vert, e->stitchCols(),
                                       e->stitchRows(), &id)) {
        return false;
    }
    uint16_t** pathSlots = e->GetDividingPath();
    // The engine's list may be shorter than the tool's, which keeps an empty seam in place.
    if (pathSlots == nullptr || index >= e->GetPathCount()) return false;
    const tagRECT rect = m_seams.rect(index);
    // The engine works in the overlap's own coordinates, so the points are converted with the same
    // rectangle that is patched afterwards.
    const tagPOINT local[3] = {APCanvasToOverlapLocal(ptsThrough[0], rect),
                               APCanvasToOverlapLocal(ptsThrough[1], rect),
                               APCanvasToOverlapLocal(ptsThrough[2], rect)};
    m_imageIDPt = id;
    // The engine rewrites the path in place: what it was goes first.
    const bool first = m_originals.find(index) == m_originals.end();
    // The first word of a path is its length in words, itself included: a path starting with 9 is
    // copied as words 0 to 8.
    const std::vector<uint16_t> pathBefore =
        first && pathSlots[index] != nullptr
            ? std::vector<uint16_t>(pathSlots[index], pathSlots[index] + pathSlots[index][0])
            : std::vector<uint16_t>();
    // The copy owns its pixels, so patching the bitmap later does not alter the snapshot.
    const QImage pixelsBefore =
        first && m_bitmapRep != nullptr ? m_bitmapRep->copy(bitmapRect(index)) : QImage();
    bool valid = true;
    // The direction flag is the reverse of the tool's: photos one above the other are passed as
    // false. The engine gets the address of the slot, so the code below reads the slot again and
    // does not rely on a pointer from before the call.
    const DIB* block = e->adjustPath(id, !vert, local, false, &valid, &pathSlots[index]);
    if (block == nullptr || !valid) return false;
    if (!patchPanorama(block, rect)) return false;
    // Stored only once the edit has gone through. Later edits find the entry and leave it, so it
    // keeps the state before the first one. A seam that had no path gets no entry, and
    // putOriginalBack then refuses it.
    if (first && !pathBefore.empty()) {
        m_originals[index] = Original{pathSlots[index], pathBefore, pixelsBefore};
    }
    m_seams.replacePath(pathSlots[index], index);
    if (m_host != nullptr) m_host->panoramaEdited();
    return true;
}

bool PPManualTool::patchPanorama(const DIB* block, const tagRECT& rect) {
    DibInfoHeader h;
    std::memcpy(&h, block, sizeof h);
    const int64_t bits = h.bitCount;
    // Rows are padded to whole 4-byte units: 101 pixels of 24 bits are 2424 bits, (2424 + 31) / 32
    // = 76 units, so 304 bytes and not 303.
    const int64_t lineBytes = (h.width * bits + 31) / 32 * 4;
    const auto x0 = static_cast<int32_t>(rect.left);
    const auto y0 = static_cast<int32_t>(rect.top);
    // Byte offset of the rectangle's first pixel: with 304-byte rows, left 10 and top 2 give 30 +
    // 608 = 638. insertIntoBitmapRep works it out again and refuses a different value.
    const int64_t start = (x0 * bits) / 8 + y0 * lineBytes;
    m_bitmapRepFromStitchEngine = APPhotoStitchingEngine::convertDib2ImageRep(block);
    if (!insertIntoBitmapRep(m_bitmapRep, m_bitmapRepFromStitchEngine, rect, start, lineBytes,
                             static_cast<int>(bits))) {
        return false;
    }
    showBitmapAgain();
    return true;
}

bool PPManualTool::insertIntoBitmapRep(QImage* target, const QImage& src, const tagRECT& imageRect,
                                       int64_t startFromBit, int64_t lineBytes, int nBit) {
    if (target == nullptr || target->isNull() || src.isNull() || nBit != 24) return false;
    if (target->format() != QImage::Format_RGB888 || src.format() != QImage::Format_RGB888) {
        return false;
    }
    // Equal size and row length let one offset address the same pixel in both images.
    if (target->size() != src.size() || target->bytesPerLine() != lineBytes ||
        src.bytesPerLine() != lineBytes) {
        return false;
    }
    const int64_t bytesPerPixel = nBit / 8;
    // The offset must name the rectangle's first pixel; a caller that computed it from other
    // sizes would copy another place.
    if (startFromBit != imageRect.left * bytesPerPixel + imageRect.top * lineBytes) return false;
    const int64_t left = std::max<int64_t>(imageRect.left, 0);
    const int64_t top = std::max<int64_t>(imageRect.top, 0);
    const int64_t right = std::min<int64_t>(imageRect.right, target->width());
    const int64_t bottom = std::min<int64_t>(imageRect.bottom, target->height());
    // A rectangle wholly outside the bitmap counts as success with nothing to copy.
    if (left >= right || top >= bottom) return true;
    const int64_t rowBytes = (right - left) * bytesPerPixel;
    // bits() detaches the target if its data is shared, so the pointer is taken once before the
    // loop; constBits() never copies the source.
    uchar* to = target->bits();
    const uchar* from = src.constBits();
    for (int64_t y = top; y < bottom; ++y) {
        const int64_t offset = y * lineBytes + left * bytesPerPixel;
        std::memcpy(to + offset, from + offset, static_cast<size_t>(rowBytes));
    }
    return true;
}

void PPManualTool::showBitmapAgain() {
    if (view() == nullptr || m_bitmapRep == nullptr) return;
    PPImage* image = view()->image();
    // In a multi image only the sub image on show takes the bitmap.
    if (auto* multi = dynamic_cast<PPMultiImage*>(image)) image = multi->currentSubImage();
    auto* bitmap = dynamic_cast<PPBitmapImage*>(image);
    if (bitmap == nullptr) return;
    // The same buffer handed over again drops the textures, so every tile is uploaded anew.
    if (bitmap->setData(m_bitmapRep->bits(), false, m_bitmapRep->width(), m_bitmapRep->height(), 24,
                        8, static_cast<int32_t>(m_bitmapRep->bytesPerLine()), 1, 0, 0)) {
        bitmap->setCompleted();
    }
}

// A seam that cannot be restored does not stop the loop: the others are still handled, and the
// result is false if at least one failed.
bool PPManualTool::clearPtsAndShow() {
    if (m_seams.isFineTunePoint()) return false;
    bool all = true;
    const tagPOINT none[3] = {kManualNoPoint, kManualNoPoint, kManualNoPoint};
    for (int i = 0; i < m_seams.nOverlaps(); ++i) {
        const APBlendPolyLine* line = m_seams.line(i);
        if (line == nullptr || line->pointsArray().isEmpty()) continue;
        // The points go only with the engine's own route in place, so a refusal keeps both the
        // picture and the points that made it.
        if (rerouteSeam(i, none) || putOriginalBack(i)) {
            m_seams.clearPoints(i);
            // With the entry gone, the next edit of this seam takes a new snapshot, now of the
            // restored state.
            m_originals.erase(i);
        } else {
            all = false;
        }
    }
    m_bDragingActivePoint = false;
    updateBtnsState();
    if (view() != nullptr) view()->invalidate();
    return all;
}

// Saving and restoring both use this rectangle, clipped to the bitmap, so their sizes match as
// long as the overlap and the bitmap's size have not changed.
QRect PPManualTool::bitmapRect(int index) const {
    if (m_bitmapRep == nullptr) return QRect();
    return m_seams.rectF(index).toRect() & m_bitmapRep->rect();
}

// Every check comes before the first write, so a false result leaves the path and the pixels as
// they were.
bool PPManualTool::putOriginalBack(int index) {
    const auto found = m_originals.find(index);
    APPhotoStitchingEngine* e = engine();
    if (found == m_originals.end() || e == nullptr || m_bitmapRep == nullptr) return false;
    const Original& o = found->second;
    uint16_t** pathSlots = e->GetDividingPath();
    // Only into the buffer the path came from: it has room for it, and the engine's seam of
    // the pair is that buffer, so its next route starts from the restored seam.
    if (pathSlots == nullptr || index >= e->GetPathCount() || pathSlots[index] != o.buffer) {
        return false;
    }
    const QRect rect = bitmapRect(index);
    // The bitmap may have been replaced through setBitmapRep since the snapshot; pixels of another
    // size or format would not fit.
    if (o.pixels.size() != rect.size() || o.pixels.format() != m_bitmapRep->format()) {
        return false;
    }
    std::copy(o.path.begin(), o.path.end(), pathSlots[index]);
    for (int y = 0; y < rect.height(); ++y) {
        // Three bytes per pixel holds because an entry exists only after insertIntoBitmapRep
        // accepted an RGB888 bitmap, and the formats were compared above. Copying by rows is
        // needed since the small snapshot and the full bitmap have different row lengths.
        std::memcpy(m_bitmapRep->scanLine(rect.top() + y) + 3 * rect.left(),
                    o.pixels.constScanLine(y), static_cast<size_t>(3 * rect.width()));
    }
    showBitmapAgain();
    // The rebuilt record still has its control points; clearPtsAndShow drops them afterwards.
    m_seams.replacePath(pathSlots[index], index);
    if (m_host != nullptr) m_host->panoramaEdited();
    return true;
}

// --- pointer ---

int PPManualTool::whichRectSel(QPointF viewPoint) const {
    return m_seams.whichRectSel(viewPoint, imageToView());
}

void PPManualTool::findAreaForPosition(QPointF viewPoint) {
    m_area = m_seams.findAreaForPosition(viewPoint, imageToView(), m_bDragingActivePoint);
}

void PPManualTool::begin() {
    // The area and the cursor follow the pointer between clicks only with moves delivered.
    if (view() != nullptr) view()->setMouseTracking(true);
}

void PPManualTool::mouseDownAt(QPointF point) {
    PPEditingTool::mouseDownAt(point);
    const int found = whichRectSel(point);
    if (m_seams.isFineTunePoint()) {
        if (found >= 0) pickPair(found);
    } else {
        // A press outside the overlaps keeps the last seam current.
        if (found >= 0) m_seams.setNCurRect(found);
        // What lies under the press decides, not what the last move left.
        findAreaForPosition(point);
        if (m_area == kManualAreaOnPoint) {
            // The pressed point is the one dragged, not whichever was placed last.
            if (APBlendPolyLine* line = m_seams.line(m_seams.nCurRect())) {
                const int pressed =
                    m_seams.pointUnderView(m_seams.nCurRect(), point, imageToView());
                if (pressed >= 0) line->setNActivePoints(pressed);
            }
            // Set before the area is worked out again at the end, so the place is judged as a
            // drag. The point itself moves only on release.
            m_bDragingActivePoint = true;
        } else if (m_area != kManualAreaOutside && found >= 0) {
            const tagPOINT q = PPManualSeams::toImagePoint(point, imageToView());
            const int added = m_seams.addPoint(q);
            // A full seam ends the press here, without a new area or a redraw.
            if (added < 0) return;
            if (added == 1) {
                // When the engine refuses the route the new point is taken out again, so the
                // points on show are those the seam really passes through.
                if (!adjustPathAndShow(false)) m_seams.delPoint(q);
                updateBtnsState();
            }
        }
    }
    findAreaForPosition(point);
    redrawProperties();
}

void PPManualTool::mouseUpAt(QPointF point) {
    PPEditingTool::mouseUpAt(point);
    if (m_bDragingActivePoint) {
        const tagPOINT q = PPManualSeams::toImagePoint(point, imageToView());
        // The engine is asked only if the move was accepted. If it then refuses, the second call
        // puts the point back where the move started.
        if (m_seams.moveActivePoint(q, false) && !adjustPathAndShow(false)) {
            m_seams.moveActivePoint(q, true);
        }
    }
    // Cleared first, so that the area below is that of a resting pointer and not of a drag.
    m_bDragingActivePoint = false;
    findAreaForPosition(point);
    redrawProperties();
}

void PPManualTool::mouseMovedTo(QPointF point, QPointF) {
    const int found = whichRectSel(point);
    // Between overlaps the last one stays current.
    if (found >= 0) m_seams.setNCurRect(found);
    const int before = m_area;
    findAreaForPosition(point);
    // Moves arrive constantly, so the canvas is redrawn only when the area changes.
    if (m_area != before && view() != nullptr) view()->invalidate();
}

void PPManualTool::mouseDraggedTo(QPointF point, QPointF movement) {
    findAreaForPosition(point);
    // The area is fresh for this very position, so panning goes on only while the pointer is
    // outside the overlaps.
    if (clicking() && m_area == kManualAreaOutside && view() != nullptr) {
        view()->moveFocusDelta(movement);
        if (PPImage* image = view()->image()) image->triggerPropertyChangeAction();
    }
}

std::optional<QCursor> PPManualTool::cursor() const {
    if (view() == nullptr) return std::nullopt;
    return cursorOf(PPManualSeams::cursorFor(m_seams.isFineTunePoint(), m_area,
                                             m_bDragingActivePoint, clicking(), view()->zoomValue(),
                                             view()->getSlideMinValue()));
}

// --- pair picking ---

void PPManualTool::pickPair(int index) {
    APPhotoStitchingEngine* e = engine();
    if (e == nullptr || m_host == nullptr) return;
    // Reset first, so an overlap without a usable pair does not leave the previous pair's
    // identifier behind.
    m_imageIDPt = tagPOINT{0, 0};
    const bool vert = m_seams.isVertical(index);
    const QStringList photos = m_host->stitchPhotos();
    // The photo count goes in so that a valid pair's indexes lie inside the list, as the at()
    // calls below require.
    const PPManualPair pair = PPManualSeams::pairForOverlap(
        e->stitchStyle(), index, vert, e->stitchCols(), e->stitchRows(), photos.size());
    if (!pair.valid) return;
    m_imageIDPt = pair.imageIDPt;
    PPFineTunePairRequest request;
    request.vertical = pair.vertical;
    request.firstPath = photos.at(pair.first);
    request.secondPath = photos.at(pair.second);
    request.imageIDPt = pair.imageIDPt;
    // The direction flag is reversed here too, as for adjustPath. The page opens even without a
    // match.
    request.matched = e->get3PairPoint(pair.imageIDPt, !pair.vertical, request.points.data());
    // A failed query may have left anything behind: the page seeds its own points.
    if (!request.matched) request.points = {};
    m_host->openFineTunePair(request);
}

// --- drawing ---

void PPManualTool::draw() {
    QOpenGLFunctions_2_1* gl = PVShareGLContext::currentFunctions();
    if (gl == nullptr || view() == nullptr) return;
    // With texturing left on, the lines would be mixed with whatever texture is bound.
    gl->glDisable(GL_TEXTURE_RECTANGLE);
    gl->glDisable(GL_TEXTURE_2D);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const PP_Matrix m = imageToView();
    if (m_seams.isFineTunePoint()) {
        // All dark edges are drawn before the first blue line, so one overlap's edge cannot cover
        // a neighbour's line where they meet.
        for (const bool edge : {true, false}) {
            gl->glLineWidth(edge ? kEdgeWidth : kLineWidth);
            gl->glColor4fv(edge ? kEdgeColour : kSeamColour);
            for (int i = 0; i < m_seams.nOverlaps(); ++i) {
                gl->glBegin(GL_LINE_LOOP);
                emitRectVertices(gl, PP_TransformRect(m, m_seams.pairRectF(i)));
                gl->glEnd();
            }
        }
        // Back to 1, so the wide lines do not carry over into later drawing.
        gl->glLineWidth(1.0f);
        return;
    }
    for (int i = 0; i < m_seams.seamCount(); ++i) {
        const APBlendPolyLine* line = m_seams.line(i);
        // Here both passes run seam by seam, and the seam's points follow, so they lie on top of
        // their own line.
        for (const bool edge : {true, false}) {
            gl->glLineWidth(edge ? kEdgeWidth : kLineWidth);
            gl->glColor4fv(edge ? kEdgeColour : kSeamColour);
            gl->glBegin(GL_LINE_STRIP);
            for (int j = 0; j < line->nPts(); ++j) {
                const QPointF v =
                    PP_TransformPoint(m, QPointF(static_cast<double>(line->pts()[j].x),
                                                 static_cast<double>(line->pts()[j].y)));
                gl->glVertex2d(v.x(), v.y());
            }
            gl->glEnd();
        }
        gl->glLineWidth(1.0f);
        for (const tagPOINT& c : m_seams.controlPoints(i)) {
            const QPointF v =
                PP_TransformPoint(m, QPointF(static_cast<double>(c.x), static_cast<double>(c.y)));
            // Built after the transform, so the square keeps its size at every zoom: a point at
            // view (100, 50) covers 97.5 to 102.5 across and 47.5 to 52.5 down.
            const QRectF square(v.x() - kPointHalf, v.y() - kPointHalf, 2 * kPointHalf,
                                2 * kPointHalf);
            gl->glColor4fv(kEdgeColour);
            gl->glBegin(GL_QUADS);
            // Grown by 1.5 on each side, the dark square is 8 x 8 and shows as a rim around the
            // white one drawn over it.
            emitRectVertices(gl, square.adjusted(-1.5, -1.5, 1.5, 1.5));
            gl->glEnd();
            gl->glColor4fv(kPointFill);
            gl->glBegin(GL_QUADS);
            emitRectVertices(gl, square);
            gl->glEnd();
            gl->glColor4fv(kSeamColour);
            gl->glBegin(GL_LINE_LOOP);
            emitRectVertices(gl, square);
            gl->glEnd();
        }
    }
}
