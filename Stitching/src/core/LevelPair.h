// One pyramid level of two photos attached to images and locked for a scope. The levels go
// back to their pyramids only after both images let go of them.
#pragma once

#include <cstdint>

#include "Image.h"
#include "ImagePyramid.h"
#include "StitchOptions.h"

namespace stitch {

class CLevelPair {
  public:
    CLevelPair(CStitchElement* first, CStitchElement* second, int level)
        : m_pFirst(first), m_pSecond(second), m_iLevel(level) {
        m_lCode = Open(m_first, m_bFirstLocked, first);
        if (m_lCode == kStitchOk) m_lCode = Open(m_second, m_bSecondLocked, second);
    }
    ~CLevelPair() {
        if (m_bFirstLocked) m_first.Unlock();
        if (m_bSecondLocked) m_second.Unlock();
        m_first.Detach();
        m_second.Detach();
        m_pFirst->pyramid.ReleaseLevel(m_iLevel);
        m_pSecond->pyramid.ReleaseLevel(m_iLevel);
    }
    CLevelPair(const CLevelPair&) = delete;
    CLevelPair& operator=(const CLevelPair&) = delete;

    // 0, or -3 when a level is not obtainable or not a 24-bit bitmap.
    int64_t Code() const { return m_lCode; }
    CImage& First() { return m_first; }
    CImage& Second() { return m_second; }

  private:
    int64_t Open(CImage& image, bool& locked, CStitchElement* element) {
        DIB* block = element->pyramid.GetLevel(m_iLevel);
        if (!block || image.Attach(block) != kImageOk) return kStitchUnobtainable;
        if (image.Lock() != kImageOk) return kStitchUnobtainable;
        locked = true;
        return image.Header()->bitCount == 24 ? kStitchOk : kStitchUnobtainable;
    }

    CStitchElement* m_pFirst;
    CStitchElement* m_pSecond;
    int m_iLevel;
    CImage m_first, m_second;
    bool m_bFirstLocked = false, m_bSecondLocked = false;
    int64_t m_lCode = kStitchOk;
};

// The rectangle (0, 0, width, height) of a locked image.
inline tagRECT ImageBounds(const CImage& image) {
    return tagRECT{0, 0, image.Header()->width, image.Header()->height};
}

}  // namespace stitch
