// RANSAC over an array of data: random minimal samples, the model with the most inliers, and
// a final fit on those inliers. A subclass supplies the residual and the fit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "EngineRandom.h"
#include "StitchEngine.h"

namespace stitch {

template <typename T>
class CRansac {
  public:
    CRansac() = default;
    virtual ~CRansac() = default;
    CRansac(const CRansac&) = delete;
    CRansac& operator=(const CRansac&) = delete;

    // The data stay the caller's; the inlier mask starts all clear.
    void SetData(int count, int sampleSize, T* data) {
        m_nCount = count;
        m_nSampleSize = sampleSize;
        m_pData = data;
        m_pInlierMask.reset();
        if (count > 0) m_pInlierMask.reset(new (std::nothrow) uint8_t[count]());
    }

    // True when a final model was fitted on the inliers of the best sample; the mask then
    // marks those inliers.
    bool RansacRun(double threshold, double confidence, int maxIterations);

    // Bit 0 of entry k marks datum k as an inlier of the best model; none before SetData.
    const uint8_t* InlierMask() const { return m_pInlierMask.get(); }
    bool IsInlier(int k) const { return m_pInlierMask && (m_pInlierMask[k] & 1) != 0; }
    int Count() const { return m_nCount; }

  protected:
    virtual double Residual(const T& datum) = 0;
    virtual bool FitModel(int n, T* sample) = 0;

    int m_nCount = 0;
    int m_nSampleSize = 0;
    T* m_pData = nullptr;
    std::unique_ptr<uint8_t[]> m_pInlierMask;
};

template <typename T>
bool CRansac<T>::RansacRun(double threshold, double confidence, int maxIterations) {
    // Without enough distinct data the sample draw could never finish.
    if (!m_pData || !m_pInlierMask || m_nSampleSize < 1 || m_nCount < m_nSampleSize) return false;
    std::vector<int> indices;
    std::vector<uint8_t> marks;
    std::vector<T> sample;
    try {
        indices.resize(static_cast<size_t>(m_nSampleSize));
        marks.resize(static_cast<size_t>(m_nCount));
        sample.resize(static_cast<size_t>(m_nCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int best = 0;
    int limit = maxIterations;
    for (int i = 0; i < limit; ++i) {
        for (int s = 0; s < m_nSampleSize; ++s) {
            int r;
            bool repeated;
            do {
                r = EngineRand() % m_nCount;
                repeated = false;
                for (int t = 0; t < s; ++t)
                    repeated = repeated || indices[static_cast<size_t>(t)] == r;
            } while (repeated);
            indices[static_cast<size_t>(s)] = r;
            sample[static_cast<size_t>(s)] = m_pData[r];
        }
        if (!FitModel(m_nSampleSize, sample.data())) continue;
        int count = 0;
        for (int k = 0; k < m_nCount; ++k) {
            // A NaN residual is no inlier.
            const bool inlier = threshold > Residual(m_pData[k]);
            marks[static_cast<size_t>(k)] = inlier ? 1 : 0;
            count += inlier ? 1 : 0;
        }
        if (count <= best) continue;
        std::copy(marks.begin(), marks.end(), m_pInlierMask.get());
        const double outliers = 1.0 - static_cast<double>(count) / static_cast<double>(m_nCount);
        best = count;
        if (outliers < 1e-8) break;
        const double needed =
            std::log(1.0 - confidence) / std::log(1.0 - std::pow(1.0 - outliers, m_nSampleSize));
        // An infinite need (the odds of a clean sample vanish in rounding) keeps the limit.
        if (std::isfinite(needed) && limit > needed)
            limit = static_cast<int>(std::trunc(needed + 1.0));
    }
    if (best < m_nSampleSize) return false;
    int gathered = 0;
    for (int k = 0; k < m_nCount; ++k) {
        if (m_pInlierMask[k] & 1) sample[static_cast<size_t>(gathered++)] = m_pData[k];
    }
    return FitModel(best, sample.data());
}

// One datum: two consecutive points, (x1, y1) in photo A and (x2, y2) in its right or lower
// neighbour B, in pixels of the current level.
class CMatchRansac : public CRansac<tagPOINT*> {
  public:
    // Centres and focal length at the level being aligned.
    CMatchRansac(double cxA, double cyA, double cxB, double cyB, double focal)
        : m_dCxA(cxA), m_dCyA(cyA), m_dCxB(cxB), m_dCyB(cyB), m_dFocal(focal) {}

    // Rotation model: maps B's rays into A's camera frame. Planar model: the rigid
    // transform of B's pixels onto A's.
    const double* Model() const { return m_dModel; }

  protected:
    double Residual(tagPOINT* const& datum) override;
    bool FitModel(int n, tagPOINT** sample) override;

  private:
    double m_dModel[9] = {};
    double m_dCxA, m_dCyA, m_dCxB, m_dCyB;
    double m_dFocal;
};

// True when the points cannot support a model: fewer than three, or every three of them
// nearly on a line (the two shorter sides of their triangle longer than the longest side by
// less than a pixel).
bool IsDegenerateSample(int n, const tagPOINT* points);

}  // namespace stitch
