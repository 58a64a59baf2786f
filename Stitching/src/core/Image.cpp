/*
 * Holds a bitmap as one block of memory (80-byte header, palette, rows) and creates, borrows,
 * loads, converts, resizes and saves it. Create and Load fill a new block and hand it to Adopt,
 * which makes the image its owner; Attach takes a block that stays someone else's, and Destroy
 * then lets go of it without freeing it. The header and pixel pointers are set by Lock, so code
 * that touches them first takes a lock, mostly through CImageLock. Blocks read from a file or
 * passed in as a handle are checked before they replace the image's own.
 */
#include "Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineState.h"
#include "FileIO.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

// Attach and Load refuse any other depth with an error code; in Create and Lock it is an assertion
// that ends the process.
bool SupportedBits(int bits) {
    return bits == 1 || bits == 8 || bits == 24 || bits == 32;
}

// The extension from the last "." on, upper case.
std::string UpperExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    std::string ext = dot ? dot : "";
    // The cast matters: toupper is undefined for a negative char, which a non-ASCII path byte can
    // be.
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool IsJpegName(const char* path) {
    const std::string ext = UpperExtension(path);
    return ext == ".JPG" || ext == ".JPEG";
}

// Palette bytes of a bitmap file by its header; -1 for a count its bit depth cannot have.
int64_t FilePaletteBytes(const DibInfoHeader& h) {
    // A 1-bit file may state up to 2 colours and an 8-bit one up to 256. For 24 and 32 bits the
    // limit is 0, so any stated count is refused.
    const uint64_t most = h.bitCount <= 8 ? uint64_t{1} << h.bitCount : 0;
    if (h.colorsUsed > most) return -1;
    return CImage::PaletteSize(&h) * 4;
}

void WritePalette(uint8_t* block, int bits) {
    const int64_t n = DibPaletteEntries(bits);
    for (int64_t i = 0; i < n; ++i) {
        // Two entries become black and white (0 and 255); a longer palette becomes a grey ramp in
        // which entry i has the value i.
        const uint8_t v = static_cast<uint8_t>(n == 2 ? i * 255 : i);
        uint8_t* e = block + 80 + i * 4;
        e[0] = e[1] = e[2] = v;
        e[3] = 0;
    }
}

}  // namespace

CImage::CImage() = default;

// The result of Attach is not passed on, so a refused handle shows only in the state of the image.
CImage::CImage(DIB* handle) {
    m_bAttached = 1;
    Attach(handle);
}

CImage::CImage(int64_t width, int64_t height, int bits) {
    Create(width, height, bits);
}

CImage::~CImage() {
    Destroy();
}

// Takes over the block as owned and unlocked. The block held before is not freed here, so callers
// run Destroy first; Attach sets the borrowed flag again afterwards.
void CImage::Adopt(DIB* handle, int64_t stride) {
    m_hDib = handle;
    m_bAttached = 0;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_lStride = stride;
}

void ClearParallel(void* block, uint64_t bytes) {
    constexpr int64_t kPiece = int64_t{1} << 20;
    const int64_t n = static_cast<int64_t>(bytes);
    // Below 4 MiB one memset does it. Above, the count rounds up and the last piece is cut short:
    // 5 MiB + 1 byte gives 6 pieces, the sixth of 1 byte.
    if (n < 4 * kPiece) {
        std::memset(block, 0, bytes);
        return;
    }
    auto* p = static_cast<uint8_t*>(block);
    ParallelFor(Engine().currentOwner, (n + kPiece - 1) / kPiece, [&](int64_t k) {
        std::memset(p + k * kPiece, 0, static_cast<size_t>(std::min(kPiece, n - k * kPiece)));
    });
}

// The old block goes first, so after any failure the image is empty. On success the pixels are
// zero and the image is unlocked.
int64_t CImage::Create(int64_t width, int64_t height, int bits) {
    ENGINE_ASSERT_MSG(SupportedBits(bits), "FALSE");
    Destroy();
    // A size of 0 means that these dimensions cannot have a block, and it is reported like a
    // failed allocation.
    const uint64_t size = DibBlockSize(width, height, bits);
    if (size == 0) return kImageNoMemory;
    DIB* handle = MemAlloc(size);
    if (!handle) return kImageNoMemory;
    auto* block = static_cast<uint8_t*>(MemLock(handle));
    if (!block) {
        MemFree(handle);
        return kImageNoMemory;
    }
    ClearParallel(block, size);
    const int64_t stride = DibStride(width, bits);
    const DibInfoHeader h = DibHeader(width, height, bits);
    std::memcpy(block, &h, sizeof h);
    WritePalette(block, bits);
    MemUnlock(handle);
    Adopt(handle, stride);
    return kImageOk;
}

// A matching block is reused with its old pixels, whereas Create returns zeroed ones; a caller
// that needs a blank image has to clear it.
int64_t CImage::Recreate(int64_t width, int64_t height, int bits) {
    if (!IsEmpty() && Width() == width && Height() == height && BitCount() == bits) {
        return kImageOk;
    }
    return Create(width, height, bits);
}

int64_t CImage::Lock() {
    if (!m_hDib) return kImageNoMemory;
    auto* block = static_cast<uint8_t*>(MemLock(m_hDib));
    if (!block) return kImageNoMemory;
    auto* header = reinterpret_cast<DibInfoHeader*>(block);
    ENGINE_ASSERT_MSG(SupportedBits(header->bitCount), "FALSE");
    m_pHeader = header;
    // The pixel offset follows from the bit depth alone, which is why Load insists on a
    // full-length palette.
    m_pBits = block + DibBitsOffset(header->bitCount);
    return kImageOk;
}

int64_t CImage::Unlock() {
    // Only a result of 0 says that the block is no longer locked. Until then the pointers stay, so
    // an inner unlock does not pull them away from an outer lock.
    if (m_hDib && MemUnlock(m_hDib) == 0) {
        m_pHeader = nullptr;
        m_pBits = nullptr;
    }
    return kImageOk;
}

// A borrowed block is only forgotten, since its owner frees it; an owned one goes back through
// MemFree.
void CImage::Destroy() {
    if (m_hDib) {
        if (m_bAttached) {
            Detach();
        } else {
            MemFree(m_hDib);
        }
    }
    m_hDib = nullptr;
    m_bAttached = 0;
    m_pHeader = nullptr;
    m_pBits = nullptr;
}

// A null handle leaves the image as it was, but any later refusal leaves it empty, because Destroy
// runs before the block is checked. A refused block still belongs to the caller.
int64_t CImage::Attach(DIB* handle) {
    if (!handle) return kImageMissing;
    Destroy();
    auto* block = static_cast<uint8_t*>(MemLock(handle));
    if (!block) return kImageNoMemory;
    auto* h = reinterpret_cast<DibInfoHeader*>(block);
    // The block may come from the host: refuse what the engine cannot read instead of
    // trusting it.
    if (!SupportedBits(h->bitCount) || h->width < 0 || h->height < 0 ||
        DibBlockSize(h->width, h->height, h->bitCount) == 0) {
        MemUnlock(handle);
        return kImageBadFormat;
    }
    const int64_t stride = DibStride(h->width, h->bitCount);
    // Written into the borrowed block itself: Save takes its pixel byte count from this field.
    h->imageSize = static_cast<uint64_t>(stride * h->height);
    MemUnlock(handle);
    Adopt(handle, stride);
    // Adopt has just marked the block as owned; this turns it back into a borrowed one.
    m_bAttached = 1;
    return kImageOk;
}

// Passes the block on without freeing it. If the image owned it, the caller now has to free it.
DIB* CImage::Detach() {
    DIB* handle = m_hDib;
    m_hDib = nullptr;
    m_bAttached = 0;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    return handle;
}

// The header can be read only under a lock, so each query takes one. A result of 0 stands for an
// empty image or a failed lock as well as a zero width.
int64_t CImage::Width() {
    if (!m_hDib) return 0;
    CImageLock lock(*this);
    return lock.Ok() ? m_pHeader->width : 0;
}

int64_t CImage::Height() {
    if (!m_hDib) return 0;
    CImageLock lock(*this);
    return lock.Ok() ? m_pHeader->height : 0;
}

int CImage::BitCount() {
    if (!m_hDib) return 0;
    CImageLock lock(*this);
    return lock.Ok() ? m_pHeader->bitCount : 0;
}

// Needs a locked image, and fills the padding at the row ends too.
void CImage::FillBytes(int value) {
    ENGINE_ASSERT(m_pHeader != nullptr);
    std::memset(m_pBits, value, static_cast<size_t>(m_lStride * m_pHeader->height));
}

void CImage::FillColor(uint64_t colour) {
    CImageLock lock(*this);
    if (!lock.Ok()) return;
    const int bits = m_pHeader->bitCount;
    if (bits != 24 && bits != 32) return;
    const int64_t step = bits / 8;
    // Red is the lowest byte of the colour and pixels are stored blue first: 0x102030 is written
    // as the bytes 0x10, 0x20, 0x30.
    const uint8_t bgr[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
    const int64_t w = m_pHeader->width, h = m_pHeader->height;
    if (h == 0 || w == 0) return;
    // Fill the first row, then copy it (in parallel: the fresh pages fault in on every thread).
    uint8_t* first = Row(0);
    // Three bytes per pixel are set. In a 32-bit image the fourth keeps its value in row 0, and
    // the copy below spreads that to the other rows.
    for (int64_t x = 0; x < w; ++x) std::memcpy(first + x * step, bgr, 3);
    ParallelRanges(Engine().currentOwner, h - 1, 64, 1, [&](int64_t from, int64_t to) {
        // The ranges count the h - 1 rows after the first, hence the shift by one; row 0 is only
        // read while the threads run.
        for (int64_t y = from + 1; y < to + 1; ++y) {
            std::memcpy(Row(y), first, static_cast<size_t>(w * step));
        }
    });
}

// Compares width, height and bit depth, not the pixels. A missing or empty image matches nothing.
bool CImage::Identical(CImage* a, CImage* b) {
    if (!a || a->IsEmpty() || !b || b->IsEmpty()) return false;
    return a->Width() == b->Width() && a->Height() == b->Height() && a->BitCount() == b->BitCount();
}

bool CImage::SameSize(CImage* other) {
    if (IsEmpty() || !other || other->IsEmpty()) return false;
    return Width() == other->Width() && Height() == other->Height();
}

// The destination must already exist with the same size and depth, or the assertion ends the
// process. Equal shapes have equal strides, so one copy covers all rows; palette and path are not
// copied.
int64_t CImage::Clone(CImage* dest) {
    ENGINE_ASSERT_MSG(Identical(this, dest), "Identical(this, pDestImage)");
    CImageLock a(*this), b(*dest);
    if (!a.Ok() || !b.Ok()) return kImageNoMemory;
    std::memcpy(dest->m_pBits, m_pBits, static_cast<size_t>(m_lStride * m_pHeader->height));
    return kImageOk;
}

// A stated colour count wins over the depth's default and is returned unchecked, so
// FilePaletteBytes tests it first.
int64_t CImage::PaletteSize(const DibInfoHeader* header) {
    if (header->colorsUsed != 0) return static_cast<int64_t>(header->colorsUsed);
    switch (header->bitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// Bilinear resize for 8 and 24 bits. The destination is emptied before the source is read, so it
// must be a different image, and it stays empty when the source is refused.
int64_t CImage::Resize(CImage* dest, int64_t newWidth, int64_t newHeight) {
    dest->Destroy();
    CImageLock src(*this);
    if (!src.Ok()) return src.Code();
    const int bits = m_pHeader->bitCount;
    if (bits != 8 && bits != 24) return kImageBadFormat;
    const int64_t width = m_pHeader->width, height = m_pHeader->height;
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0) return kImageBadFormat;
    if (dest->Create(newWidth, newHeight, bits) != kImageOk) return kImageNoMemory;
    CImageLock dst(*dest);
    if (!dst.Ok()) return dst.Code();
    const int channels = bits / 8;

    // Column positions and weights are the same for every row, so they are worked out once. From 3
    // to 6 columns the scale is 0.5: output column 3 falls at 1.5, giving index 1 and weight 128,
    // an even mix of columns 1 and 2.
    std::vector<int64_t> index(static_cast<size_t>(newWidth));
    std::vector<int32_t> weight(static_cast<size_t>(newWidth));
    const double xScale = static_cast<double>(width) / static_cast<double>(newWidth);
    for (int64_t x = 0; x < newWidth; ++x) {
        const double sx = static_cast<double>(x) * xScale;
        const double t = std::trunc(sx);
        index[x] = static_cast<int64_t>(t);
        weight[x] = static_cast<int32_t>((t + 1.0 - sx) * 256.0);
    }
    std::vector<uint16_t> buffer(static_cast<size_t>(width * channels));
    const double yScale = static_cast<double>(height) / static_cast<double>(newHeight);
    for (int64_t y = 0; y < newHeight; ++y) {
        const double sy = static_cast<double>(y) * yScale;
        const double t = std::trunc(sy);
        int64_t y0 = static_cast<int64_t>(t);
        if (y0 >= height) y0 = height - 1;
        // The last row has no successor and is blended with itself; the columns are clamped the
        // same way below.
        const int64_t y1 = std::min(y0 + 1, height - 1);
        const int32_t wy = static_cast<int32_t>((t + 1.0 - sy) * 256.0);
        const uint8_t* r0 = Row(y0);
        const uint8_t* r1 = Row(y1);
        for (int64_t i = 0; i < width * channels; ++i) {
            // Rows are blended first and kept at 256 times their value. The weights add up to 256,
            // so the largest sum is 255 * 256 = 65280, which fits 16 bits.
            buffer[i] = static_cast<uint16_t>(r1[i] * (256 - wy) + r0[i] * wy);
        }
        uint8_t* out = dest->Row(y);
        for (int64_t x = 0; x < newWidth; ++x) {
            const int64_t i0 = std::min(index[x], width - 1) * channels;
            const int64_t i1 = std::min(index[x] + 1, width - 1) * channels;
            const int32_t wx = weight[x];
            for (int c = 0; c < channels; ++c) {
                // The second weight brings the scale to 65536, which the shift removes: 65280 *
                // 256 >> 16 is 255 again.
                out[x * channels + c] =
                    static_cast<uint8_t>(((256 - wx) * buffer[i1 + c] + wx * buffer[i0 + c]) >> 16);
            }
        }
    }
    return kImageOk;
}

// JPEG names go to the host's loader, and the image then borrows the host's block; other names are
// read here as bitmap files into a block of its own. The current picture is replaced only once the
// new one has been checked and read.
int64_t CImage::Load(const char* path) {
    if (!path) return kImageMissing;
    if (IsJpegName(path)) {
        DIB* photo = nullptr;
        if (HostLoadImage(path, &photo) != 0 || !photo) return kImageMissing;
        // The probe runs the checks of Attach on the photo while this image still holds its old
        // block. A refused photo goes back to the host.
        CImage probe;
        const int64_t code = probe.Attach(photo);
        probe.Detach();
        if (code != kImageOk) {
            HostFreeImage(&photo);
            return code;
        }
        Attach(photo);
        std::snprintf(m_szPath, sizeof m_szPath, "%s", path);
        return kImageOk;
    }

    FileRef file = OpenFile(path, 1);
    if (!file) return kImageMissing;
    DibFileHeader fh;
    DibInfoHeader ih;
    if (!ReadExact(file.get(), &fh, sizeof fh) || fh.signature != kDibSignature) {
        return kImageBadFormat;
    }
    if (!ReadExact(file.get(), &ih, sizeof ih) || ih.size != 80) return kImageBadFormat;
    // Everything is checked against the file before anything is allocated.
    // An empty side would leave the other unbounded by the file's size.
    if (!SupportedBits(ih.bitCount) || ih.width <= 0 || ih.height <= 0) return kImageBadFormat;
    if (DibBlockSize(ih.width, ih.height, ih.bitCount) == 0) return kImageBadFormat;
    const int64_t stride = DibStride(ih.width, ih.bitCount);
    const int64_t paletteBytes = FilePaletteBytes(ih);
    // The palette must have the full length for its depth, as Lock finds the pixels by depth
    // alone. An 8-bit file stating 16 colours has 64 palette bytes instead of 1024 and is refused,
    // and so is the -1 of a bad count.
    if (paletteBytes != DibPaletteEntries(ih.bitCount) * 4) return kImageBadFormat;
    const int64_t fileSize = SeekFile(file.get(), 0, 2);
    // Pixels may start later than the end of the palette, but not before it or past the end of the
    // file.
    const int64_t minOffset = static_cast<int64_t>(sizeof fh + sizeof ih) + paletteBytes;
    if (fileSize < 0 || fh.bitsOffset < static_cast<uint64_t>(minOffset) ||
        fh.bitsOffset > static_cast<uint64_t>(fileSize)) {
        return kImageBadFormat;
    }
    const int64_t dataSize = fileSize - static_cast<int64_t>(fh.bitsOffset);
    // Dividing avoids the overflow that height * stride could have. With a stride of 300 and 3100
    // bytes of data, 10 rows fit and a height of 11 is refused.
    if (ih.height > dataSize / stride) return kImageBadFormat;  // rows the file cannot hold

    DIB* handle = MemAlloc(static_cast<uint64_t>(80 + paletteBytes + dataSize));
    if (!handle) return kImageNoMemory;
    auto* block = static_cast<uint8_t*>(MemLock(handle));
    if (!block) {
        MemFree(handle);
        return kImageNoMemory;
    }
    // Counts all bytes up to the end of the file, including any after the last row; they are
    // loaded, and Save writes them again.
    ih.imageSize = static_cast<uint64_t>(dataSize);
    std::memcpy(block, &ih, sizeof ih);
    const bool ok =
        SeekFile(file.get(), sizeof fh + sizeof ih, 0) ==
            static_cast<int64_t>(sizeof fh + sizeof ih) &&
        ReadExact(file.get(), block + 80, static_cast<uint64_t>(paletteBytes)) &&
        SeekFile(file.get(), static_cast<int64_t>(fh.bitsOffset), 0) ==
            static_cast<int64_t>(fh.bitsOffset) &&
        ReadExact(file.get(), block + 80 + paletteBytes, static_cast<uint64_t>(dataSize));
    MemUnlock(handle);
    if (!ok) {
        MemFree(handle);
        return kImageBadFormat;
    }
    Destroy();
    Adopt(handle, stride);
    std::snprintf(m_szPath, sizeof m_szPath, "%s", path);
    // An 8-bit file therefore ends up as a 24-bit image; the other depths stay as they are.
    if (ih.bitCount == 8) return ConvertTo24();
    return kImageOk;
}

// Each 8-bit value goes into all three channels as a grey level, without a look at the palette.
// The image keeps its 8-bit block if the new one cannot be made.
int64_t CImage::ConvertTo24() {
    CImageLock src(*this);
    if (!src.Ok()) return src.Code();
    if (m_pHeader->bitCount != 8) return kImageBadFormat;
    const int64_t w = m_pHeader->width, h = m_pHeader->height;
    CImage wide;
    if (wide.Create(w, h, 24) != kImageOk) return kImageNoMemory;
    CImageLock dst(wide);
    if (!dst.Ok()) return dst.Code();
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = Row(y);
        uint8_t* out = wide.Row(y);
        for (int64_t x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
    const int64_t stride = wide.Stride();
    // Unlock needs the handle, so it comes before Detach. Detach then keeps the destructor of wide
    // from freeing the block that this image adopts.
    wide.Unlock();
    DIB* handle = wide.Detach();
    Unlock();
    char path[kStitchNameSize];
    std::memcpy(path, m_szPath, sizeof path);
    Destroy();
    Adopt(handle, stride);
    std::memcpy(m_szPath, path, sizeof path);
    return kImageOk;
}

int64_t CImage::Save(const char* path) {
    if (!path) return kImageMissing;
    std::string name = path;
    // JPEG is not written: "pics/a.jpg" is saved as the bitmap "pics/a.BMP".
    if (IsJpegName(path)) name = name.substr(0, name.rfind('.') + 1) + "BMP";
    FileRef file = CreateFileForWrite(name.c_str());
    if (!file) return kImageMissing;
    CImageLock lock(*this);
    if (!lock.Ok()) return lock.Code();
    const int64_t paletteBytes = FilePaletteBytes(*m_pHeader);
    if (paletteBytes < 0) return kImageBadFormat;
    DibFileHeader fh{};
    fh.signature = kDibSignature;
    fh.fileSize = static_cast<uint64_t>(102 + paletteBytes) + m_pHeader->imageSize;
    // File header and info header take 102 bytes together, so the pixels of a 24-bit image without
    // a palette start at 102.
    fh.bitsOffset = static_cast<uint64_t>(102 + paletteBytes);
    const bool ok = WriteExact(file.get(), &fh, sizeof fh) &&
                    WriteExact(file.get(), m_pHeader, static_cast<uint64_t>(80 + paletteBytes)) &&
                    WriteExact(file.get(), m_pBits, m_pHeader->imageSize);
    return ok ? kImageOk : kImageMissing;
}

int64_t CImage::CreateFromPlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                 int width, int height) {
    if (Create(width, height, 24) != kImageOk) return kImageNoMemory;
    CImageLock lock(*this);
    if (!lock.Ok()) return lock.Code();
    for (int64_t y = 0; y < height; ++y) {
        // The planes hold their rows from the opposite end and without padding: with height 3,
        // plane row 0 goes to stored row 2.
        uint8_t* out = Row(height - 1 - y);
        const int64_t at = y * width;
        for (int64_t x = 0; x < width; ++x) {
            out[3 * x] = blue[at + x];
            out[3 * x + 1] = green[at + x];
            out[3 * x + 2] = red[at + x];
        }
    }
    return kImageOk;
}

// The fourth byte of a 32-bit pixel is dropped. No target may be this image, since Create would
// discard the pixels still to be read; on a failure the planes already made remain.
int64_t CImage::SplitPlanes(CImage* blue, CImage* green, CImage* red) {
    CImageLock src(*this);
    if (!src.Ok()) return src.Code();
    const int bits = m_pHeader->bitCount;
    if (bits != 24 && bits != 32) return kImageBadFormat;
    const int64_t w = m_pHeader->width, h = m_pHeader->height, step = bits / 8;
    CImage* planes[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        if (planes[c]->Create(w, h, 8) != kImageOk) return kImageNoMemory;
        CImageLock dst(*planes[c]);
        if (!dst.Ok()) return dst.Code();
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* in = Row(y);
            uint8_t* out = planes[c]->Row(y);
            for (int64_t x = 0; x < w; ++x) out[x] = in[x * step + c];
        }
    }
    return kImageOk;
}

int64_t CImage::MergePlanes(CImage* blue, CImage* green, CImage* red) {
    CImage* planes[3] = {blue, green, red};
    for (CImage* p : planes) {
        // Blue sets the size for all three. An empty plane has bit count 0 and is refused here,
        // before Create drops this image's old block.
        if (p->BitCount() != 8 || !p->SameSize(blue)) return kImageBadFormat;
    }
    const int64_t w = blue->Width(), h = blue->Height();
    if (Create(w, h, 24) != kImageOk) return kImageNoMemory;
    CImageLock dst(*this);
    if (!dst.Ok()) return dst.Code();
    for (int c = 0; c < 3; ++c) {
        CImageLock src(*planes[c]);
        if (!src.Ok()) return src.Code();
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* in = planes[c]->Row(y);
            uint8_t* out = Row(y);
            for (int64_t x = 0; x < w; ++x) out[3 * x + c] = in[x];
        }
    }
    return kImageOk;
}

}  // namespace stitch
