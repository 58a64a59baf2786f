// Damaged engine files (bitmaps, masks, 16-bit buffers): headers that claim more than the
// file holds, sizes that overflow, empty sides. Each is refused before anything is allocated.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Image.h"
#include "Mask.h"
#include "StitchEngine.h"
#include "TempDir.h"
#include "TempFile.h"

using namespace stitch;

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
void Append(Bytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A case's description as its test name: "zero width, huge height" gives zerowidthhugeheight.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
}

struct BitmapCase {
    const char* what;
    int64_t width;
    int64_t height;
    uint16_t bits;
    uint64_t colorsUsed;
    int64_t paletteEntries;  // written to the file
    int64_t rowBytes;        // bytes of rows written
    int64_t code;
};

void PrintTo(const BitmapCase& c, std::ostream* os) {
    *os << c.what;
}

// A bitmap file as the engine writes it, with the header's fields as given.
Bytes BitmapFile(const BitmapCase& c) {
    DibInfoHeader ih{};
    ih.size = 80;
    ih.width = c.width;
    ih.height = c.height;
    ih.planes = 1;
    ih.bitCount = c.bits;
    ih.colorsUsed = c.colorsUsed;
    DibFileHeader fh{};
    fh.signature = kDibSignature;
    fh.bitsOffset = static_cast<uint64_t>(102 + c.paletteEntries * 4);
    fh.fileSize = fh.bitsOffset + static_cast<uint64_t>(c.rowBytes);
    Bytes out;
    Append(out, fh);
    Append(out, ih);
    out.resize(static_cast<size_t>(fh.fileSize), 0x40);
    return out;
}

class BitmapDamage : public ::testing::TestWithParam<BitmapCase> {
  protected:
    void SetUp() override {
        StitchCallbacks table = host.Table();
        handle = StitchCreate(0, 0, 0, &table);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override { StitchDestroy(handle); }

    testhost::EngineHost host;
    StitchHandle handle = nullptr;
    testhost::TempDir dir;
};

TEST_P(BitmapDamage, LoadAnswers) {
    const BitmapCase& c = GetParam();
    const std::string path = dir.Path() + "/7";
    WriteAll(path, BitmapFile(c));
    CImage image;
    EXPECT_EQ(image.Load(path.c_str()), c.code);
    if (c.code == kImageOk) {
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
    } else {
        EXPECT_TRUE(image.IsEmpty());
    }
}

constexpr int64_t kHuge = int64_t{1} << 40;

INSTANTIATE_TEST_SUITE_P(
    Files, BitmapDamage,
    ::testing::Values(
        BitmapCase{"grey 4x2", 4, 2, 8, 256, 256, 8, kImageOk},
        BitmapCase{"colour 4x2", 4, 2, 24, 0, 0, 24, kImageOk},
        BitmapCase{"one bit 9x3", 9, 3, 1, 2, 2, 12, kImageOk},
        // A zero width left the height unbounded: 2^40 rows to convert from 8 bits.
        BitmapCase{"zero width, huge height", 0, kHuge, 8, 256, 256, 0, kImageBadFormat},
        BitmapCase{"zero width", 0, 5, 24, 0, 0, 0, kImageBadFormat},
        BitmapCase{"zero height", 4, 0, 24, 0, 0, 0, kImageBadFormat},
        BitmapCase{"rows the file cannot hold", 4, kHuge, 24, 0, 0, 12, kImageBadFormat},
        // 2^62 entries of 4 bytes wrapped to an empty palette.
        BitmapCase{"palette count wraps", 4, 2, 24, uint64_t{1} << 62, 0, 24, kImageBadFormat},
        BitmapCase{"palette count wraps, grey", 4, 2, 8, (uint64_t{1} << 62) + 256, 256, 8,
                   kImageBadFormat},
        BitmapCase{"more colours than the depth has", 4, 2, 8, 257, 257, 8, kImageBadFormat},
        BitmapCase{"palette on a colour file", 4, 2, 24, 1, 1, 24, kImageBadFormat}),
    CaseName<BitmapCase>);

struct MaskCase {
    const char* what;
    int64_t head[7];
    int64_t bodyBytes;
    bool ok;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.what;
}

Bytes MaskFile(const MaskCase& c) {
    Bytes out;
    for (int64_t v : c.head) Append(out, v);
    out.resize(out.size() + static_cast<size_t>(c.bodyBytes), 0xff);
    return out;
}

class MaskDamage : public ::testing::TestWithParam<MaskCase> {
  protected:
    testhost::TempDir dir;
};

TEST_P(MaskDamage, LoadAndReadAnswer) {
    const MaskCase& c = GetParam();
    const std::string path = dir.Path() + "/3";
    WriteAll(path, MaskFile(c));
    CMask mask;
    EXPECT_EQ(mask.LoadFile(path.c_str()), c.ok);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CMask streamed;
    EXPECT_EQ(streamed.Read(f), c.ok);
    std::fclose(f);
    if (c.ok) {
        EXPECT_EQ(mask.Width(), c.head[0]);
        EXPECT_EQ(mask.Bounds().right, c.head[5]);
        EXPECT_TRUE(mask.GetBit(c.head[1] - 1, c.head[0] - 1));
    } else {
        EXPECT_EQ(mask.Bits(), nullptr);
        EXPECT_EQ(mask.Width(), 0);
        EXPECT_EQ(streamed.Bits(), nullptr);
    }
}

constexpr int64_t kMax32 = INT32_MAX;

INSTANTIATE_TEST_SUITE_P(
    Files, MaskDamage,
    ::testing::Values(
        MaskCase{"33x2", {33, 2, 8, 0, 0, 32, 1}, 16, true},
        MaskCase{"empty bounds", {33, 2, 8, 33, 2, 0, 0}, 16, true},
        // A 56-byte file used to ask for the whole claimed body up front.
        MaskCase{"huge claim", {kMax32, kMax32, CMask::StrideFor(kMax32), 0, 0, 0, 0}, 0, false},
        MaskCase{"more rows than the file", {33, 1000000, 8, 0, 0, 0, 0}, 16, false},
        MaskCase{"stride rounding overflows", {INT64_MAX - 7, 1, 0, 0, 0, 0, 0}, 16, false},
        MaskCase{"wider than 32 bits",
                 {kMax32 + 1, 1, CMask::StrideFor(kMax32 + 1), 0, 0, 0, 0},
                 0,
                 false},
        MaskCase{"stride of another width", {33, 2, 4, 0, 0, 0, 0}, 16, false},
        MaskCase{"zero width", {0, 2, 0, 0, 0, 0, 0}, 16, false},
        MaskCase{"negative height", {33, -2, 8, 0, 0, 0, 0}, 16, false},
        MaskCase{"bounds past the width", {33, 2, 8, 0, 0, 34, 1}, 16, false},
        MaskCase{"negative bounds", {33, 2, 8, -1, 0, 3, 1}, 16, false},
        MaskCase{"bounds past the height", {33, 2, 8, 0, 0, 3, INT64_MAX}, 16, false},
        MaskCase{"short body", {33, 2, 8, 0, 0, 0, 0}, 15, false}),
    CaseName<MaskCase>);

TEST(MaskDamageStream, PipeIsRefused) {
    std::FILE* pipe = ::popen("true", "r");
    ASSERT_NE(pipe, nullptr);
    CMask mask;
    EXPECT_FALSE(mask.Read(pipe));
    ::pclose(pipe);
}

TEST(Buffer16Damage, EmptySidesAndShortFilesAreRefused) {
    testhost::TempDir dir;
    struct Case {
        const char* what;
        uint64_t width, height;
        size_t sampleBytes;
        bool ok;
    } cases[] = {
        {"3x2", 3, 2, 12, true},
        {"zero width skipped the size check", 0, uint64_t{1} << 40, 0, false},
        {"zero height", 3, 0, 0, false},
        {"huge height", 3, uint64_t{1} << 62, 12, false},
        {"huge width", uint64_t{1} << 63, 1, 12, false},
        {"short", 3, 2, 11, false},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        Append(bytes, c.width);
        Append(bytes, c.height);
        bytes.resize(bytes.size() + c.sampleBytes, 0x11);
        WriteAll(dir.Path() + "/4", bytes);
        uint16_t* samples = nullptr;
        uint64_t w = 99, h = 99;
        EXPECT_EQ(LoadTempBuffer16(dir.Path().c_str(), 4, &samples, &w, &h), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(w, c.width) << c.what;
            EXPECT_EQ(h, c.height) << c.what;
            EXPECT_EQ(samples[5], 0x1111) << c.what;
        } else {
            EXPECT_EQ(samples, nullptr) << c.what;
        }
        delete[] samples;
    }
}

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Reproducers the fuzzers found in the loaders before they checked their headers.
TEST(EngineFileReproducers, AreRefused) {
    testhost::EngineHost host;
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(0, 0, 0, &table);
    ASSERT_NE(handle, nullptr);
    testhost::TempDir dir;
    const std::string folder = dir.Path();
    enum class Loader { kBitmap, kMask, kBuffer16 };
    struct Case {
        const char* what;
        Loader loader;
        const char* hex;
    } cases[] = {
        {"one-bit bitmap whose palette count times 4 overflowed", Loader::kBitmap,
         "424d7a00000000000000000000006e0000000000000050000000000000000100000000000000"
         "0300000000000000010001000000000000000000000000000c0000000c000000000000000000"
         "00000000000000000000000000000000002e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e"
         "2e2e2e2e2e2e2e2e2e0000000000000000000000000000000000000000000000000000000000"
         "000000000002000000000000000000424d9604000000000000000000000000dfffff005a5a5a"
         "5a5a5a5a0000000000000000660400000000000050000000000000000d000000000000000300"
         "00000000000001005a5a5a08000000000000005a000000000000300000000000000000000000"
         "0000000000005a0000"},
        {"mask whose bounds lie far outside it", Loader::kMask,
         "0100000000000000040000000000000004000000000000000000000000000000000000000000"
         "0000000000000000009200020000000000000001000000010000000100000000000000"},
        {"16-bit buffer of height 0, which skipped the size check", Loader::kBuffer16,
         "030028000000000000000000000000000000010002000300409c0500060007000800ffff0a00"
         "0b00"},
    };
    for (const Case& c : cases) {
        WriteAll(folder + "/1", FromHex(c.hex));
        bool loaded = true;
        if (c.loader == Loader::kBitmap) {
            CImage image;
            loaded = LoadTempImage(folder.c_str(), 1, &image);
        } else if (c.loader == Loader::kMask) {
            CMask mask;
            loaded = LoadTempMask(folder.c_str(), 1, &mask);
        } else {
            uint16_t* samples = nullptr;
            uint64_t w = 0, h = 0;
            loaded = LoadTempBuffer16(folder.c_str(), 1, &samples, &w, &h);
            delete[] samples;
        }
        EXPECT_FALSE(loaded) << c.what;
    }
    StitchDestroy(handle);
}

}  // namespace
