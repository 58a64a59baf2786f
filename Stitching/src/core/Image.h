// CImage: the engine's object over one engine bitmap block (DIB).
#pragma once

#include <cstdint>

#include "StitchEngine.h"

namespace stitch {

// Bitmap operation codes.
enum ImageCode : int64_t {
    kImageOk = 0,
    kImageNoMemory = -1001,
    kImageMissing = -1002,
    kImageBadFormat = -1003,
};

// The 22-byte header of an engine bitmap file, followed by DibInfoHeader, palette and rows.
#pragma pack(push, 1)
struct DibFileHeader {
    uint16_t signature;  // "BM"
    uint64_t fileSize;
    uint32_t reserved;
    uint64_t bitsOffset;
};
#pragma pack(pop)
static_assert(sizeof(DibFileHeader) == 22);

constexpr uint16_t kDibSignature = 0x4D42;

// Zeroes a block, in parallel pieces when it is large (its fresh pages fault in on every
// thread of the current handle).
void ClearParallel(void* block, uint64_t bytes);

class CImage {
  public:
    CImage();
    explicit CImage(DIB* handle);  // attaches: the block stays the caller's
    CImage(int64_t width, int64_t height, int bits);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    int64_t Create(int64_t width, int64_t height, int bits);
    int64_t Recreate(int64_t width, int64_t height, int bits);
    bool IsEmpty() const { return m_hDib == nullptr; }
    int64_t Lock();
    int64_t Unlock();

    virtual void Destroy();
    virtual int64_t Attach(DIB* handle);
    virtual DIB* Detach();
    virtual int64_t Load(const char* path);
    virtual int64_t Save(const char* path);

    void FillBytes(int value);
    // Fills 24- and 32-bit images with red in bits 0-7, green 8-15, blue 16-23.
    void FillColor(uint64_t colour);
    int64_t Clone(CImage* dest);
    static bool Identical(CImage* a, CImage* b);
    bool SameSize(CImage* other);
    static int64_t PaletteSize(const DibInfoHeader* header);
    int64_t Resize(CImage* dest, int64_t newWidth, int64_t newHeight);
    int64_t ConvertTo24();
    // Three 8-bit planes, top row first.
    int64_t CreateFromPlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                             int width, int height);
    // Splits a 24/32-bit image into blue, green and red 8-bit images, and back.
    int64_t SplitPlanes(CImage* blue, CImage* green, CImage* red);
    int64_t MergePlanes(CImage* blue, CImage* green, CImage* red);

    // Valid while locked.
    DibInfoHeader* Header() const { return m_pHeader; }
    uint8_t* Bits() const { return m_pBits; }
    uint8_t* Row(int64_t y) const { return m_pBits + y * m_lStride; }
    int64_t Stride() const { return m_lStride; }
    DIB* Handle() const { return m_hDib; }
    bool IsAttached() const { return m_bAttached != 0; }
    const char* Path() const { return m_szPath; }

    // Reads the size of the block (locking it when needed); 0 without a block.
    int64_t Width();
    int64_t Height();
    int BitCount();

  private:
    // Takes over a freshly allocated, unlocked, owned block.
    void Adopt(DIB* handle, int64_t stride);

    DIB* m_hDib = nullptr;
    uint8_t m_bAttached = 0;
    DibInfoHeader* m_pHeader = nullptr;
    uint8_t* m_pBits = nullptr;
    int64_t m_lStride = 0;
    char m_szPath[kStitchNameSize] = {};
};

// Keeps an image locked for a scope.
class CImageLock {
  public:
    explicit CImageLock(CImage& image) : m_image(image), m_lCode(image.Lock()) {}
    ~CImageLock() {
        if (m_lCode == kImageOk) m_image.Unlock();
    }
    CImageLock(const CImageLock&) = delete;
    CImageLock& operator=(const CImageLock&) = delete;
    bool Ok() const { return m_lCode == kImageOk; }
    int64_t Code() const { return m_lCode; }

  private:
    CImage& m_image;
    int64_t m_lCode;
};

}  // namespace stitch
