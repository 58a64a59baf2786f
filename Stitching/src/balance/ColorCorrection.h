// Colour correction: three colour tables per photo (blue, green, red) so that the colours of
// neighbouring photos agree in their overlaps, and the matching of a warped photo's colours
// to the canvas along a seam.
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

class CImage;
class CMask;
class CProgress;
class CStitchOptions;
struct CStitchElement;

constexpr int kToneLevels = 256;

// The channel histograms of one neighbour pair: triple 0 of the first photo, triple 1 of the
// second; channels blue, green, red (byte 0, 1, 2 of a pixel).
struct PairHistogram {
    uint64_t counts[2][3][kToneLevels];
};

// One entry of the joint table that is not zero.
struct JointEntry {
    uint16_t source;
    uint16_t target;
    uint32_t count;
};

// Every non-zero joint entry either uses up a source level or ends a target level.
constexpr int kMaxJointEntries = 2 * kToneLevels;

// The working record of the tone-curve fits of one run or one seam match.
struct ToneFitState {
    // kToneLevels x kToneLevels counts: row = source level, column = target level.
    uint32_t* joint = nullptr;
    float t = 0.0f;  // curve parameter
    float s = 1.0f;  // gain
    float forwardCurve[kToneLevels] = {};
    float finalCurve[kToneLevels] = {};
    JointEntry entries[kMaxJointEntries] = {};
    int entryCount = 0;
};

bool AllocJointTable(ToneFitState* state);
void FreeJointTable(ToneFitState* state);

// The forward tone curve F(t, x) = x + (2 / pi) atan(t sin(pi x) / (1 - t cos(pi x))).
double ToneCurve(double t, double x);
// The gain applied at a level: gains above 1 fade linearly to 1 at level 255.
float WeightOfT(uint8_t level, float s);
// Fits the curve that maps source levels onto target levels and writes its table. Without
// any count on either side there is nothing to fit and the table is the identity.
void FitToneCurve(ToneFitState* state, const uint64_t* target, const uint64_t* source,
                  uint8_t* table);

// Seam match of a warped photo against the canvas. The counts are two triples, canvas first,
// each in the channel order red, green, blue (unlike the pixels and the colour tables).
struct SeamMatchRecord {
    uint32_t counts[6][kToneLevels];
    CImage* photoImage;
    CMask* photoMask;
    CImage* canvasImage;
    CMask* canvasMask;
};

// Index in a triple of the seam-match counts of the channel stored in pixel byte c.
constexpr int kSeamCountOfByte[3] = {2, 1, 0};
// Fewer counted overlap pixels than this say nothing reliable about the colours.
constexpr int64_t kMinSeamMatchPixels = 100;

// Retunes the photo (its pixels under its mask) to the canvas in their common overlap.
// overlap is in panorama pixels, canvasOrigin and photoRect place the two bitmaps. Leaves the
// photo unchanged when too few pixels could be compared. Returns 0, or -2 without memory.
int64_t MatchSeamColors(SeamMatchRecord* record, const tagRECT& overlap,
                        const tagRECT& canvasOrigin, const tagRECT& photoRect);

class CColorCorrection {
  public:
    explicit CColorCorrection(CStitchOptions* options) : m_pOptions(options) {}
    ~CColorCorrection() {}
    CColorCorrection(const CColorCorrection&) = delete;
    CColorCorrection& operator=(const CColorCorrection&) = delete;

    // Histograms at `level`; reports run over the progress's range unless quiet (then it is
    // neither reported to nor tested). Every photo starts with identity tables, so one that
    // no chain of pairs reaches keeps them. 0, -1, -2, or a pair histogram's -3 / -4.
    int64_t Run(int64_t level, uint8_t quiet, const CProgress& progress);

    int64_t CorrectRow(int64_t level);
    int64_t CorrectColumn(int64_t level);
    int64_t CorrectRing(int64_t level);
    int64_t CorrectGrid(int64_t level);

    // 0; -3 when a photo is absent or its level not obtainable; -4 when an overlap is empty.
    int64_t PairHistograms(PairHistogram* block, int64_t col1, int64_t row1, int64_t col2,
                           int64_t row2, int64_t level, bool horizontal);
    // Triple j of the list is blocks[j / 2].counts[j % 2]. Writes the chosen triple and 0.
    static int ChooseReference(const PairHistogram* blocks, int64_t triples, int64_t* index,
                               int64_t* second);

  private:
    int64_t CorrectChain(int64_t level, bool horizontal);
    // Fits the source photo onto the target photo, channel by channel, and composes its tables
    // through the target's. -1 when cancelled.
    int64_t FitPair(ToneFitState* state, const uint64_t (*target)[kToneLevels],
                    const uint64_t (*source)[kToneLevels], const CStitchElement* targetElement,
                    CStitchElement* sourceElement);
    // Starts the reports of a run of `fits` channel fits.
    void StartSteps(int64_t fits);
    // One report; true when cancelled.
    bool Step();

    CStitchOptions* m_pOptions;
    uint8_t m_bQuiet = 1;
    const CProgress* m_pProgress = nullptr;
    float m_fProgress = 0.0f;
    float m_fStep = 0.0f;
};

}  // namespace stitch
