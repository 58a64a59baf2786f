// The stitch request's checks: the count for the style, the photos' sizes and the free space,
// each with the message it shows.
#include <gtest/gtest.h>

#include <QSize>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "APStitchRequest.h"
#include "APTypes.h"
#include "RowName.h"

namespace {

// 2^50 bytes is far above what the largest row using it needs, 864,000,000 bytes for two photos of
// 120000 by 400 at nine bytes a pixel, so free space never decides those rows.
constexpr uint64_t kPlenty = uint64_t{1} << 50;

// Equal sizes cannot fail a comparison between photos, and the default area of 800,000 is well
// over the 40,000 limit, so rows that use it depend on style and count alone. The count must not
// be negative, since the cast would turn it into a huge length.
std::vector<QSize> Same(int count, QSize size = {1000, 800}) {
    return std::vector<QSize>(static_cast<size_t>(count), size);
}

// One row of the table. Rows are filled by position, so the order of the fields matters.
struct RequestCase {
    const char* name;
    int32_t style;
    std::vector<QSize> sizes;
    // An empty value means the free space could not be told, which is a different input from a
    // known 0.
    std::optional<uint64_t> freeBytes;
    // Any other text is the exact message key expected with a refusal.
    const char* key;  // "" passes, nullptr stops silently
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RequestCase; without it a failure would print the row's raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class StitchRequestTable : public testing::TestWithParam<RequestCase> {};

TEST_P(StitchRequestTable, FirstFailingCheckAnswers) {
    const RequestCase& c = GetParam();
    const APStitchRequestAnswer answer = APCheckStitchRequest(c.style, c.sizes, c.freeBytes);
    // The null test comes first because a silent row has no character to read.
    if (c.key && *c.key == '\0') {
        EXPECT_TRUE(answer.pass);
        EXPECT_EQ(answer.messageKey, nullptr);
        // Passing rows must leave here, as the checks below expect a refusal.
        return;
    }
    EXPECT_FALSE(answer.pass);
    if (!c.key) {
        EXPECT_EQ(answer.messageKey, nullptr);
    } else {
        // Ends the row when the key is missing, so that one fault is reported once.
        ASSERT_NE(answer.messageKey, nullptr);
        EXPECT_STREQ(answer.messageKey, c.key);
    }
}

// 432,000,000 bytes: four photos of 4000 by 3000 at nine bytes a pixel. Starting from uint64_t
// keeps the whole product in 64 bits.
const uint64_t k4000x3000x4x9 = uint64_t{4000} * 3000 * 4 * 9;

INSTANTIATE_TEST_SUITE_P(
    Checks, StitchRequestTable,
    testing::Values(
        RequestCase{"none", APStitchHorizontal, {}, kPlenty, nullptr},
        RequestCase{"one_photo", APStitchHorizontal, Same(1), kPlenty, nullptr},
        RequestCase{"one_photo_tile", APStitchTile, Same(1), kPlenty, nullptr},
        RequestCase{"two_horizontal", APStitchHorizontal, Same(2), kPlenty, ""},
        RequestCase{"two_vertical", APStitchVertical, Same(2), kPlenty, ""},
        RequestCase{"tile_3", APStitchTile, Same(3), kPlenty, "IDS_TILELESS_WARNING"},
        RequestCase{"tile_17", APStitchTile, Same(17), kPlenty, "IDS_TILELESS_WARNING"},
        RequestCase{"tile_4", APStitchTile, Same(4), kPlenty, ""},
        RequestCase{"tile_5", APStitchTile, Same(5), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_6", APStitchTile, Same(6), kPlenty, ""},
        RequestCase{"tile_7", APStitchTile, Same(7), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_8", APStitchTile, Same(8), kPlenty, ""},
        RequestCase{"tile_9", APStitchTile, Same(9), kPlenty, ""},
        RequestCase{"tile_10", APStitchTile, Same(10), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_11", APStitchTile, Same(11), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_12", APStitchTile, Same(12), kPlenty, ""},
        RequestCase{"tile_13", APStitchTile, Same(13), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_14", APStitchTile, Same(14), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_15", APStitchTile, Same(15), kPlenty, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"tile_16", APStitchTile, Same(16), kPlenty, ""},
        RequestCase{"ring_5", APStitch360, Same(5), kPlenty, "IDS_NEXTBTN_WARNING"},
        RequestCase{"ring_6", APStitch360, Same(6), kPlenty, ""},
        // The count is checked before the sizes.
        RequestCase{"tile_5_tiny", APStitchTile, Same(5, {10, 10}), 0, "IDS_NUMCANNOTBETILESTITCH"},
        RequestCase{"exactly_40000", APStitchHorizontal, Same(2, {200, 200}), kPlenty, ""},
        RequestCase{
            "under_40000", APStitchHorizontal, {{199, 200}, {200, 200}}, kPlenty, "IDS_SIZE_ERROR"},
        // The area is the smallest width times the smallest height, from different photos.
        RequestCase{"crossed_sides",
                    APStitchHorizontal,
                    {{100, 500}, {500, 100}},
                    kPlenty,
                    "IDS_SIZE_ERROR"},
        // Within a tenth the engine stitches them, so the request lets them through.
        RequestCase{
            "within_a_tenth", APStitchHorizontal, {{4000, 3000}, {3600, 2700}}, kPlenty, ""},
        RequestCase{"widths_apart",
                    APStitchHorizontal,
                    {{4000, 3000}, {3500, 3000}},
                    kPlenty,
                    "IDS_NOTFITDEMAND"},
        // Two photos turned upright among four: their sides are swapped.
        RequestCase{"two_turned_upright",
                    APStitchHorizontal,
                    {{4000, 3000}, {3000, 4000}, {4000, 3000}, {3000, 4000}},
                    kPlenty,
                    "IDS_NOTFITDEMAND"},
        RequestCase{"wider_than_99999", APStitchHorizontal, Same(2, {120000, 400}), kPlenty, ""},
        // Free space: more than nine bytes per pixel of the largest photo, for each photo.
        RequestCase{"space_exactly_needed", APStitchHorizontal, Same(4, {4000, 3000}),
                    k4000x3000x4x9, "IDS_NOT_ENOUGH_SPACE"},
        RequestCase{"space_one_byte_more", APStitchHorizontal, Same(4, {4000, 3000}),
                    k4000x3000x4x9 + 1, ""},
        RequestCase{"space_unknown", APStitchHorizontal, Same(4, {4000, 3000}), std::nullopt,
                    "IDS_NOT_ENOUGH_SPACE"},
        RequestCase{"space_need_past_64_bits", APStitchHorizontal, Same(2, {1 << 30, 1 << 30}),
                    UINT64_MAX, "IDS_NOT_ENOUGH_SPACE"}),
    RowName());

}  // namespace
