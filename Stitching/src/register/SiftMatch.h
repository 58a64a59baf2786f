// Matching of two keypoint sets taken from the two sides of a supposed overlap: nearest
// neighbours with a distance-ratio test, agreement on one pose in a coarse pose histogram,
// RANSAC over an affine model, a least-squares affine and a plausibility test on it.
#pragma once

#include <cstdint>
#include <vector>

#include "Ransac.h"
#include "Sift.h"

namespace stitch {

struct KeypointMatch {
    const Keypoint* keyA = nullptr;
    const Keypoint* keyB = nullptr;
    uint32_t dist1 = 0;  // squared descriptor distance to the nearest keypoint of A
    uint32_t dist2 = 0;  // and to the second nearest
};

struct tagSIFTPOINT {
    int64_t x;
    int64_t y;
};

// xB = a xA + b yA + tx, yB = c xA + d yA + ty.
struct SiftAffine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;
};

// How a match moves its keypoint: offset, change of scale and turn in [-pi, pi].
struct MatchPose {
    double dx, dy, dsigma, dtheta;
};

constexpr int kPoseBins = 8;
constexpr int kPoseHistogramSize = kPoseBins * kPoseBins * kPoseBins * kPoseBins;

MatchPose PoseOfMatch(const KeypointMatch& m);
// The two bins a value votes for and their weights; the angle dimension is circular.
void PoseBin(double v, bool circular, int* b0, int* b1, double* w0, double* w1);
void PoseVote(float* histogram, double x, double y, double theta, double sigma, double weight);
// The first bin holding the largest value.
void PosePeak(const float* histogram, int* bx, int* by, int* btheta, int* bsigma);

class RansacAffine : public CRansac<KeypointMatch> {
  public:
    // Seeds the engine's random generator so that matching repeats from run to run.
    RansacAffine();
    void FitLeastSquares(int n, const KeypointMatch* matches);
    const SiftAffine& Affine() const { return m_affine; }

    double Residual(const KeypointMatch& m) override;
    bool FitModel(int n, KeypointMatch* matches) override;

  private:
    SiftAffine m_affine;
};

// Least squares of A x = b (A rows x cols, row-major) through the normal equations; x keeps
// its values when the system is singular or the scratch memory cannot be had.
void lfit(float* x, float* A, const float* b, int rows, int cols);
// Solves M x = b (M is overwritten by its factors); false, x untouched, when M is singular.
bool solve_EQ(float* M, float* x, const float* b, int n);
// LU factors with scaled partial pivoting in place; 1, or 0 for a singular matrix.
int lu_decompose(float* M, int* permutation, float* scale, int n);
void lu_solve(const float* LU, const int* permutation, float* x, const float* b, int n);

// The affine fitted on the matches (identity for 2 or fewer).
SiftAffine FitAffine(const std::vector<KeypointMatch>& matches);
// True when the affine keeps orientation and its scales and shear stay within bounds.
bool AffinePlausible(const SiftAffine& m);

// The steps of matching, in order; public for tests.
std::vector<KeypointMatch> MatchDescriptors(const std::vector<Keypoint>& a,
                                            const std::vector<Keypoint>& b);
void PrunePoses(std::vector<KeypointMatch>* matches);
void RemoveAffineOutliers(std::vector<KeypointMatch>* matches);
// Appends the rounded points of the matches that lie inside both pictures and are not within
// one pixel of a pair already taken, A's point then B's.
void CollectPairs(const std::vector<KeypointMatch>& matches, int64_t widthA, int64_t heightA,
                  int64_t widthB, int64_t heightB, std::vector<tagSIFTPOINT>* out);

// Number of point pairs (5 or more) when the two sets confirm each other, else 0 with an empty
// output; -2 for a missing set.
int64_t SiftMatch(const SIFTObject* a, const SIFTObject* b, std::vector<tagSIFTPOINT>* out);
int64_t SiftMatchKeypoints(const SIFTObject* a, const SIFTObject* b,
                           std::vector<tagSIFTPOINT>* out);
// The affine of the latest match (identity before the first).
const SiftAffine& SiftLastAffine();

}  // namespace stitch
