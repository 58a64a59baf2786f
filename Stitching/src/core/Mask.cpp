/*
 * Holds a mask of one bit per pixel in rows of m_lStride bytes, with set operations, line drawing
 * and a binary form for files and streams. Create or ReadFrom allocates the block, and the mask
 * owns it until it is reset, replaced or destroyed. The editing methods change bits only, so
 * m_rcBounds goes stale until UpdateBounds scans again. WriteTo stores m_rcBounds as it stands,
 * which means UpdateBounds belongs between the last edit and a save.
 */
#include "Mask.h"

#include <sys/types.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "EngineState.h"
#include "FileIO.h"

namespace stitch {

namespace {
// Seven 64-bit fields: width, height, stride, then the left, top, right and bottom of the bounds.
constexpr int64_t kMaskHeaderBytes = 56;
}  // namespace

CMask::CMask() = default;

CMask::CMask(int64_t width, int64_t height) {
    Create(width, height);
}

CMask::CMask(const CMask& other) {
    Create(other.m_lWidth, other.m_lHeight);
    std::memcpy(m_pBits, other.m_pBits, static_cast<size_t>(m_lSize));
    // The bounds come from the copied bits, not from the source's stored rectangle, which may be
    // stale. The scan refreshes the source's own rectangle as well.
    m_rcBounds = const_cast<CMask&>(other).UpdateBounds();
}

CMask::~CMask() {
    delete[] m_pBits;
}

void CMask::Reset() {
    delete[] m_pBits;
    m_pBits = nullptr;
    m_lWidth = m_lHeight = m_lStride = m_lSize = 0;
    m_rcBounds = tagRECT{0, 0, 0, 0};
}

bool CMask::Create(int64_t width, int64_t height) {
    delete[] m_pBits;
    // Cleared at once, so the destructor does not free the old block again if the allocation below
    // throws.
    m_pBits = nullptr;
    ENGINE_ASSERT_MSG(width > 0 && height > 0, "lWidth > 0 && lHeight > 0");
    const int64_t stride = StrideFor(width);
    // Dividing instead of multiplying tests that stride * height fits in 64 bits without
    // overflowing in the test itself.
    ENGINE_ASSERT(stride <= INT64_MAX / height);
    m_lWidth = width;
    m_lHeight = height;
    m_lStride = stride;
    m_lSize = stride * height;
    // Allocation failure is std::bad_alloc, answered -2 at the engine's boundary.
    m_pBits = new uint8_t[static_cast<size_t>(m_lSize)]();
    return true;
}

// Right and bottom are inclusive: pixels (3, 2) and (5, 4) give {3, 2, 5, 4}. A mask with no set
// bit gives left = width, top = height and right = bottom = 0, so left > right marks it as empty.
const tagRECT& CMask::UpdateBounds() {
    int32_t left = static_cast<int32_t>(m_lWidth), top = static_cast<int32_t>(m_lHeight);
    int32_t right = 0, bottom = 0;
    for (int64_t y = 0; y < m_lHeight; ++y) {
        const uint8_t* row = Row(y);
        for (int64_t bx = 0; bx < m_lStride; ++bx) {
            if (!row[bx]) continue;
            for (int b = 0; b < 8; ++b) {
                if (!(row[bx] & kBitMasks[b])) continue;
                const int64_t x = bx * 8 + b;
                // Bits past the width are row padding and must not widen the bounds; in a mask 10
                // wide, only the first two bits of the second byte count.
                if (x >= m_lWidth) break;
                const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
                if (xi < left) left = xi;
                if (yi < top) top = yi;
                if (xi > right) right = xi;
                if (yi > bottom) bottom = yi;
            }
        }
    }
    m_rcBounds = tagRECT{left, top, right, bottom};
    return m_rcBounds;
}

void CMask::Clear() {
    if (m_pBits) std::memset(m_pBits, 0, static_cast<size_t>(m_lSize));
}

// Copies bits only; the target keeps its own bounds. The check compares byte sizes, not width and
// height.
void CMask::CopyTo(CMask* other) const {
    ENGINE_ASSERT(other->m_lSize == m_lSize);
    std::memcpy(other->m_pBits, m_pBits, static_cast<size_t>(m_lSize));
}

void CMask::MaskFill(const CMask* other) {
    ENGINE_ASSERT_MSG(m_lWidth == other->m_lWidth && m_lHeight == other->m_lHeight,
                      "this->Width()==mask->Width()&&this->Height()==mask->Height()");
    for (int64_t i = 0; i < m_lSize; ++i) m_pBits[i] |= other->m_pBits[i];
}

void CMask::MaskErase(const CMask* other) {
    ENGINE_ASSERT_MSG(m_lWidth == other->m_lWidth && m_lHeight == other->m_lHeight,
                      "this->Width()==mask->Width()&&this->Height()==mask->Height()");
    for (int64_t i = 0; i < m_lSize; ++i) {
        // Keeps the bits that the other mask lacks. The complement is computed as an int, hence
        // the cast back to a byte.
        m_pBits[i] = static_cast<uint8_t>(m_pBits[i] & ~other->m_pBits[i]);
    }
}

// Steps along the longer axis, so the line has no gaps, and leaves out the end point, so joined
// segments don't draw their shared point twice. From (0, 0) to (4, 2) the slope is 0.5 and the
// pixels are (0, 0), (1, 1), (2, 1) and (3, 2).
void CMask::DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool value) {
    if (x0 == x1 && y0 == y1) return;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    // The divisor is the longer extent, which can't be zero because equal end points have already
    // returned.
    const double slope = alongX ? static_cast<double>(dy) / static_cast<double>(dx)
                                : static_cast<double>(dx) / static_cast<double>(dy);
    const int64_t dir = (alongX ? dx : dy) > 0 ? 1 : -1;
    for (int64_t i = 0; i < steps; ++i) {
        const int64_t t = i * dir;
        const int64_t other = static_cast<int64_t>(static_cast<double>(alongX ? y0 : x0) +
                                                   static_cast<double>(t) * slope + 0.5);
        const int64_t x = alongX ? x0 + t : other;
        const int64_t y = alongX ? other : y0 + t;
        // Clips pixel by pixel, so a line may start, end or pass outside the mask.
        if (x >= 0 && x < m_lWidth && y >= 0 && y < m_lHeight) SetBit(y, x, value);
    }
}

template <class ReadFn>
bool CMask::ReadFrom(ReadFn&& read, int64_t fileSize) {
    // The old content goes first, so any failure below leaves an empty mask rather than the
    // previous one.
    Reset();
    int64_t head[7];
    if (fileSize < kMaskHeaderBytes || !read(head, sizeof head)) return false;
    const int64_t body = fileSize - kMaskHeaderBytes;
    const int64_t width = head[0], height = head[1], stride = head[2];
    // Every field is checked against the file before anything is allocated. The bounds are
    // worked out in 32 bits, which also keeps the stride's rounding from overflowing.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    // The stored stride must be the one of the width, or the rows would be misread.
    if (stride != StrideFor(width) || height > body / stride) return false;
    const tagRECT bounds{head[3], head[4], head[5], head[6]};
    // Values equal to the width or height are allowed, because UpdateBounds gives exactly those
    // for a mask with no set bit.
    if (bounds.left < 0 || bounds.left > width || bounds.right < 0 || bounds.right > width ||
        bounds.top < 0 || bounds.top > height || bounds.bottom < 0 || bounds.bottom > height) {
        return false;
    }
    const int64_t size = stride * height;
    uint8_t* bits = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    // Unlike Create, a failed allocation here is reported as false and does not throw.
    if (!bits) return false;
    if (!read(bits, static_cast<uint64_t>(size))) {
        delete[] bits;
        return false;
    }
    // The fields are set only after the rows have been read in full, so a short read never leaves
    // a half-filled mask.
    m_lWidth = width;
    m_lHeight = height;
    m_lStride = stride;
    m_lSize = size;
    m_rcBounds = bounds;
    m_pBits = bits;
    return true;
}

template <class WriteFn>
bool CMask::WriteTo(WriteFn&& write) const {
    const int64_t head[7] = {m_lWidth,       m_lHeight,        m_lStride,        m_rcBounds.left,
                             m_rcBounds.top, m_rcBounds.right, m_rcBounds.bottom};
    static_assert(sizeof head == kMaskHeaderBytes);
    return write(head, sizeof head) && write(m_pBits, static_cast<uint64_t>(m_lSize));
}

bool CMask::LoadFile(const char* path) {
    FileRef f = OpenFile(path, 1);
    if (!f) {
        Reset();
        return false;
    }
    // The size comes from seeking to the end, so the position has to return to 0 before the header
    // is read.
    const int64_t size = SeekFile(f.get(), 0, 2);
    if (SeekFile(f.get(), 0, 0) != 0) {
        Reset();
        return false;
    }
    return ReadFrom([&](void* p, uint64_t n) { return ReadExact(f.get(), p, n); }, size);
}

bool CMask::SaveFile(const char* path) const {
    FileRef f = CreateFileForWrite(path);
    if (!f) return false;
    return WriteTo([&](const void* p, uint64_t n) { return WriteExact(f.get(), p, n); });
}

bool CMask::Read(std::FILE* stream) {
    if (!stream) return false;
    // The bytes left in the stream bound what its header may claim; a stream that cannot
    // tell them (a pipe) is refused.
    const off_t start = ::ftello(stream);
    // These early refusals leave the mask as it was; only ReadFrom resets it.
    if (start < 0 || ::fseeko(stream, 0, SEEK_END) != 0) return false;
    const off_t end = ::ftello(stream);
    // Returns to where the caller stood, not to the start of the stream, so a mask can follow
    // other data. After a successful read the stream stands just behind the mask's rows.
    if (end < start || ::fseeko(stream, start, SEEK_SET) != 0) return false;
    return ReadFrom([&](void* p, uint64_t n) { return std::fread(p, 1, n, stream) == n; },
                    static_cast<int64_t>(end - start));
}

bool CMask::Write(std::FILE* stream) const {
    if (!stream) return false;
    return WriteTo([&](const void* p, uint64_t n) { return std::fwrite(p, 1, n, stream) == n; });
}

}  // namespace stitch
