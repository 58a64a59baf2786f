// Files whose headers claim far more than they hold: each reader refuses them from the
// header and the file's length, before sizing any buffer from the declared pixels. The hex
// files are reproducers the fuzzers found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

void ExpectRefused(const Bytes& file, ImageErrorCode code, const std::string& words) {
    const ReadResult result = ReadImageFromMemory(file);
    EXPECT_EQ(result.error.code, code) << result.error.message;
    EXPECT_NE(result.error.message.find(words), std::string::npos) << result.error.message;
    EXPECT_TRUE(result.image.pixels.empty());
}

// A classic little-endian TIFF: one IFD of SHORT or LONG values, then the strip's bytes.
struct TiffTag {
    uint16_t tag;
    uint32_t value;
    bool isLong = false;
};

Bytes BuildTiff(std::vector<TiffTag> tags, const Bytes& strip, uint32_t stripBytesClaimed) {
    const uint32_t ifdAt = 8;
    const uint32_t count = static_cast<uint32_t>(tags.size()) + 2;
    const uint32_t dataAt = ifdAt + 2 + count * 12 + 4;
    tags.push_back({273, dataAt, true});             // strip offsets
    tags.push_back({279, stripBytesClaimed, true});  // strip byte counts
    std::sort(tags.begin(), tags.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
    Bytes out = {'I', 'I', 42, 0, ifdAt, 0, 0, 0};
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    put16(count);
    for (const TiffTag& t : tags) {
        put16(t.tag);
        put16(t.isLong ? 4 : 3);
        put32(1);
        put32(t.value);
    }
    put32(0);
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// width x height RGB (or `samples` float samples) in one strip.
Bytes Tiff(uint32_t width, uint32_t height, uint16_t samples, bool floating, const Bytes& strip,
           uint32_t claimed, uint16_t compression = 1) {
    return BuildTiff({{256, width, true},
                      {257, height, true},
                      {258, floating ? 32u : 8u},
                      {259, compression},
                      {262, 2},  // RGB
                      {277, samples},
                      {278, height, true},
                      {339, floating ? 3u : 1u}},
                     strip, claimed);
}

TEST(ReaderLimits, TiffBuilderMakesReadableFiles) {
    const Bytes strip(2 * 2 * 3, 200);
    const ReadResult r = ReadImageFromMemory(Tiff(2, 2, 3, false, strip, 12));
    ASSERT_TRUE(r.Ok()) << r.error.message;
    EXPECT_EQ(r.image.At(1, 1)[2], 200);
    const Bytes floats(2 * 2 * 4 * 4, 0);
    EXPECT_TRUE(ReadImageFromMemory(Tiff(2, 2, 4, true, floats, 64)).Ok());
}

TEST(ReaderLimits, TiffPixelsTheStripsCannotHold) {
    // 5000 x 5000 declared, 300 bytes stored: a 100 MB raster (or 300 MB of float samples)
    // was sized from the header. Deflate cannot inflate 300 bytes that far.
    for (bool floating : {false, true}) {
        for (uint16_t compression : {8, 7}) {  // deflate, JPEG
            ExpectRefused(Tiff(5000, 5000, 3, floating, Bytes(300, 1), 300, compression),
                          ImageErrorCode::kDamaged, "too short");
        }
        // Uncompressed, libtiff splits the strip into rows, which lie beyond the file's end.
        ExpectRefused(Tiff(5000, 5000, 3, floating, Bytes(300, 1), 300), ImageErrorCode::kDamaged,
                      "beyond the end");
    }
}

TEST(ReaderLimits, TiffFloatSamplesPerPixelAreBounded) {
    ExpectRefused(Tiff(2, 2, 9, true, Bytes(2 * 2 * 9 * 4, 0), 144), ImageErrorCode::kUnsupported,
                  "floating-point");
    // Found by the fuzzer: 9 x 4103 pixels of 16385 float samples each (2.4 GB) in 406 bytes.
    ExpectRefused(
        FromHex("49492a0004010000d5d4d43e8483033f000000009493133ffaf9793f9695153fe1e0603fbbbaba3e"
                "f9f8783fdbda5a3f8180003c8281013f8b8a8a3ec3c2c23e9998183fe1e0e03c8584043eb1b0303f"
                "bdbcbc3efffefe3ee1e0e03d000000009190903da6a5253fc8c7473fafae2e3f818080ffefd1d050"
                "3ef3f2723f9190103eadac2c3fcbca4a3fe5e4643fa9a8a83dd1403ed1d0503ef3f2723f9190103e"
                "adac2c3fcbca4a3fe5e4643fa9a8a83dd1d0d03ea1a0203f8584043ebdbc3c3fb1b0303de1e0e03e"
                "8988883efcfb7b3ff1f0f03eb3b2323faead2d3f8180803b143c81950080943fb1b0b03d8887073f"
                "acab2b3fb9b8b83ed9d8d83d8180003d9998183f0b00000103000100000009000000010103000100"
                "00000710000002010300010000002000000003010300010000000100000006010300010000000100"
                "000011010400020000008e0100001501030001000000014000001601030001000000050000001701"
                "030002000000b40048001c0103000100000001000000530103000100000003000000000000000800"
                "0000bc000000"),
        ImageErrorCode::kUnsupported, "floating-point");
}

// A baseline JPEG whose frame header is changed to the given size.
Bytes JpegClaiming(uint16_t width, uint16_t height) {
    Bytes file = EncodeJpeg(imagetest::MakeNoisy(16, 16, 5), 0.9).bytes;
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            return file;
        }
    }
    ADD_FAILURE() << "no frame header";
    return file;
}

TEST(ReaderLimits, JpegPixelsTheFileCannotHold) {
    // 400 million pixels declared in under a kilobyte: 1.2 GB were allocated and cleared.
    ExpectRefused(JpegClaiming(20000, 20000), ImageErrorCode::kDamaged, "too short");
    // The header alone is still read for the properties.
    const PropertiesResult p = ReadImagePropertiesFromMemory(JpegClaiming(20000, 20000));
    ASSERT_TRUE(p.Ok()) << p.error.message;
    EXPECT_EQ(p.properties.pixelWidth, 20000);
}

TEST(ReaderLimits, HighlyCompressedPicturesStillRead) {
    // A flat picture is the best case of each codec; it stays well inside the bounds.
    const RgbImage flat = imagetest::MakeQuadrants(1500, 1200, {90, 90, 90}, {90, 90, 90},
                                                   {90, 90, 90}, {90, 90, 90});
    for (const Bytes& file : {EncodeJpeg(flat, 0.3).bytes, EncodePng(flat).bytes}) {
        const ReadResult r = ReadImageFromMemory(file);
        ASSERT_TRUE(r.Ok()) << r.error.message;
        EXPECT_EQ(r.image.width, 1500);
        EXPECT_NEAR(r.image.At(700, 600)[1], 90, 2);
    }
    imagetest::TiffLayout deflate;
    deflate.compression = 8;
    const imagetest::RgbaPicture picture = imagetest::MakeRgbaPicture(300, 200, 1, false);
    imagetest::RgbaPicture flatPicture = picture;
    std::fill(flatPicture.rgba.begin(), flatPicture.rgba.end(), 77);
    for (uint16_t compression : {8, 7}) {  // deflate, JPEG (in tiles: whole blocks)
        deflate.compression = compression;
        deflate.tiled = compression == 7;
        const ReadResult t = ReadImageFromMemory(imagetest::MakeTiff(flatPicture, deflate));
        ASSERT_TRUE(t.Ok()) << t.error.message;
        EXPECT_NEAR(t.image.At(299, 199)[0], 77, 2);
    }
}

uint32_t Crc(const uint8_t* data, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

TEST(ReaderLimits, PngPixelsTheFileCannotHold) {
    Bytes file = EncodePng(imagetest::MakeNoisy(4, 4, 2)).bytes;
    // IHDR's data starts at 16: width, height; its CRC covers type and data.
    const uint32_t side = 10000;
    for (int at : {16, 20}) {
        for (int b = 0; b < 4; ++b) file[at + b] = static_cast<uint8_t>(side >> (24 - 8 * b));
    }
    const uint32_t crc = Crc(file.data() + 12, 17);
    for (int b = 0; b < 4; ++b) file[29 + b] = static_cast<uint8_t>(crc >> (24 - 8 * b));
    ExpectRefused(file, ImageErrorCode::kDamaged, "too short");
    EXPECT_TRUE(ReadImagePropertiesFromMemory(file).Ok());
}

TEST(ReaderLimits, PngChunkLongerThanTheFile) {
    // Found by the fuzzer: a zTXt chunk claiming 134 MB, which libpng allocated up front.
    ExpectRefused(
        FromHex("89504e470d0a1a0a0000000d494844520000000c0000000a08020000000f4e28ad0800004e7a5458"
                "745261772070726f66696c6520747970652065786966000078dae34aadc84ce352000363232e1353"
                "730000000c0000000a08020000000f4e28ad0000004e7a5458745261772070726f66696c65207479"
                "70652065786966000078dae34aadc84ce352000363232e1353730b334b334d4d032bb134b1344a04"
                "322c0c20c010888c80a431840d06c60b334b334d4d032bb134b1344a04322c0c20c010888c80a431"
                "840d06c60628800b008a900f8e0c74e6e5000000508489504e470d0a1a0a0000000d4900000d4948"
                "440d"),
        ImageErrorCode::kDamaged, "past the end");
}

}  // namespace
