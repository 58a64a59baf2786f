// Writes the fuzzers' seed corpus: small files of every kind each loader reads, made by the
// engine's own writers, the platform layer's encoders and the codec libraries directly.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Image.h"
#include "ImageWriter.h"
#include "Mask.h"
#include "TempFile.h"
#include "TestImages.h"
#include "TestRaw.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes seeds below one root folder, a subfolder per target. Add numbers its files with one
// counter shared by the targets, so a seed's name depends on how many were added before it: the
// first JPEG becomes jpeg/seed-0 and properties/seed-1.
struct Corpus {
    fs::path root;
    int count = 0;

    fs::path Folder(const char* target) const {
        fs::create_directories(root / target);
        return root / target;
    }
    void Add(const char* target, const Bytes& bytes) {
        imagetest::WriteAll((Folder(target) / ("seed-" + std::to_string(count++))).string(), bytes);
    }
    // An image file goes to its reader's corpus and to the properties corpus.
    void AddImage(const char* target, const Bytes& bytes) {
        Add(target, bytes);
        Add("properties", bytes);
    }
};

// These files are named by folder and number, so n starts again at 0 for each folder and
// corpus.count stays as it is.
void EngineSeeds(Corpus& corpus) {
    const std::string bitmaps = corpus.Folder("bitmap").string();
    int64_t n = 0;
    // At 1 bit per pixel these rows end inside a byte: 1, 5 and 13 pixels take 1, 1 and 2 bytes
    // before any padding. Four depths by three widths give images 0 to 11.
    for (int bits : {1, 8, 24, 32}) {
        for (int64_t width : {1, 5, 13}) {
            stitch::CImage image(width, 3, bits);
            {
                // The lock lives in its own block, so it is gone before the image is saved.
                stitch::CImageLock lock(image);
                image.FillBytes(0x5a);
            }
            stitch::SaveTempImage(bitmaps.c_str(), n++, &image);
        }
    }
    const std::string masks = corpus.Folder("mask").string();
    n = 0;
    // 31 and 33 lie on either side of a 32-bit word; 70 needs more than two.
    for (int64_t width : {1, 31, 33, 70}) {
        stitch::CMask mask(width, 4);
        mask.DrawLine(0, 0, width - 1, 3, true);
        // Must follow the drawing and precede the save, as the file holds the bounds too.
        mask.UpdateBounds();
        stitch::SaveTempMask(masks.c_str(), n++, &mask);
    }
    const std::string buffers = corpus.Folder("buffer16").string();
    n = 0;
    const std::vector<uint16_t> samples = {0, 1, 2, 3, 40000, 5, 6, 7, 8, 65535, 10, 11};
    // Each width must divide the 12 samples, or 12 / width would round down and leave some out:
    // these give 1 x 12, 3 x 4 and 4 x 3.
    for (uint64_t width : {1, 3, 4}) {
        stitch::SaveTempBuffer16(buffers.c_str(), n++, samples.data(), width, 12 / width);
    }
}

void ImageSeeds(Corpus& corpus) {
    using namespace imagetest;
    const imageio::RgbImage noisy = MakeNoisy(12, 10, 7);
    corpus.AddImage("jpeg", imageio::EncodeJpeg(noisy, 0.8).bytes);
    corpus.AddImage("jpeg", MakeProgressiveJpeg(MakeSmooth(17, 9)));
    corpus.AddImage("jpeg", MakeGrayJpeg(8, 8, std::vector<uint8_t>(64, 100)));
    corpus.AddImage("jpeg", MakeInvertedCmykJpeg(8, 4, std::vector<uint8_t>(128, 30)));
    corpus.AddImage("jpeg", WithExif(imageio::EncodeJpeg(noisy, 0.5).bytes,
                                     ExifTags{6, "2024:01:02 03:04:05", "", 300}));

    const RgbaPicture opaque = MakeRgbaPicture(9, 7, 3, false);
    const RgbaPicture clear = MakeRgbaPicture(9, 7, 4, true);
    corpus.AddImage("png", imageio::EncodePng(noisy).bytes);
    corpus.AddImage("png", MakePng(opaque, 16, false, false, false));
    corpus.AddImage("png", MakePng(clear, 8, true, true, true));
    corpus.AddImage("png", MakePng(clear, 16, false, true, false));
    corpus.AddImage("png", WithExif(imageio::EncodePng(noisy).bytes, ExifTags{3, "", "", 0}));

    const TiffLayout layouts[] = {
        {},
        {.bits = 16, .alpha = Alpha::kStraight},
        {.bits = 32, .floating = true, .gray = true},
        {.bits = 64, .floating = true, .alpha = Alpha::kPremultiplied},
        {.bits = 32, .floating = true, .separatePlanes = true},
        {.bits = 32, .floating = true, .tiled = true},
        {.separatePlanes = true, .compression = 5},
        {.gray = true, .tiled = true, .compression = 8, .orientation = 6, .resolution = 300},
    };
    for (const TiffLayout& layout : layouts) {
        corpus.AddImage("tiff", MakeTiff(layout.alpha == Alpha::kNone ? opaque : clear, layout));
    }
}

// After the older formats' seeds, so that their names stay as committed.
void NewFormatSeeds(Corpus& corpus) {
    using namespace imagetest;
    // The 18 images before took two numbers each, 0 to 35, so this one starts at seed-36; a seed
    // added further up would shift these names.
    const imageio::RgbImage noisy = MakeNoisy(12, 10, 7);
    corpus.AddImage("jpeg2000", imageio::EncodeJpeg2000(noisy, 1.0).bytes);
    corpus.AddImage("jpeg2000", imageio::EncodeJpeg2000(MakeSmooth(40, 33), 0.6).bytes);
    // The bare codestream, as a .j2k file holds it.
    const Bytes jp2 = imageio::EncodeJpeg2000(MakeSmooth(9, 16), 0.9).bytes;
    // The start marker with the size marker that must follow it. Four bytes are less likely than
    // two to match by chance in the boxes before the codestream.
    const Bytes soc = {0xFF, 0x4F, 0xFF, 0x51};
    const auto at = std::search(jp2.begin(), jp2.end(), soc.begin(), soc.end());
    corpus.AddImage("jpeg2000", Bytes(at, jp2.end()));

    corpus.AddImage("raw", MakeDng(DngLayout{}));
    DngLayout turned;
    turned.width = 24;
    turned.height = 30;
    turned.orientation = 6;
    turned.asShotNeutral = {0.5, 1.0, 0.8};
    corpus.AddImage("raw", MakeDng(turned));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    Corpus corpus{argv[1]};
    // ImageSeeds must run before NewFormatSeeds, since both draw their names from corpus.count.
    EngineSeeds(corpus);
    ImageSeeds(corpus);
    NewFormatSeeds(corpus);
    std::printf("%d seed files in %s\n", corpus.count, argv[1]);
    return 0;
}
