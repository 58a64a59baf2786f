// One texture of a tiled canvas image: its rectangle of the image's buffer, the rows already
// uploaded and the display list of its quad. Made, uploaded and drawn with the canvas's context
// current; deleted with a context of the share group current (PVShareGLContext::Current).
#pragma once

#include <QPointer>
#include <QRectF>
#include <cstdint>
#include <memory>

#include "PPBitmapFormat.h"
#include "PPGeometry.h"
#include "PPTileLayout.h"

class QOpenGLContext;
class QOpenGLFunctions_2_1;

class PPBitmapTile {
  public:
    // Where the tile reads its pixels: the image's buffer, not a copy.
    struct Source {
        const unsigned char* data = nullptr;
        std::int32_t bytesPerRow = 0;
        std::int32_t bytesPerPixel = 0;
    };

    // A tile with a texture name and its display list; null when OpenGL gives no name (the
    // OpenGL error is then left for the caller's check).
    static std::unique_ptr<PPBitmapTile> create(QOpenGLFunctions_2_1* gl, std::uint32_t target,
                                                const PPBitmapFormat::GLFormat& format,
                                                const PPTileRect& rect, const Source& source);
    ~PPBitmapTile();
    PPBitmapTile(const PPBitmapTile&) = delete;
    PPBitmapTile& operator=(const PPBitmapTile&) = delete;

    // Uploads what `completed` (image rows) adds for this tile: the whole texture the first
    // time, then only new rows. False when OpenGL reported an error: the tile is then failed.
    bool uploadWithCompletedSpan(QOpenGLFunctions_2_1* gl, PP_Span completed);

    // Draws the tile when it was created and meets `bounds` (stored pixel coordinates).
    void drawWithBounds(QOpenGLFunctions_2_1* gl, const QRectF& bounds, std::uint32_t minFilter,
                        std::uint32_t magFilter) const;

    const PPTileRect& rect() const { return rect_; }
    std::uint32_t texture() const { return tex_; }
    bool created() const { return created_; }
    bool failed() const { return failed_; }
    PP_Span uploaded() const { return uploaded_; }

  private:
    PPBitmapTile() = default;
    void uploadRows(QOpenGLFunctions_2_1* gl, std::int32_t first, std::int32_t count,
                    bool specify) const;

    PPTileRect rect_;
    std::uint32_t target_ = 0;
    PPBitmapFormat::GLFormat format_;
    Source source_;
    std::uint32_t tex_ = 0;
    std::uint32_t lists_ = 0;
    bool created_ = false;
    bool failed_ = false;
    PP_Span uploaded_{0, 0};
    // The context the tile was made in; its share group deletes the texture.
    QPointer<QOpenGLContext> context_;
};
