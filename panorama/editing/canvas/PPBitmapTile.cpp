/*
 * Keeps one rectangle of a canvas image as an OpenGL texture and draws it as a quad. create makes
 * the texture name and compiles the quad into a display list, but gives the texture no storage.
 * The first uploadWithCompletedSpan that meets the tile does that, later ones send further rows,
 * and drawWithBounds draws nothing until then. Pixels are read straight from the image's buffer on
 * each upload, so that buffer has to outlive the uploads. An OpenGL error during an upload marks
 * the tile failed for good.
 */
#include "PPBitmapTile.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include "PPPixelBuffer.h"
#include "PVShareGLContext.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
// Texture swizzle is newer than the OpenGL 2.1 functions used here, but it is set through the old
// glTexParameteriv, so the token is all that has to be added.
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

std::unique_ptr<PPBitmapTile> PPBitmapTile::create(QOpenGLFunctions_2_1* gl, std::uint32_t target,
                                                   const PPBitmapFormat::GLFormat& format,
                                                   const PPTileRect& rect, const Source& source) {
    if (gl == nullptr || rect.width <= 0 || rect.height <= 0) return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<PPBitmapTile> tile(new PPBitmapTile);
    tile->rect_ = rect;
    tile->target_ = target;
    tile->format_ = format;
    tile->source_ = source;
    // Kept for the destructor, which may run while another context or none is current.
    tile->context_ = QOpenGLContext::currentContext();
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    if (name == 0) return nullptr;
    tile->tex_ = name;

    gl->glBindTexture(target, name);
    // The default minifying filter of a 2-D texture wants mipmaps. Only level 0 is uploaded, so
    // with that filter the texture would be incomplete and sample as if absent.
    gl->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (format.swapGreyAlpha) {
        // The buffer holds A, L but is read as L, A, so the sampled alpha is the grey value and
        // the sampled red is the alpha. Red, green and blue therefore take alpha, and alpha takes
        // red.
        const GLint swizzle[4] = {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_RED};
        gl->glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    gl->glBindTexture(target, 0);

    // Rectangle textures address texels, 2-D ones the unit square.
    const bool rectangle = target == GL_TEXTURE_RECTANGLE;
    const float right = rectangle ? static_cast<float>(rect.width) : 1.0f;
    const float top = rectangle ? static_cast<float>(rect.height) : 1.0f;
    const auto x0 = static_cast<float>(rect.x);
    const auto y0 = static_cast<float>(rect.y);
    // Added in 64 bits, since x + width may pass the 32-bit limit.
    const auto x1 = static_cast<float>(static_cast<std::int64_t>(rect.x) + rect.width);
    const auto y1 = static_cast<float>(static_cast<std::int64_t>(rect.y) + rect.height);
    tile->lists_ = gl->glGenLists(1);
    // Without a list the tile still uploads, but drawWithBounds has nothing to call.
    if (tile->lists_ != 0) {
        gl->glNewList(tile->lists_, GL_COMPILE);
        // The texture's first row at the tile's top edge: y grows downward on the canvas.
        gl->glBegin(GL_QUADS);
        // A rectangle-texture tile at 256, 512 of 256 by 100 pairs texel 0, 100 with canvas point
        // 256, 612 here. The list binds no texture, so the caller binds the tile's own before
        // calling it.
        gl->glTexCoord2f(0.0f, top);
        gl->glVertex2f(x0, y1);
        gl->glTexCoord2f(right, top);
        gl->glVertex2f(x1, y1);
        gl->glTexCoord2f(right, 0.0f);
        gl->glVertex2f(x1, y0);
        gl->glTexCoord2f(0.0f, 0.0f);
        gl->glVertex2f(x0, y0);
        gl->glEnd();
        gl->glEndList();
    }
    return tile;
}

PPBitmapTile::~PPBitmapTile() {
    // A tile that got no texture name in create ends here and needs no context.
    if (tex_ == 0 && lists_ == 0) return;
    // Never without a context of the tile's share group; once that is gone there is nothing
    // left to delete.
    PVShareGLContext::Current current(context_.data());
    QOpenGLFunctions_2_1* gl = current.functions();
    if (gl == nullptr) return;
    if (tex_ != 0) gl->glDeleteTextures(1, &tex_);
    if (lists_ != 0) gl->glDeleteLists(lists_, 1);
}

// Sends count rows from tile row first. With specify it allocates the texture and fills all of it
// whatever count says, so first has to be 0 then.
void PPBitmapTile::uploadRows(QOpenGLFunctions_2_1* gl, std::int32_t first, std::int32_t count,
                              bool specify) const {
    const auto unpack = PPTileLayout::unpackFor(source_.bytesPerRow, source_.bytesPerPixel);
    // The offset in 64 bits: OpenGL's own skip-rows arithmetic wraps past 2 GB.
    const auto offset = PP_PixelOffset(rect_.x, static_cast<std::int64_t>(rect_.y) + first,
                                       source_.bytesPerPixel, source_.bytesPerRow);
    if (!offset) return;
    const unsigned char* origin = source_.data + *offset;
    // origin already points at the first pixel wanted; a skip left over from another upload would
    // shift the picture. Both paths below set row length and alignment themselves for the same
    // reason.
    gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    if (unpack.exact) {
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, unpack.rowLength);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, unpack.alignment);
        if (specify) {
            gl->glTexImage2D(target_, 0, GL_RGBA, rect_.width, rect_.height, 0, format_.format,
                             format_.type, origin);
        } else {
            gl->glTexSubImage2D(target_, 0, 0, first, rect_.width, count, format_.format,
                                format_.type, origin);
        }
        return;
    }
    // A stride OpenGL cannot walk: one row at a time.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (specify) {
        // A null pointer allocates the storage without filling it; the loop then has to send every
        // row.
        gl->glTexImage2D(target_, 0, GL_RGBA, rect_.width, rect_.height, 0, format_.format,
                         format_.type, nullptr);
        count = rect_.height;
    }
    for (std::int32_t row = 0; row < count; ++row) {
        gl->glTexSubImage2D(target_, 0, 0, first + row, rect_.width, 1, format_.format,
                            format_.type,
                            origin + static_cast<std::int64_t>(row) * source_.bytesPerRow);
    }
}

// A null gl changes nothing and answers true unless the tile has failed. A full tile answers
// before any OpenGL call, so repeated calls cost little.
bool PPBitmapTile::uploadWithCompletedSpan(QOpenGLFunctions_2_1* gl, PP_Span completed) {
    if (failed_ || gl == nullptr) return !failed_;
    if (created_ && uploaded_.start == 0 && uploaded_.length == rect_.height) return true;
    // Moves the span into tile rows. For a tile at y 512, 256 high, completed rows {0, 600} become
    // {-512, 600}, which meets {0, 256} in {0, 88}.
    const PP_Span local = PP_SpanIntersection(PP_Span{completed.start - rect_.y, completed.length},
                                              PP_Span{0, rect_.height});
    if (local.length <= 0) return true;
    const PP_Span fresh = PP_SpanSubtract(uploaded_, local);
    // Clears errors left by earlier calls, so that the check at the end sees this upload's alone.
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glBindTexture(target_, tex_);
    if (!created_) {
        uploadRows(gl, 0, rect_.height, true);
        created_ = true;
    } else if (fresh.length > 0) {
        // Sends from row 0 through the last fresh row, so earlier rows go along again: a fresh
        // span of {88, 112} sends rows 0 to 199.
        uploadRows(gl, 0, fresh.start + fresh.length, false);
    }
    gl->glBindTexture(target_, 0);
    // Replaced, not joined with the old span, so callers should pass spans that grow.
    uploaded_ = local;
    if (gl->glGetError() != GL_NO_ERROR) {
        failed_ = true;
        // Stops drawWithBounds from using a texture whose contents are in doubt.
        created_ = false;
    }
    return !failed_;
}

void PPBitmapTile::drawWithBounds(QOpenGLFunctions_2_1* gl, const QRectF& bounds,
                                  std::uint32_t minFilter, std::uint32_t magFilter) const {
    if (gl == nullptr || tex_ == 0 || !created_ || failed_) return;
    const QRectF mine(rect_.x, rect_.y, rect_.width, rect_.height);
    // Rectangles that merely share an edge do not intersect in QRectF, so a tile just outside is
    // skipped.
    if (!mine.intersects(bounds)) return;
    gl->glBindTexture(target_, tex_);
    // Filters belong to the texture, so they are set with it bound, replacing the ones from create
    // or the last draw.
    gl->glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl->glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    if (lists_ != 0) gl->glCallList(lists_);
    gl->glBindTexture(target_, 0);
}
