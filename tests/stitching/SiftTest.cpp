// The keypoint detector: its settings by picture size, refusals, detection on a textured
// picture with progress and cancelling, and the orientation and descriptor bins at their
// limits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Photo.h"
#include "Sift.h"
#include "StitchEngine.h"

using namespace stitch;

using testhost::Photo;

namespace {

// Runs the keypoint detector as a whole and also calls its inner steps directly. Each picture test
// wraps a Photo in a SiftImage, which points at the Photo's bytes without copying them, so the
// Photo has to stay alive while the image is in use. The detector then goes from SiftCreate
// through SiftDetect to SiftDestroy, with Recorder logging the progress and raising the cancel
// flag at a chosen report. HandMadeSpace stops this sequence half way, so that a test can
// overwrite the gradients before Orientations or Describe reads them. The last tests feed small
// arrays to the image helpers.
SiftImage ImageOf(const Photo& p) {
    SiftImage image;
    image.width = p.width;
    image.height = p.height;
    image.stride = p.width * 3;
    image.pixels = p.bgr.data();
    return image;
}

struct Recorder {
    std::vector<int64_t> reports;
    size_t cancelAt = 0;  // 1-based report that cancels; 0 never
    // Static, so that it fits a plain function pointer; the Recorder itself travels through the
    // context argument.
    static void Progress(int64_t percent, uint8_t* cancel, void* context) {
        auto* r = static_cast<Recorder*>(context);
        r->reports.push_back(percent);
        // Compared after the push, so the cancelling report is recorded too, and a cancelAt of 0
        // can never equal the size.
        if (r->reports.size() == r->cancelAt) *cancel = 1;
    }
};

// A detector with its scale space made by hand (flat grey levels) and the gradients of
// octave 0 in the buffer, so that a test can shape the gradients it describes.
struct HandMadeSpace {
    // Declared before the detector and so destroyed after it, which keeps the pixels alive for the
    // detector's whole life.
    Photo photo{64, 64};
    SIFTObject* object = nullptr;
    HandMadeSpace() {
        const SiftImage image = ImageOf(photo);
        object = SiftCreate(&image);
        // The buffers must exist before gradients can be computed into them, and the gradients
        // before SetAll can overwrite them.
        object->AllocateScaleSpace();
        object->ComputeGradients(0);
    }
    ~HandMadeSpace() { SiftDestroy(&object); }
    // Octave 0 has the picture's own size; octave -1 is the doubled one.
    int64_t Size() const { return int64_t{64} * 64; }
    // Level 0 of octave 0: every sample's magnitude and angle.
    void SetAll(float magnitude, float angle) {
        std::fill_n(object->Magnitudes(0), Size(), magnitude);
        std::fill_n(object->Angles(0), Size(), angle);
    }
};

TEST(SiftSettings, OctavesFollowTheSmallerSide) {
    struct Case {
        int64_t w, h;
        int32_t octaves, omax;
    };
    // The step lies between 31 and 32: one octave, then two. 64 and 150 both give three, and even
    // 15 keeps one. The last octave is -1 + octaves - 1, so three octaves end at 1.
    const Case cases[] = {{200, 150, 3, 1}, {30, 30, 1, -1}, {15, 15, 1, -1},
                          {64, 300, 3, 1},  {40, 31, 1, -1}, {40, 32, 2, 0}};
    for (const Case& c : cases) {
        const Photo p(c.w, c.h);
        const SiftImage image = ImageOf(p);
        SIFTObject* object = SiftCreate(&image);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ssParam.O, c.octaves) << c.w << " x " << c.h;
        EXPECT_EQ(object->ssParam.omin, -1);
        EXPECT_EQ(object->ssParam.omax, c.omax);
        EXPECT_EQ(object->ssParam.S, 3);
        EXPECT_EQ(object->ssParam.smin, -1);
        // Levels -1 to 4 are six, giving five differences. The inner three have a neighbour on
        // both sides, which fits the levels 0..2 that detected keypoints carry.
        EXPECT_EQ(object->ssParam.smax, 4);
        EXPECT_FLOAT_EQ(object->ssParam.sigma0, 1.6f);
        EXPECT_EQ(object->GetOctaveWidth(-1), 2 * c.w);
        // Takes the address of the pointer, so that it can also set it to null.
        SiftDestroy(&object);
        EXPECT_EQ(object, nullptr);
    }
}

TEST(SiftSettings, RefusedPicturesGiveNoDetector) {
    const Photo p(32, 32);
    SiftImage bad = ImageOf(p);
    // Each refused image differs from a valid one in a single field, so the refusal can only come
    // from that field.
    bad.flag = 1;
    EXPECT_EQ(SiftCreate(&bad), nullptr);
    SiftImage empty = ImageOf(p);
    empty.width = 0;
    EXPECT_EQ(SiftCreate(&empty), nullptr);
    SiftImage narrowStride = ImageOf(p);
    // 95 bytes, one short of the 96 that a row of 32 pixels needs.
    narrowStride.stride = 3 * 32 - 1;
    EXPECT_EQ(SiftCreate(&narrowStride), nullptr);
    EXPECT_EQ(SiftCreate(nullptr), nullptr);
    EXPECT_EQ(SiftDetect(nullptr, 0, 100, nullptr, nullptr), kStitchNoMemory);
    SIFTObject* none = nullptr;
    // Both a pointer to null and null itself must be accepted; getting past these calls is the
    // check.
    SiftDestroy(&none);
    SiftDestroy(nullptr);
}

TEST(SiftSettings, GreyWeightsRedGreenBlue) {
    Photo p(2, 1);
    // Pixels are stored blue, green, red. A full channel comes out as its bare weight, so grey
    // runs from 0 to 1 and not to 255.
    p.At(0, 0)[2] = 255;  // red
    p.At(1, 0)[0] = 255;  // blue
    const SiftImage image = ImageOf(p);
    SIFTObject* object = SiftCreate(&image);
    EXPECT_FLOAT_EQ(object->grey[0], 0.3f);
    EXPECT_FLOAT_EQ(object->grey[1], 0.11f);
    SiftDestroy(&object);
}

TEST(SiftDetection, TexturedPictureGivesDescribedKeypointsInside) {
    const Photo p = testhost::MakeTexturedPhoto(120, 90, 7);
    const SiftImage image = ImageOf(p);
    SIFTObject* object = SiftCreate(&image);
    Recorder rec;
    ASSERT_EQ(SiftDetect(object, 10, 60, &rec, &Recorder::Progress), kStitchOk);
    const std::vector<Keypoint>& keys = object->Keypoints();
    EXPECT_GT(keys.size(), 20u);
    for (const Keypoint& k : keys) {
        EXPECT_EQ(k.itsOriFV.size(), 128u);
        // A margin of 2.5 pixels on each side, measured in the picture's own coordinates,
        // whichever octave the keypoint was found in.
        EXPECT_GE(k.fx, 2.5f);
        EXPECT_LE(k.fx, 120.0f - 2.5f);
        EXPECT_GE(k.fy, 2.5f);
        EXPECT_LE(k.fy, 90.0f - 2.5f);
        EXPECT_GT(k.sigma, 1.6f);
        EXPECT_GE(k.orientation, 0.0f);
        // Slightly above 2 pi, because a full turn stored as a float can round up past it.
        EXPECT_LE(k.orientation, 6.3f);
        EXPECT_GE(k.s, 0);
        EXPECT_LE(k.s, 2);
    }
    // The progress never falls and stays in its range.
    ASSERT_FALSE(rec.reports.empty());
    // The caller's range of 10 to 60 applies from the first report on.
    EXPECT_EQ(rec.reports.front(), 10);
    for (size_t i = 1; i < rec.reports.size(); ++i) {
        EXPECT_GE(rec.reports[i], rec.reports[i - 1]);
        EXPECT_LE(rec.reports[i], 60);
    }
    // The scale space lives only within the detection.
    EXPECT_TRUE(object->octaves.empty());
    EXPECT_TRUE(object->differences.empty());
    EXPECT_TRUE(object->gradients.empty());
    SiftDestroy(&object);
}

TEST(SiftDetection, FlatPictureHasNoKeypoints) {
    Photo p(48, 48);
    std::fill(p.bgr.begin(), p.bgr.end(), uint8_t{128});
    const SiftImage image = ImageOf(p);
    SIFTObject* object = SiftCreate(&image);
    // Finding nothing is a success with an empty list, not an error.
    ASSERT_EQ(SiftDetect(object, 0, 100, nullptr, nullptr), kStitchOk);
    EXPECT_TRUE(object->Keypoints().empty());
    SiftDestroy(&object);
}

TEST(SiftDetection, CancelAtAnyStageStopsAndFrees) {
    const Photo p = testhost::MakeTexturedPhoto(64, 64, 3);
    const SiftImage image = ImageOf(p);
    // A run without cancelling comes first, because its number of reports gives the last stop
    // below. This relies on the same picture giving the same reports each time.
    Recorder all;
    {
        SIFTObject* object = SiftCreate(&image);
        ASSERT_EQ(SiftDetect(object, 0, 100, &all, &Recorder::Progress), kStitchOk);
        SiftDestroy(&object);
    }
    // The first report, one while the scale space is built, one among the keypoints.
    const size_t stops[] = {1, 4, all.reports.size()};
    for (size_t at : stops) {
        SIFTObject* object = SiftCreate(&image);
        Recorder rec;
        rec.cancelAt = at;
        EXPECT_EQ(SiftDetect(object, 0, 100, &rec, &Recorder::Progress), kStitchCancelled) << at;
        // The count stays at the cancelling report, so no further report follows it. The detector
        // outlives the cancel and still has to be destroyed.
        EXPECT_EQ(rec.reports.size(), at);
        EXPECT_TRUE(object->octaves.empty());
        EXPECT_TRUE(object->gradients.empty());
        SiftDestroy(&object);
    }
}

TEST(SiftOrientation, AngleRoundedUpToFullTurnFallsIntoFirstBin) {
    HandMadeSpace space;
    // The float nearest 2 pi lies above it.
    space.SetAll(1.0f, static_cast<float>(2.0 * std::numbers::pi));
    SiftCandidate c;
    // Octave 0, level 0 is the level that SetAll has overwritten.
    c.o = 0;
    c.s = 0;
    c.x = c.y = 32;
    c.fx = c.fy = 32.0f;
    c.sigma = 2.0f;
    float angles[4];
    ASSERT_EQ(space.object->Orientations(c, angles), 1);
    // The middle of the first of 36 bins, half of 10 degrees or about 0.087. Without wrapping, a
    // full turn would give index 36, one past the last bin.
    EXPECT_NEAR(angles[0], 2.0 * std::numbers::pi * 0.5 / 36.0, 1e-6);
}

TEST(SiftOrientation, NoGradientGivesNoOrientation) {
    HandMadeSpace space;
    // The angle of 1 must not matter: with zero magnitudes no bin gains weight, so there is no
    // peak.
    space.SetAll(0.0f, 1.0f);
    SiftCandidate c;
    c.o = 0;
    c.s = 0;
    c.fx = c.fy = 32.0f;
    c.sigma = 2.0f;
    float angles[4];
    EXPECT_EQ(space.object->Orientations(c, angles), 0);
    // Outside the octave or the level range: no orientation either.
    c.fx = 80.0f;
    // The gradients are made non-zero again first, so that the zero results below come from the
    // position and the level, not from an empty histogram.
    space.SetAll(1.0f, 1.0f);
    EXPECT_EQ(space.object->Orientations(c, angles), 0);
    c.fx = 32.0f;
    c.s = 3;
    EXPECT_EQ(space.object->Orientations(c, angles), 0);
}

TEST(SiftDescriptor, OneDominantBinSaturates) {
    HandMadeSpace space;
    // Clears the whole level, so that the one sample set below is the only source of weight.
    space.SetAll(0.0f, 0.0f);
    // Bin size 3 samples (sigma 1 in octave 0); the sample 1.5 bin sizes right of and below
    // the keypoint lies on the centre of one spatial bin, its angle on one orientation bin.
    const int64_t at = int64_t{22} * 64 + 22;
    space.object->Magnitudes(0)[at] = 1.0f;
    Keypoint k;
    k.o = 0;
    k.s = 0;
    // Sample 22 lies 22 - 20.5 = 1.5 samples away in each direction. With bins 3 samples wide that
    // is the middle of the first bin beyond the keypoint, so nothing spills into the neighbours.
    k.fx = k.fy = 20.5f;
    k.sigma = 1.0f;
    // Without a turn, the spatial bins stay aligned with the rows and columns.
    k.orientation = 0.0f;
    space.object->Describe(&k);
    ASSERT_EQ(k.itsOriFV.size(), 128u);
    int nonZero = 0;
    for (int i = 0; i < 128; ++i) nonZero += k.itsOriFV[static_cast<size_t>(i)] != 0;
    EXPECT_EQ(nonZero, 1);
    // Row 2, column 2, orientation 0: entry 64 + 16 = 80. As the one non-zero entry it carries the
    // whole length of the vector, so its byte reaches the top value.
    EXPECT_EQ(k.itsOriFV[32 * 2 + 8 * 2 + 0], 255);
}

TEST(SiftDescriptor, DistanceIsSumOfSquaredByteDifferences) {
    Keypoint a, b;
    a.itsOriFV.assign(128, 10);
    b.itsOriFV.assign(128, 10);
    b.itsOriFV[5] = 13;
    // Here b is below a, so the difference is negative before squaring: 3 * 3 + 10 * 10 = 109.
    b.itsOriFV[100] = 0;
    EXPECT_EQ(a.distSquared(&b), 9u + 100u);
    b.itsOriFV.assign(128, 255);
    a.itsOriFV.assign(128, 0);
    // The largest possible distance, 8323200, fits easily into 32 bits.
    EXPECT_EQ(a.distSquared(&b), 128u * 65025u);
}

TEST(SiftImageHelpers, UpsampleTwiceDoublesWithMeans) {
    const float src[] = {0.0f, 2.0f, 4.0f, 6.0f};  // 2 x 2
    float half[8];
    float out[16];
    // Each call doubles the rows and writes them out as columns, so two calls double both
    // directions and restore the layout. The row 0, 2 becomes 0, 1, 2, 2: means in between, and
    // the last value repeated. The half result is 2 wide and 4 high, hence the second call's
    // sizes.
    UpsampleRows(half, src, 2, 2);
    UpsampleRows(out, half, 2, 4);
    const float expect[] = {0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 4, 5, 6, 6};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expect[i]) << i;
}

TEST(SiftImageHelpers, BlurKeepsConstantsAndSpreadsAPoint) {
    std::vector<float> img(15 * 13, 0.5f);
    std::vector<float> scratch(img.size());
    // Source and target are the same array, so the blur must work in place with only the scratch
    // buffer to help. The constant has to hold up to the borders as well.
    GaussianBlur(img.data(), img.data(), scratch.data(), 15, 13, 2.0);
    for (float v : img) EXPECT_NEAR(v, 0.5f, 1e-6);
    std::fill(img.begin(), img.end(), 0.0f);
    // The centre of the 15 x 13 picture, at least six samples from each border. With sigma 1
    // practically no weight reaches the edge, so the sum must stay 1.
    img[6 * 15 + 7] = 1.0f;
    GaussianBlur(img.data(), img.data(), scratch.data(), 15, 13, 1.0);
    double sum = 0.0;
    for (float v : img) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(img[6 * 15 + 8], img[6 * 15 + 6], 1e-7);
    // A step up and a step to the right weigh the same, so both passes use the same kernel.
    EXPECT_NEAR(img[5 * 15 + 7], img[6 * 15 + 8], 1e-7);
    EXPECT_GT(img[6 * 15 + 7], img[6 * 15 + 8]);
}

}  // namespace
