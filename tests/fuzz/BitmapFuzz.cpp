// The engine's bitmap file loader (temporary images).
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Image.h"
#include "TempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::Input(data, size);
    stitch::CImage image;
    if (stitch::LoadTempImage(file.Folder(), file.Number(), &image)) {
        // Touch every row the header claims.
        stitch::CImageLock lock(image);
        if (lock.Ok()) {
            // Bits are rounded up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2, so
            // bytes 0 and 1 are read.
            const int64_t rowBytes = (image.Header()->bitCount * image.Header()->width + 7) / 8;
            // Volatile, so that the reads of each row's first and last byte are not optimised
            // away.
            volatile uint8_t sum = 0;
            for (int64_t y = 0; y < image.Header()->height; ++y) {
                sum = static_cast<uint8_t>(sum + image.Row(y)[0] + image.Row(y)[rowBytes - 1]);
            }
        }
    }
    return 0;
}
