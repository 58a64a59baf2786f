// The engine's 16-bit buffer loader (seam cost maps).
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "TempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::Input(data, size);
    uint16_t* samples = nullptr;
    uint64_t width = 0, height = 0;
    if (stitch::LoadTempBuffer16(file.Folder(), file.Number(), &samples, &width, &height)) {
        // Every sample the header claims is there.
        volatile uint16_t last = samples[width * height - 1];
        (void)last;
    }
    delete[] samples;
    return 0;
}
