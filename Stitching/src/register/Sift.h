// Scale-invariant keypoints (Lowe's SIFT) of a 24-bit picture: a Gaussian scale space in
// octaves, extrema of its differences, sub-pixel refinement with a contrast and an edge test,
// dominant gradient orientations and 128-byte descriptors.
#pragma once

#include <cstdint>
#include <vector>

namespace stitch {

// The picture handed to SiftCreate; rows top to bottom as stored.
struct SiftImage {
    int64_t flag = 0;  // 0: 24-bit blue, green, red rows; nothing else is taken
    int64_t width = 0;
    int64_t height = 0;
    int64_t stride = 0;  // bytes per row
    const uint8_t* pixels = nullptr;
};

using SiftProgress = void (*)(int64_t percent, uint8_t* cancel, void* context);

struct SiftScaleSpaceParams {
    int32_t O = 0;     // number of octaves
    int32_t S = 0;     // levels per octave
    int32_t omin = 0;  // first and last octave
    int32_t omax = 0;
    int32_t smin = 0;  // first and last level index
    int32_t smax = 0;
    float sigma0 = 0.0f;
    float sigman = 0.0f;  // nominal blur of the picture; carried, not used
};

// A scale-space extremum: its sample (octave o, x, y, level s) and its refined position in
// picture pixels, refined level and scale.
struct SiftCandidate {
    int32_t o = 0, x = 0, y = 0, s = 0;
    float fx = 0.0f, fy = 0.0f, fs = 0.0f, sigma = 0.0f;
    float orientation = 0.0f;  // radians
};

struct Keypoint : SiftCandidate {
    std::vector<uint8_t> itsOriFV;  // 128 descriptor bytes

    // Squared distance of two descriptors.
    uint32_t distSquared(const Keypoint* k) const;
};

constexpr int kSiftDescriptorSize = 128;
constexpr int kSiftOrientationBins = 36;

class SIFTObject {
  public:
    SIFTObject() = default;
    SIFTObject(const SIFTObject&) = delete;
    SIFTObject& operator=(const SIFTObject&) = delete;

    // 0, -2 (no picture), -3 (a form or size the detector does not take).
    int64_t SetImage(const SiftImage* image);
    void SetDefaultParams();
    // 0, -1 (cancelled), -2 (memory, or no picture left to detect on).
    int64_t Detect(int64_t from, int64_t to);

    int64_t AllocateScaleSpace();
    void FreeScaleSpace();
    void ComputeGradients(int o);

    int GetOctaveWidth(int o) const;
    int GetOctaveHeight(int o) const;
    float* GetLevel(int o, int s);
    float* GetDoG(int o, int s);

    // Orientations of a candidate (at most 4, in bin order); none when it lies outside its
    // octave or level range.
    int Orientations(const SiftCandidate& c, float out[4]);
    // The 128-byte descriptor of a keypoint at its orientation.
    void Describe(Keypoint* k);

    // Magnitude and angle of level s of the octave whose gradients the buffer holds.
    float* Magnitudes(int s);
    float* Angles(int s);

    const std::vector<Keypoint>& Keypoints() const { return m_keypoints; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

    std::vector<float> grey;  // width x height, freed once the scale space is built
    int32_t width = 0;
    int32_t height = 0;
    SiftScaleSpaceParams ssParam;
    std::vector<std::vector<float>> octaves;      // per octave levels smin .. smax
    std::vector<std::vector<float>> differences;  // per octave levels smin .. smax - 1
    // Magnitude and angle of the levels smin + 1 .. smax - 2 of one octave.
    std::vector<float> gradients;
    std::vector<SiftCandidate> candidates;
    std::vector<Keypoint> m_keypoints;
    void* progressContext = nullptr;
    SiftProgress progress = nullptr;

  private:
    static constexpr int kNoOctave = -1000;

    bool Report(int64_t percent);
    int64_t BuildScaleSpace(int64_t from, int64_t mid);
    void FindExtrema(int o);
    bool Refine(SiftCandidate* c);

    uint8_t m_cancel = 0;
    int m_gradientOctave = kNoOctave;  // the octave whose gradients the buffer holds
};

// The detector with the grey picture and default settings; none for a missing picture or
// one that SetImage refuses.
SIFTObject* SiftCreate(const SiftImage* image);
// Frees the object and clears the pointer; none is ignored.
void SiftDestroy(SIFTObject** object);
// 0, -1 (cancelled), -2 (no object or no memory). Progress runs from `from` to `to`.
int64_t SiftDetect(SIFTObject* object, int64_t from, int64_t to, void* context,
                   SiftProgress progress);

// Image helpers of the scale space; images are row-major floats.
// Doubles each row of a w x h image and writes it transposed: the result is h wide and
// 2w high. Applied twice it doubles the image in both directions.
void UpsampleRows(float* dst, const float* src, int w, int h);
// Convolves each row of a w x h image with an 11-tap kernel (borders repeat) and writes the
// result transposed (h wide, w high).
void ConvolveRowsTransposed(float* dst, const float* src, int w, int h, const float* kernel);
// Blurs src into dst (which may be src) with an 11-tap Gaussian of the given sigma; scratch
// holds w x h floats.
void GaussianBlur(float* dst, const float* src, float* scratch, int w, int h, double sigma);

}  // namespace stitch
