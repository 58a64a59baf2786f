// A photo as an image for the OpenGL canvas: its stored pixels in one PPBitmapImage inside a
// PPMultiImage, with the photo's EXIF orientation given to the bitmap image so that the
// canvas turns it when drawing. Lives above the canvas, which itself builds on the photo
// source's library.
#pragma once

#include <cstdint>
#include <memory>

#include "APPhotoSource.h"
#include "ImageReader.h"
#include "PPMultiImage.h"

// The bitmap image's type word for a photo of these properties: RGB with premultiplied
// alpha first (0x2102) when it has alpha, grey (0x100) for a grey photo, RGB without alpha
// (0x2106) for any other, CMYK and Lab included, whose pixels the reader turns into RGB.
std::uint32_t canvasImageType(const imageio::ImageProperties& properties);

// The canvas image of a source made with initWithPhoto. Null when the photo cannot be read
// (missing, damaged, more pixels than the reader allows, no pixels at all) or its pixels
// cannot be turned into the chosen type, never an empty or black stand-in. `maxPixels`
// lowers the reader's limit (tests).
std::shared_ptr<PPMultiImage> openAsMultiImage(APPhotoSource& source,
                                               std::int64_t maxPixels = imageio::kMaxPixels);
