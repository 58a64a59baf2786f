// The checks a stitch request passes before the stitching window opens: the photo count for
// the style, the photos' sizes and the free space for the engine's temporary files. Only the
// first failing check answers; a refusal without a message key stops silently.
#pragma once

#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

struct APStitchRequestAnswer {
    bool pass = true;
    const char* messageKey = nullptr;  // the alert's text key; null for a silent stop

    static APStitchRequestAnswer passed() { return {}; }
    static APStitchRequestAnswer silent() { return {false, nullptr}; }
    static APStitchRequestAnswer refused(const char* key) { return {false, key}; }
};

// The count rule of the user's style (0 horizontal, 1 360-degree, 2 tile, 3 vertical): a tile
// stitch takes rows x columns photos with 2 <= rows <= columns <= 4, a 360-degree one at least 6.
APStitchRequestAnswer APCheckStitchCount(int32_t style, int64_t count);

// The size and space checks of upright photo sizes. `freeBytes` is the free space of the file
// system holding the engine's temporary folder (nullopt when it cannot be asked: counts as 0).
// The engine keeps about nine bytes per pixel of the largest photo, for every photo.
APStitchRequestAnswer APVerifyImageSize(const std::vector<QSize>& sizes,
                                        std::optional<uint64_t> freeBytes);

// Both, in order, for `sizes.size()` photos; fewer than two stop silently.
APStitchRequestAnswer APCheckStitchRequest(int32_t style, const std::vector<QSize>& sizes,
                                           std::optional<uint64_t> freeBytes);
