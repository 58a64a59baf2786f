/*
 * Draws a bitmap as a set of OpenGL texture tiles, and builds such bitmaps from fresh memory or a
 * QImage. Setting data only records the buffer and its layout; completed rows are reported
 * afterwards, which may trigger a notice. The first drawInRect with OpenGL functions available
 * makes the tiles and uploads them, and later draws upload again only when the completed span
 * differs from the uploaded one. Changing the data, the size limit or the texture kind drops the
 * tiles, so the next draw starts over.
 */
#include "PPTileImage.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QtDebug>
#include <algorithm>
#include <cstdlib>

#include "PVShareGLContext.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_MAX_RECTANGLE_TEXTURE_SIZE
#define GL_MAX_RECTANGLE_TEXTURE_SIZE 0x84F8
#endif

namespace {

// Shared by all tile images: each draw adds its failed tiles, and takeDrawFailures() returns the
// sum and sets it back to 0.
std::int32_t g_drawFailures = 0;

bool offersRectangleTextures(const QOpenGLContext* context) {
    if (context == nullptr) return false;
    const auto v = context->format().version();
    // Rectangle textures are part of core OpenGL from 3.1 on, so such a context need not list an
    // extension.
    return context->hasExtension("GL_EXT_texture_rectangle") ||
           context->hasExtension("GL_ARB_texture_rectangle") ||
           context->hasExtension("GL_NV_texture_rectangle") || v >= qMakePair(3, 1);
}

}  // namespace

PPTileImage::PPTileImage() = default;

PPTileImage::~PPTileImage() {
    dropTiles();
}

void PPTileImage::setData(std::uint8_t* data, bool freeData, std::int32_t width,
                          std::int32_t height, std::int32_t bytesPerPixel, std::int32_t bytesPerRow,
                          bool premultiplied, const PPBitmapFormat::GLFormat& format) {
    // The tiles were made from the old buffer's address, row size and format, so they go before
    // the buffer is replaced.
    dropTiles();
    buffer_.set(data, freeData);
    setStoredSize(width, height);
    bytesPerPixel_ = bytesPerPixel;
    bytesPerRow_ = bytesPerRow;
    premultiplied_ = premultiplied;
    format_ = format;
    // New data counts as having no finished rows; setCompleted() or setFirstCompletedRow() must
    // follow before an upload has a span to work with.
    completed_ = PP_Span{0, 0};
    uploaded_ = PP_Span{0, 0};
}

void PPTileImage::setCompleted() {
    setFirstCompletedRow(0, storedHeight());
}

void PPTileImage::setFirstCompletedRow(std::int32_t first, std::int32_t count) {
    // Rows outside the image are cut off, so a caller may pass a count that runs past the last
    // row.
    completed_ = PP_SpanIntersection(PP_Span{first, count}, PP_Span{0, storedHeight()});
    if (completed_.start == 0 && completed_.length == storedHeight()) {
        triggerChangeAction();
        return;
    }
    // Loading notices wait for enough new rows to be worth a redraw: 100 for a height of 3200, and
    // at least 8 for small images. The count runs from the last upload, so once the threshold is
    // reached further calls keep sending notices until a draw uploads.
    const std::int32_t threshold = std::max(storedHeight() / 32, 8);
    if (completed_.length - uploaded_.length >= threshold) triggerLoadingAction();
}

void PPTileImage::freeData() {
    dropTiles();
    buffer_.reset();
    setStoredSize(0, 0);
    bytesPerPixel_ = 0;
    bytesPerRow_ = 0;
    completed_ = PP_Span{0, 0};
    uploaded_ = PP_Span{0, 0};
}

std::uint32_t PPTileImage::magFilter() const {
    return GL_NEAREST;
}

std::vector<PPTileRect> PPTileImage::tileRects() const {
    std::vector<PPTileRect> rects;
    rects.reserve(tiles_.size());
    for (const auto& t : tiles_) rects.push_back(t->rect());
    return rects;
}

std::vector<std::uint32_t> PPTileImage::textureNames() const {
    std::vector<std::uint32_t> names;
    names.reserve(tiles_.size());
    for (const auto& t : tiles_) names.push_back(t->texture());
    return names;
}

void PPTileImage::setTileSizeLimit(std::int32_t limit) {
    tileSizeLimit_ = limit;
    dropTiles();
}

void PPTileImage::setUseRectangleTextures(std::optional<bool> use) {
    useRectangle_ = use;
    dropTiles();
}

std::int32_t PPTileImage::takeDrawFailures() {
    return std::exchange(g_drawFailures, 0);
}

// Clearing failedTiles_ along with the tiles matters: drawInRect takes no tiles and no failures to
// mean that tiles were not yet tried.
void PPTileImage::dropTiles() {
    tiles_.clear();
    failedTiles_ = 0;
    textarget_ = 0;
    uploaded_ = PP_Span{0, 0};
}

void PPTileImage::makeTiles() {
    QOpenGLFunctions_2_1* gl = PVShareGLContext::currentFunctions();
    if (gl == nullptr) return;
    const bool rectangle =
        useRectangle_.value_or(offersRectangleTextures(QOpenGLContext::currentContext()));
    // Kept in a member because drawInRect must enable the same target the tiles were created for.
    textarget_ = rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    GLint driverMax = 0;
    gl->glGetIntegerv(rectangle ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &driverMax);
    const std::int32_t size = PPTileLayout::tileSize(driverMax, tileSizeLimit_);
    const auto rects = rectangle
                           ? PPTileLayout::rectangleTiles(storedWidth(), storedHeight(), size)
                           : PPTileLayout::powerOfTwoTiles(storedWidth(), storedHeight(), size);
    const PPBitmapTile::Source source{buffer_.data(), bytesPerRow_, bytesPerPixel_};
    tiles_.reserve(rects.size());
    for (const auto& r : rects) {
        auto tile = PPBitmapTile::create(gl, textarget_, format_, r, source);
        if (!tile) {
            // A tile that cannot be created leaves a gap in the picture; the others are still made
            // and drawn.
            ++failedTiles_;
            continue;
        }
        tiles_.push_back(std::move(tile));
    }
}

void PPTileImage::upload() {
    QOpenGLFunctions_2_1* gl = PVShareGLContext::currentFunctions();
    if (gl == nullptr) return;
    // Recorded even if some tiles fail below, so that a failure does not cause a new upload in
    // every frame.
    uploaded_ = completed_;
    std::int32_t failed = 0;
    for (const auto& tile : tiles_) {
        // A tile that had already failed is not counted again, which keeps failedTiles_ a count of
        // tiles and not of attempts.
        const bool before = tile->failed();
        if (!tile->uploadWithCompletedSpan(gl, completed_) && !before) ++failed;
    }
    failedTiles_ += failed;
    if (failed > 0) {
        qWarning("Canvas: %d of %zu image tiles could not be made in OpenGL", failed,
                 tiles_.size());
    }
}

void PPTileImage::drawInRect(const QRectF& rect, const QRectF& bounds, bool lowQuality) {
    (void)lowQuality;
    if (buffer_.data() == nullptr || storedWidth() <= 0 || storedHeight() <= 0) return;
    QOpenGLFunctions_2_1* gl = PVShareGLContext::currentFunctions();
    if (gl == nullptr) return;
    // If every tile failed, failedTiles_ is above 0 and this branch is not entered again until
    // dropTiles() resets it.
    if (tiles_.empty() && failedTiles_ == 0) {
        makeTiles();
        upload();
    } else if (completed_ != uploaded_) {
        upload();
    }
    g_drawFailures += failedTiles_;

    const PP_Matrix m = transformationMatrixInRect(rect);
    // The inverse matrix takes bounds back into the tiles' own coordinates, so each tile can be
    // compared with the visible part. If m halves the image, bounds 400 wide cover 800 image
    // pixels.
    const QRectF visible = PP_TransformRect(PP_MatrixInvert(m), bounds);
    gl->glPushMatrix();
    PP_GLMultMatrix(m);
    // With blending off and GL_REPLACE, texels overwrite what was drawn before and are not tinted
    // by the current colour.
    gl->glDisable(GL_BLEND);
    gl->glEnable(textarget_);
    gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const auto& tile : tiles_) tile->drawWithBounds(gl, visible, GL_LINEAR, magFilter());
    gl->glDisable(textarget_);
    gl->glPopMatrix();
}

// --- PPBitmapImage ---

std::unique_ptr<PPBitmapImage> PPBitmapImage::initWithType(std::uint32_t type, std::int32_t width,
                                                           std::int32_t height) {
    auto image = std::make_unique<PPBitmapImage>();
    if (!image->allocWithType(type, width, height)) return nullptr;
    return image;
}

bool PPBitmapImage::allocWithType(std::uint32_t type, std::int32_t width, std::int32_t height) {
    const auto t = PPBitmapFormat::decodeType(type);
    if (t.mode != PPBitmapFormat::kGrey && t.mode != PPBitmapFormat::kRGB) return false;
    if (width < 0 || height < 0) return false;
    const std::int32_t bitsPerPixel =
        PPBitmapFormat::components(t.mode, t.alphaType) * t.bitsPerComponent;
    // Rows are padded to 4 bytes: 101 pixels of 24 bits need 303 bytes and get 304. The result
    // must also fit 32 bits, because the row size is stored as an int32 further on.
    const auto rowBytes = PP_RowBytes(width, bitsPerPixel / 8, 4);
    if (!rowBytes || !PP_FitsGLInt(*rowBytes)) return false;
    const auto bytes = PP_BufferBytes(*rowBytes, height);
    if (!bytes) return false;
    auto* data = static_cast<std::uint8_t*>(std::calloc(std::max<std::int64_t>(*bytes, 1), 1));
    if (data == nullptr) return false;
    if (!setData(data, true, width, height, bitsPerPixel, t.bitsPerComponent,
                 static_cast<std::int32_t>(*rowBytes), t.mode, t.alphaType, t.flags)) {
        // A refused setData() has not taken the memory over, so it is still freed here; after
        // success the buffer owns it.
        std::free(data);
        return false;
    }
    return true;
}

bool PPBitmapImage::setData(std::uint8_t* data, bool freeData, std::int32_t width,
                            std::int32_t height, std::int32_t bitsPerPixel,
                            std::int32_t bitsPerComponent, std::int32_t bytesPerRow,
                            std::int32_t mode, std::int32_t alphaType, std::int32_t flags) {
    // The check comes before any change, so a refused layout leaves the present image and its
    // tiles as they were.
    const auto format = PPBitmapFormat::check(
        {width, height, bitsPerPixel, bitsPerComponent, bytesPerRow, mode, alphaType, flags});
    if (!format) return false;
    // The held QImage keeps borrowed pixels alive. It is let go only when the new data lies
    // elsewhere; otherwise the buffer would point at freed memory.
    if (data != held_.constBits()) held_ = QImage();
    PPTileImage::setData(data, freeData, width, height, bitsPerPixel / 8, bytesPerRow,
                         PPBitmapFormat::isPremultiplied(alphaType), *format);
    bitsperpixel_ = bitsPerPixel;
    bitspercomponent_ = bitsPerComponent;
    colourmode_ = mode;
    alphatype_ = alphaType;
    modeflags_ = flags;
    return true;
}

bool PPBitmapImage::setQImage(const QImage& image) {
    std::int32_t bits = 0;
    std::int32_t mode = PPBitmapFormat::kRGB;
    std::int32_t alpha = PPBitmapFormat::kAlphaNone;
    switch (image.format()) {
        case QImage::Format_RGB32:
            bits = 32;
            alpha = PPBitmapFormat::kAlphaNoneSkipFirst;
            break;
        case QImage::Format_ARGB32:
            bits = 32;
            alpha = PPBitmapFormat::kAlphaFirst;
            break;
        case QImage::Format_ARGB32_Premultiplied:
            bits = 32;
            alpha = PPBitmapFormat::kAlphaPremultipliedFirst;
            break;
        case QImage::Format_RGB888:
            bits = 24;
            break;
        case QImage::Format_Grayscale8:
            bits = 8;
            mode = PPBitmapFormat::kGrey;
            break;
        // Other formats are refused, not converted, so the caller has to convert them first.
        default:
            return false;
    }
    if (image.isNull() || image.bytesPerLine() > std::numeric_limits<std::int32_t>::max())
        return false;
    // This copy shares the pixels with the caller's image and adds a reference, so the address
    // stays valid if the caller drops its own.
    const QImage keep = image;
    // Read only: constBits() does not detach the shared pixels.
    auto* data = const_cast<std::uint8_t*>(keep.constBits());
    if (!setData(data, false, keep.width(), keep.height(), bits, 8,
                 static_cast<std::int32_t>(keep.bytesPerLine()), mode, alpha, 0)) {
        return false;
    }
    // Assigned only after setData() succeeds, since setData() clears held_ for different pixels.
    // The buffer borrows this memory without owning it, so held_ must last as long as the buffer
    // uses it.
    held_ = keep;
    return true;
}

std::uint32_t PPBitmapImage::bitmapInfoForCGImage() const {
    // Float components add 256 to the alpha type: an alpha type of 1 gives 257 with the flag and 1
    // without.
    return static_cast<std::uint32_t>(alphatype_) +
           ((modeflags_ & PPBitmapFormat::kFlagFloatComponents) ? 256u : 0u);
}
