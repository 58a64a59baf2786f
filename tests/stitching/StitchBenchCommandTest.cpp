// The main job's command (bench/stitch_bench): every refusal is a message in words and an
// exit code, checked before any stitching; the output's format follows its extension.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs the stitch_bench program through the shell and judges it by its exit code, its combined
// output and the files it leaves. The fixture writes small PNG photos into a temporary folder; the
// tests build argument strings from their paths, hand them to RunBench and check the Outcome. Two
// tests cover runs that must fail, and the last does real runs and reads the first bytes of each
// output.
std::string BenchPath() {
    return STITCH_BENCH_PATH;
}

// The exit code stays -1 when the pipe cannot be opened, which matches no code the tests expect.
struct Outcome {
    int exitCode = -1;
    std::string output;
};

Outcome RunBench(const std::string& dataHome, const std::string& args) {
    // The leading assignment sets XDG_DATA_HOME for this one run. args stays unquoted so that the
    // shell splits it into separate arguments, and 2>&1 puts error messages into the same text.
    const std::string command =
        "XDG_DATA_HOME='" + dataHome + "' '" + BenchPath() + "' " + args + " 2>&1";
    Outcome out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.output.append(buffer, n);
    // pclose waits for the child, so the pipe is read to its end first; a child with much to say
    // would otherwise block on a full pipe.
    const int status = ::pclose(pipe);
    // An end by signal 11 gives 139, as a shell reports it, so a crash cannot pass for one of the
    // expected codes 0, 1 or 2.
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

// A PNG of flat grey, its rows stored without compression (zlib's stored blocks).
void WritePng(const std::string& path, uint32_t width, uint32_t height) {
    auto crc = [](const std::vector<uint8_t>& d, size_t from) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = from; i < d.size(); ++i) {
            c ^= d[i];
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [](std::vector<uint8_t>& d, uint32_t v) {
        // High byte first, as PNG wants it: 200 is written as 00 00 00 C8.
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(file, static_cast<uint32_t>(data.size()));
        // Taken after the length field, because a chunk's checksum covers its type and data but
        // not its length.
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put32(file, crc(file, start));
    };
    std::vector<uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter byte; 0 means the pixel bytes stand unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), width * 3, static_cast<uint8_t>(60 + y % 100));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block has a 16-bit length. A 200 x 150 photo has 150 * 601 = 90150 raw bytes, so it
    // takes two blocks, of 65535 and 24615 bytes.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t len = std::min<size_t>(65535, raw.size() - at);
        // Only the last block carries the final flag.
        z.push_back(at + len == raw.size() ? 1 : 0);
        // The length and its complement go low byte first, unlike the PNG fields around them.
        z.insert(z.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                           static_cast<uint8_t>(~len), static_cast<uint8_t>(~len >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + len));
    }
    // The closing Adler-32 sum runs over the raw rows, not over the block headers. Both halves
    // stay below 65521, so each fits its 16 bits.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

class StitchBenchCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // a and b agree in size and make a valid pair; narrow differs in width alone, and tiny is
        // small both ways.
        WritePng(Photo("a"), 200, 150);
        WritePng(Photo("b"), 200, 150);
        WritePng(Photo("narrow"), 150, 150);
        WritePng(Photo("tiny"), 40, 40);
    }
    std::string Photo(const std::string& name) const { return dir.Path() + "/" + name + ".png"; }
    std::string Out(const std::string& name) const { return dir.Path() + "/" + name; }

    testhost::TempDir dir;
    testhost::TempDir dataHome;
};

TEST_F(StitchBenchCommand, RefusalsAreReasonsInWords) {
    const std::string two = Photo("a") + " " + Photo("b");
    const std::string tooLong = dir.Path() + "/" + std::string(1100, 'p') + ".png";
    // words is only a part of the expected message. In the table, 2 goes with arguments that
    // cannot be used and 1 with photos that do not make a set.
    struct Case {
        std::string args;
        int exitCode;
        std::string words;
    } cases[] = {
        {"--output " + Out("x.bmp") + " " + two, 2, "unknown output format"},
        {"--output " + Out("x") + " " + two, 2, "unknown output format"},
        {"--output " + Out("none/x.jpg") + " " + two, 2, "does not exist"},
        {"--output " + dir.Path() + " " + two, 2, "unknown output format"},
        {"--output " + Out("x.jpg") + " " + tooLong + " " + Photo("a"), 2,
         "longer than the engine takes"},
        {"--generate 1000", 2, "--generate takes 2 to 64"},
        {"--generate 3 --view 100000x100", 2, "--view takes WxH"},
        {"--generate 3x", 2, "--generate takes"},
        {"--generate 64 --view 8192x8192", 2, "more than"},
        {"--style tile --generate 3 --view 200x150 --output " + Out("x.jpg"), 1,
         "a tile grid needs at least 4 photos"},
        {"--style 360 --generate 3 --view 200x150 --output " + Out("x.jpg"), 1,
         "a 360 panorama needs at least 6 photos"},
        {"--output " + Out("x.jpg") + " " + Photo("a") + " " + Photo("narrow"), 1,
         "sizes do not agree: " + Photo("narrow") + " is 150x150, " + Photo("a") + " is 200x150"},
        {"--output " + Out("x.jpg") + " " + Photo("a") + " " + Photo("tiny"), 1,
         "photo " + Photo("tiny") + " is too small"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunBench(dataHome.Path(), c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.args << "\n" << o.output;
        EXPECT_NE(o.output.find(c.words), std::string::npos) << c.args << "\n" << o.output;
        // This phrase would mean the refusal came back from the engine instead of being worded by
        // the command.
        EXPECT_EQ(o.output.find("the engine answered"), std::string::npos) << o.output;
        EXPECT_FALSE(fs::exists(Out("x.jpg")));
    }
}

TEST_F(StitchBenchCommand, TemporaryFolderThatCannotBeMadeIsNamed) {
    // A plain file stands where the data folder should be, so no folder can be made beneath it,
    // whatever rights the user has.
    const std::string notAFolder = Out("file");
    std::ofstream(notAFolder).put('x');
    const Outcome o = RunBench(notAFolder, "--generate 2 --view 200x150 --output " + Out("x.jpg"));
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_NE(
        o.output.find("could not make its temporary folder in " + notAFolder + "/Tarvisso/ZQV_Tmp"),
        std::string::npos)
        << o.output;
}

TEST_F(StitchBenchCommand, OutputFormatFollowsTheExtensionInAnyCase) {
    const std::string args = "--generate 2 --view 240x180 --output ";
    Outcome o = RunBench(dataHome.Path(), args + Out("out.PNG"));
    ASSERT_EQ(o.exitCode, 0) << o.output;
    std::ifstream png(Out("out.PNG"), std::ios::binary);
    std::string head(4, '\0');
    png.read(head.data(), 4);
    EXPECT_EQ(head, "\x89PNG");
    o = RunBench(dataHome.Path(), args + Out("out.Jpeg"));
    ASSERT_EQ(o.exitCode, 0) << o.output;
    std::ifstream jpeg(Out("out.Jpeg"), std::ios::binary);
    jpeg.read(head.data(), 2);
    // Only two bytes were read this time; the rest of head still holds the PNG's.
    EXPECT_EQ(head.substr(0, 2), "\xFF\xD8");
    o = RunBench(dataHome.Path(), args + Out("out.TIF"));
    ASSERT_EQ(o.exitCode, 0) << o.output;
    std::ifstream tiff(Out("out.TIF"), std::ios::binary);
    tiff.read(head.data(), 4);
    // The lengths are given because both signatures contain a zero byte, which would cut a plain
    // literal short. Either byte order is accepted.
    EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4)) << head;
}

}  // namespace
