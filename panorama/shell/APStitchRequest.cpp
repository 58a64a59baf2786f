/*
 * Decides whether a set of photos may be stitched, before any window opens or engine run starts.
 * APCheckStitchRequest runs the count rule first and goes on to the size and space checks only
 * when that passes, so the answer names the first obstacle. The functions keep no state: the
 * caller passes in the photo sizes and the free space and shows the returned text key.
 */
#include "APStitchRequest.h"

#include <algorithm>

#include "APPhotoStitchingEngine.h"
#include "APTypes.h"

APStitchRequestAnswer APCheckStitchCount(int32_t style, int64_t count) {
    if (count < 2) return APStitchRequestAnswer::silent();
    if (style == APStitchTile) {
        if (count < 4 || count > 16) return APStitchRequestAnswer::refused("IDS_TILELESS_WARNING");
        // Tries each grid with rows no larger than columns, so the accepted counts are 4, 6, 8, 9,
        // 12 and 16. A count of 10 is within the range above but fits no grid and gets the second
        // message.
        for (int64_t rows = 2; rows <= 4; ++rows)
            for (int64_t cols = rows; cols <= 4; ++cols)
                if (rows * cols == count) return APStitchRequestAnswer::passed();
        return APStitchRequestAnswer::refused("IDS_NUMCANNOTBETILESTITCH");
    }
    if (style == APStitch360 && count <= 5)
        return APStitchRequestAnswer::refused("IDS_NEXTBTN_WARNING");
    return APStitchRequestAnswer::passed();
}

APStitchRequestAnswer APVerifyImageSize(const std::vector<QSize>& sizes,
                                        std::optional<uint64_t> freeBytes) {
    if (sizes.size() < 2) return APStitchRequestAnswer::silent();
    std::vector<tagPOINT> points;
    points.reserve(sizes.size());
    for (const QSize& size : sizes) points.push_back({size.width(), size.height()});

    // The bridge checks the same way once it has opened the photos; here it stops a request
    // before the stitching window opens.
    APStitchMessage message;
    if (!APPhotoStitchingEngine::checkPhotoSize(points.data(), static_cast<int64_t>(points.size()),
                                                &message))
        return APStitchRequestAnswer::refused(message.key == QLatin1String("IDS_NOTFITDEMAND")
                                                  ? "IDS_NOTFITDEMAND"
                                                  : "IDS_SIZE_ERROR");

    // The largest width and the largest height may come from different photos: 4000x3000 and
    // 3000x4000 count as 4000x4000. For those two photos the need is 16,000,000 x 2 x 9 =
    // 288,000,000 bytes, and the free space must exceed it, not just equal it.
    uint64_t maxW = 0, maxH = 0;
    for (const tagPOINT& p : points) {
        maxW = std::max(maxW, static_cast<uint64_t>(p.x));
        maxH = std::max(maxH, static_cast<uint64_t>(p.y));
    }
    // A need past 64 bits is more than any disk holds.
    uint64_t needed = 0;
    const bool overflow = __builtin_mul_overflow(maxW, maxH, &needed) ||
                          __builtin_mul_overflow(needed, uint64_t{points.size()}, &needed) ||
                          __builtin_mul_overflow(needed, uint64_t{9}, &needed);
    if (overflow || freeBytes.value_or(0) <= needed)
        return APStitchRequestAnswer::refused("IDS_NOT_ENOUGH_SPACE");
    return APStitchRequestAnswer::passed();
}

APStitchRequestAnswer APCheckStitchRequest(int32_t style, const std::vector<QSize>& sizes,
                                           std::optional<uint64_t> freeBytes) {
    const APStitchRequestAnswer count =
        APCheckStitchCount(style, static_cast<int64_t>(sizes.size()));
    if (!count.pass) return count;
    return APVerifyImageSize(sizes, freeBytes);
}
