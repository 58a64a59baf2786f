/*
 * Makes test pictures in memory and encodes them with libtiff, libpng and libjpeg, called
 * directly. The picture makers depend on nothing but their arguments, so a test can rebuild the
 * same picture to compare against. The encoders lay the samples out as packed rows, hand them to
 * the library and return the finished file as bytes; TIFF goes through a temporary file, PNG and
 * JPEG stay in memory. EXIF tags are added afterwards, to bytes already encoded. Linking this code
 * in also mutes the exiv2 log for the whole test program.
 */
#include "TestImages.h"

#include <gtest/gtest.h>
#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "TempDir.h"

namespace imagetest {

using imageio::MakeRgbImage;
using imageio::RgbImage;

RgbImage MakeNoisy(int64_t width, int64_t height, uint32_t seed) {
    RgbImage image = MakeRgbImage(width, height);
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // platform. One draw is used for each byte.
    std::mt19937 rng(seed);
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(rng() & 0xFF);
    return image;
}

RgbImage MakeSmooth(int64_t width, int64_t height) {
    RgbImage image = MakeRgbImage(width, height);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            // The products are formed before dividing, in 64-bit integers, so each gradient rises
            // or falls in small steps. At 320 x 240 red runs from 40 to 199, green from 200 down
            // to 51 and blue from 90 to 149, none of which can wrap in 8 bits.
            p[0] = static_cast<uint8_t>(40 + 160 * x / width);
            p[1] = static_cast<uint8_t>(200 - 150 * y / height);
            p[2] = static_cast<uint8_t>(90 + 60 * (x + y) / (width + height));
        }
    }
    return image;
}

RgbImage MakeQuadrants(int64_t width, int64_t height, Rgb tl, Rgb tr, Rgb bl, Rgb br) {
    RgbImage image = MakeRgbImage(width, height);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            // With an odd size the middle column and row go to the right and bottom: a width of 5
            // gives columns 0 and 1 to the left and 2 to 4 to the right.
            const bool right = x >= width / 2;
            const Rgb c = y < height / 2 ? (right ? tr : tl) : (right ? br : bl);
            uint8_t* p = image.At(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return image;
}

int MaxDifference(const RgbImage& a, const RgbImage& b) {
    // 256 is more than two 8-bit values can differ by, so pictures of different sizes fail any
    // tolerance up to 255.
    if (a.width != b.width || a.height != b.height) return 256;
    int worst = 0;
    for (int64_t y = 0; y < a.height; ++y) {
        // Rows are reached through Row and only width * 3 bytes of each are compared, so the two
        // pictures may have different strides.
        for (int64_t i = 0; i < a.width * 3; ++i) {
            worst = std::max(worst, std::abs(a.Row(y)[i] - b.Row(y)[i]));
        }
    }
    return worst;
}

RgbaPicture MakeRgbaPicture(int64_t width, int64_t height, uint32_t seed, bool withAlpha) {
    RgbaPicture picture{width, height,
                        std::vector<uint8_t>(static_cast<size_t>(width * height * 4))};
    std::mt19937 rng(seed);
    // A random number is drawn only where one is stored. With one seed, pictures with and without
    // alpha therefore share the colours of pixels 0 to 2, but differ from pixel 3 on, because
    // pixel 2 is the first to draw its alpha.
    for (size_t i = 0; i < picture.rgba.size(); ++i) {
        const bool alpha = i % 4 == 3;
        // Alpha runs through fully transparent, fully opaque and everything between.
        picture.rgba[i] = static_cast<uint8_t>(!alpha             ? rng() & 0xFF
                                               : !withAlpha       ? 255
                                               : (i / 4) % 5 == 0 ? 0
                                               : (i / 4) % 5 == 1 ? 255
                                                                  : rng() & 0xFF);
    }
    return picture;
}

namespace {

// One 8-bit reference value as a sample of the layout, stored in the machine's byte order.
void PutSample(uint8_t* out, uint8_t value, const TiffLayout& layout) {
    // Floating samples map 0..255 to 0.0..1.0. Floating goes with 32 or 64 bits and integers with
    // 8 or 16: for these pairs the bytes written match the bits / 8 spacing that MakeTiff uses.
    // The copies go through memcpy because out need not be aligned for the wider types.
    if (layout.floating && layout.bits == 64) {
        const double d = value / 255.0;
        std::memcpy(out, &d, sizeof d);
    } else if (layout.floating) {
        const float f = static_cast<float>(value / 255.0);
        std::memcpy(out, &f, sizeof f);
    } else if (layout.bits == 16) {
        // Multiplying by 257 repeats the byte, so the full range is kept: 255 becomes 65535 and
        // 0x80 becomes 0x8080.
        const uint16_t s = static_cast<uint16_t>(value * 257);
        std::memcpy(out, &s, sizeof s);
    } else {
        *out = value;
    }
}

uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
    return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

}  // namespace

// Sets all the tags first, since libtiff derives its strip and tile sizes from them, then builds
// the samples in one buffer and writes that plane by plane. Throws when the file cannot be created
// or a write fails.
std::vector<uint8_t> MakeTiff(const RgbaPicture& picture, const TiffLayout& layout) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/picture.tif";
    // Mode "w" creates the file in the machine's own byte order, the one PutSample stores samples
    // in.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot write a TIFF");
    const int colours = layout.gray ? 1 : 3;
    const int samples = colours + (layout.alpha != Alpha::kNone ? 1 : 0);
    const auto width = static_cast<uint32_t>(picture.width);
    const auto height = static_cast<uint32_t>(picture.height);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 layout.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 layout.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    // The extra sample must be declared for readers to know it is alpha, and its type has to agree
    // with the samples: associated alpha goes with the colours multiplied further down,
    // unassociated with the untouched ones.
    if (layout.alpha != Alpha::kNone) {
        const uint16_t type =
            layout.alpha == Alpha::kStraight ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    // The tag only labels the file. Pixels are written in the order they have in picture, so a
    // caller who wants an upright result passes the picture already turned.
    if (layout.orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.resolution > 0.0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(layout.resolution));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(layout.resolution));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, layout.resolutionUnit);
    }
    // TIFF requires tile sides to be multiples of 16, so this is the smallest allowed and even
    // small pictures need several tiles.
    const uint32_t tileSide = 16;
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    } else {
        // Few rows per strip make small pictures span several strips: 12 rows are stored as 5, 5
        // and 2.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
    }

    // The whole picture as planes of packed rows, then cut into strips or tiles.
    const int planes = layout.separatePlanes ? samples : 1;
    // For 16-bit RGBA, 10 pixels wide, interleaved samples give one plane with 8 bytes a pixel and
    // 80 a row; separate planes give four with 2 bytes a pixel and 20 a row. The total is the
    // same.
    const size_t sampleBytes = static_cast<size_t>(layout.bits / 8);
    const size_t pixelBytes = sampleBytes * (layout.separatePlanes ? 1 : samples);
    const size_t rowBytes = pixelBytes * width;
    std::vector<uint8_t> data(rowBytes * height * planes);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // A copy, so that premultiplying leaves the reference picture alone. Alpha itself
            // stays unmultiplied in the last place.
            uint8_t values[4] = {p[0], p[1], p[2], p[3]};
            if (layout.alpha == Alpha::kPremultiplied) {
                for (int c = 0; c < 3; ++c) values[c] = Premultiply(values[c], p[3]);
            }
            for (int s = 0; s < samples; ++s) {
                // The sample after the colours is alpha. In a grey layout that is sample 1, which
                // must come from values[3] and not from green.
                const uint8_t v = s < colours ? values[s] : values[3];
                const size_t plane = layout.separatePlanes ? s : 0;
                const size_t within = layout.separatePlanes ? 0 : s;
                PutSample(data.data() + plane * rowBytes * height + y * rowBytes + x * pixelBytes +
                              within * sampleBytes,
                          v, layout);
            }
        }
    }
    // Once a write fails, the short-circuit in each later write skips it. The error is thrown only
    // after TIFFClose, so the file is closed on that path too.
    bool ok = true;
    for (int plane = 0; plane < planes && ok; ++plane) {
        const uint8_t* base = data.data() + plane * rowBytes * height;
        if (layout.tiled) {
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
            for (uint32_t ty = 0; ty < height; ty += tileSide) {
                for (uint32_t tx = 0; tx < width; tx += tileSide) {
                    // The buffer is reused, so it is cleared first; otherwise tiles at the right
                    // and bottom edges would carry pixels of the tile before as padding.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < tileSide && ty + r < height; ++r) {
                        // Only pixels inside the picture are copied, while rows within the tile
                        // keep the full tile spacing. At width 20 the second tile takes 4 pixels
                        // of each row and leaves 12 at zero.
                        const size_t used = pixelBytes * std::min(tileSide, width - tx);
                        std::memcpy(tile.data() + r * tileSide * pixelBytes,
                                    base + (ty + r) * rowBytes + tx * pixelBytes, used);
                    }
                    ok = ok && TIFFWriteTile(tiff, tile.data(), tx, ty, 0,
                                             static_cast<uint16_t>(plane)) > 0;
                }
            }
        } else {
            for (uint32_t y = 0; y < height; ++y) {
                ok = ok && TIFFWriteScanline(tiff, const_cast<uint8_t*>(base + y * rowBytes), y,
                                             static_cast<uint16_t>(plane)) == 1;
            }
        }
    }
    // Closing flushes the data and writes the directory, so it has to come before the file is read
    // back.
    TIFFClose(tiff);
    if (!ok) throw std::runtime_error("cannot write the TIFF pixels");
    return ReadAll(path);
}

namespace {

// libpng hands over the file in many pieces, in order; each is added to the vector that
// png_set_write_fn registered.
void AppendToVector(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Needed although there is nothing to flush: given a null function, libpng uses its own flush,
// which takes the registered pointer for a FILE.
void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> MakePng(const RgbaPicture& picture, int bits, bool gray, bool alpha,
                             bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write a PNG");
    }
    const int channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
    const int type = gray ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                          : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    const size_t sampleBytes = bits / 8;
    const size_t rowBytes = picture.width * channels * sampleBytes;
    std::vector<uint8_t> data(rowBytes * picture.height);
    for (int64_t i = 0; i < picture.width * picture.height; ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        // Channels are taken from the front of this array, so in grey with alpha the second place
        // must hold alpha. Grey uses red, and without alpha the fourth value is never reached.
        const uint8_t values[4] = {p[0], gray ? p[3] : p[1], p[2], p[3]};
        for (int c = 0; c < channels; ++c) {
            uint8_t* o = &data[(i * channels + c) * sampleBytes];
            if (bits == 16) {  // big-endian samples
                // Both bytes hold the same value, which scales 8 bits to 16 exactly as PutSample
                // does.
                o[0] = values[c];
                o[1] = values[c];
            } else {
                *o = values[c];
            }
        }
    }
    // Adam7 goes over the picture in seven passes, so libpng is given pointers to all rows at
    // once. They point into data, which must not be resized after this.
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int64_t y = 0; y < picture.height; ++y) rows[y] = data.data() + y * rowBytes;
    png_set_write_fn(png, &out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), bits, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Expects packed rows of width * components bytes without padding. The number of components alone
// chooses the colour space: 4 is CMYK, 1 is grey and anything else RGB.
std::vector<uint8_t> CompressJpeg(int64_t width, int64_t height, int components,
                                  const uint8_t* samples, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager is set before the compressor is created, because creating it can already
    // report an error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow one, which the caller must
    // release with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 4 ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; quality and
    // progression change the defaults, so they come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress. Destroying the
    // compressor does not release the buffer, so it can still be copied here.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

std::vector<uint8_t> MakeProgressiveJpeg(const RgbImage& image) {
    return CompressJpeg(image.width, image.height, 3, image.pixels.data(), true);
}

std::vector<uint8_t> MakeGrayJpeg(int64_t width, int64_t height, const std::vector<uint8_t>& gray) {
    return CompressJpeg(width, height, 1, gray.data(), false);
}

std::vector<uint8_t> MakeInvertedCmykJpeg(int64_t width, int64_t height,
                                          const std::vector<uint8_t>& cmyk) {
    std::vector<uint8_t> inverted(cmyk.size());
    // No ink, 0, is stored as 255. For CMYK input libjpeg writes the Adobe marker by itself.
    for (size_t i = 0; i < cmyk.size(); ++i) inverted[i] = static_cast<uint8_t>(255 - cmyk[i]);
    return CompressJpeg(width, height, 4, inverted.data(), false);
}

std::vector<uint8_t> WithExif(const std::vector<uint8_t>& file, const ExifTags& tags) {
    auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    image->readMetadata();
    // Starts empty and replaces the file's EXIF data as a whole, so tags the file had before and
    // that are not given here are gone.
    Exiv2::ExifData exif;
    // The type of the assigned value becomes the type of the tag, and EXIF defines the orientation
    // as a 16-bit short.
    if (tags.orientation) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(tags.orientation);
    if (!tags.digitized.empty()) exif["Exif.Photo.DateTimeDigitized"] = tags.digitized;
    if (!tags.original.empty()) exif["Exif.Photo.DateTimeOriginal"] = tags.original;
    if (tags.resolution) {
        exif["Exif.Image.XResolution"] = Exiv2::Rational(tags.resolution, 1);
        exif["Exif.Image.YResolution"] = Exiv2::Rational(tags.resolution, 1);
        // 2 means inches, so tags.resolution is in dots per inch.
        exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
    }
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Reading starts at the current position, so it is moved back to the start to get the whole
    // rewritten file.
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
}

// A path that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file that already exists.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace imagetest

namespace {

// Damaged EXIF blocks make exiv2 log to stderr; the tests make many on purpose.
class QuietExiv2 : public ::testing::Environment {
  public:
    void SetUp() override { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
};

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it; the pointer exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kQuietExiv2 =
    ::testing::AddGlobalTestEnvironment(new QuietExiv2);

}  // namespace
