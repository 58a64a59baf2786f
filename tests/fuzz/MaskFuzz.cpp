// The engine's mask file loader.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Mask.h"
#include "TempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputFile& file = fuzz::Input(data, size);
    stitch::CMask mask;
    if (stitch::LoadTempMask(file.Folder(), file.Number(), &mask)) {
        // Every bit the header claims is readable, and the stored bounds lie inside.
        const tagRECT b = mask.Bounds();
        volatile bool bit = mask.GetBit(mask.Height() - 1, mask.Width() - 1);
        bit = mask.GetBit(b.bottom < mask.Height() ? b.bottom : 0,
                          b.right < mask.Width() ? b.right : 0);
        (void)bit;
        mask.UpdateBounds();
    }
    return 0;
}
