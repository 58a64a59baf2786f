// A minimal DNG written byte by byte, as a camera lays one out: a small RGB preview (or a JPEG
// one) in the first directory and the Bayer raw (RGGB, 12 bits in 16-bit samples) in a
// sub-directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

struct DngLayout {
    uint32_t width = 64;
    uint32_t height = 48;
    uint16_t red = 737, green = 737, blue = 737;  // 12-bit sensor values by site
    std::vector<double> asShotNeutral = {1.0, 1.0, 1.0};
    int orientation = 1;
    uint64_t storedPixels = UINT64_MAX;  // fewer: the file ends early
    bool dng = true;                     // false: no DNG tags
    std::string dateTime;                // the first directory's DateTime, when given
    // The first directory's preview: RGB of grey 90, of previewWidth x previewHeight (8 x 6
    // when 0; LibRaw takes none below 65 pixels for a preview), or this JPEG file of that size
    // stored whole, as cameras store a large one.
    uint32_t previewWidth = 0, previewHeight = 0;
    std::vector<uint8_t> previewJpeg;
};

std::vector<uint8_t> MakeDng(const DngLayout& layout);

}  // namespace imagetest
