// What the readers and writers of the single formats share inside the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageTypes.h"
#include "ImageWriter.h"

namespace imageio::detail {

// Each reader fills the properties from the file's headers and, when image is given, decodes
// the stored pixels (not yet upright) into it. They may throw std::bad_alloc.
ImageError ReadJpeg(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image);
ImageError ReadPng(std::span<const uint8_t> bytes, const ReadOptions& options,
                   ImageProperties& properties, RgbImage* image);
ImageError ReadTiff(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image);
ImageError ReadJpeg2000(std::span<const uint8_t> bytes, const ReadOptions& options,
                        ImageProperties& properties, RgbImage* image);
ImageError ReadRaw(std::span<const uint8_t> bytes, const ReadOptions& options,
                   ImageProperties& properties, RgbImage* image);

// Detects the format and reads the headers and the EXIF facts and, when image is given, the
// stored pixels: neither converted to sRGB nor upright yet. May throw std::bad_alloc.
ImageError ReadStoredImage(std::span<const uint8_t> bytes, const ReadOptions& options,
                           ImageProperties& properties, RgbImage* image);
// Converts stored pixels to sRGB and turns them upright, as far as the options ask.
ImageError FinishImage(const ImageProperties& properties, const ReadOptions& options,
                       RgbImage& image);

// The camera's embedded preview of a raw, as stored (not upright): a JPEG one decoded with the
// options' DCT scaling, a bitmap one of 8-bit samples as it is. Empty, without an error, when
// the raw has none that LibRaw can unpack safely or that decodes; an error only when memory
// runs out. May throw std::bad_alloc.
ImageError ReadRawPreview(std::span<const uint8_t> bytes, const ReadOptions& options,
                          RgbImage& preview);

// ShrinkToFit's area averaging to the size that fits, also for a picture that fits already.
// Throws on a malformed picture, sizes that overflow or no memory.
RgbImage Shrink(const RgbImage& image, int64_t maxSide);

// Decodes a colour or grey JPEG at full size straight into an engine block (blue-green-red,
// bottom row first), as stored. Null for a CMYK file, a damaged one, too many pixels or no
// memory: the caller then takes the general way, which says why.
uint8_t* ReadJpegBlock(std::span<const uint8_t> bytes, int64_t maxPixels);

// A JPEG 2000 file or bare codestream, by its signature.
bool IsJpeg2000(std::span<const uint8_t> bytes);
// A camera raw: a signature of its own, or a TIFF that is a DNG or a camera's raw container.
bool IsCameraRaw(std::span<const uint8_t> bytes);

// What the EXIF block of a file says; zero or empty where it says nothing. Never throws.
struct ExifFacts {
    int orientation = 0;
    double dpiX = 0.0;
    double dpiY = 0.0;
    std::string captureDate;
    std::vector<uint8_t> iccProfile;
};
ExifFacts ReadExifFacts(std::span<const uint8_t> bytes);

// Only a regular file is read: a FIFO or a device is refused before anything blocks on it.
ImageError ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Where an encoder puts its bytes, written at a position that may be moved back.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Each answers false after a failure; the first failure stays the sink's error.
    virtual bool Write(const void* data, size_t size) = 0;
    virtual bool Seek(uint64_t position) = 0;
    // Reads back what was written from the position; answers the bytes read.
    virtual size_t Read(void* out, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;
};

class MemorySink final : public ByteSink {
  public:
    bool Write(const void* data, size_t size) override;
    bool Seek(uint64_t position) override;
    size_t Read(void* out, size_t size) override;
    uint64_t Position() const override { return m_position; }
    uint64_t Size() const override { return m_bytes.size(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};

// A new file beside the target that replaces it on Commit. Until then, and on every failure,
// the target is untouched; the temporary is removed when the object goes, and by a handler of
// SIGINT, SIGTERM and SIGHUP while it exists.
class OutputFile final : public ByteSink {
  public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    ImageError Open(const std::string& path, const WriteControl& control);
    bool Write(const void* data, size_t size) override;
    bool Seek(uint64_t position) override;
    size_t Read(void* out, size_t size) override;
    uint64_t Position() const override { return m_position; }
    uint64_t Size() const override { return m_size; }
    // Asks the caller's control whether to go on; false (and kCancelled) when it says stop.
    bool Proceed(double done);
    // The first failure, or what stopped the write.
    const ImageError& Error() const { return m_error; }
    // Flushes, gives the temporary the target's permissions and renames it over the target.
    ImageError Commit();

  private:
    bool Fail(ImageErrorCode code, int error);
    void Discard();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    int m_slot = -1;
    bool m_keepMode = false;
    unsigned m_mode = 0;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    WriteControl m_control;
    ImageError m_error;
};

ImageError WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes,
                          const WriteControl& control = {});

// Asked between pieces of an encoder's work with the part done; false stops the encoder.
using Progress = std::function<bool(double done)>;
using SinkEncoder = std::function<ImageError(ByteSink& sink, const Progress& proceed)>;
// Encodes straight into a new OutputFile for path and puts it in place. The file's own
// failure (the disk, a cancel) wins over the encoder's echo of it. Never throws; format
// names the format in the messages of failures without one.
ImageError EncodeToFile(const std::string& path, const WriteControl& control, const char* format,
                        const SinkEncoder& encode);

// Colour profiles through Little CMS. Never throw.
// Converts the picture to sRGB from the RGB profile given; a profile of another colour space
// (the pixels were converted from it already), an sRGB one or one that cannot be read leaves
// the picture as it is.
ImageError ConvertToSrgb(std::span<const uint8_t> profile, RgbImage& image);
// Whether ConvertToSrgb would change any pixel with this profile.
bool ConvertsToSrgb(std::span<const uint8_t> profile);
// An sRGB profile to embed in written files.
const std::vector<uint8_t>& SrgbProfile();

// Runs read, turning whatever it throws into an error.
template <typename Read>
ImageError NoThrow(Read&& read) noexcept {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return MakeError(ImageErrorCode::kNoMemory, "out of memory");
    } catch (const std::exception& e) {
        return MakeError(ImageErrorCode::kInternal, e.what());
    } catch (...) {
        return MakeError(ImageErrorCode::kInternal, "unexpected failure");
    }
}

// Reads the file into memory and hands its bytes to read (which must not throw); its failures
// name the path.
template <typename Result, typename Read>
Result ReadFromFile(const std::string& path, Read&& read) {
    Result result;
    try {
        std::vector<uint8_t> bytes;
        if (ImageError e = ReadFileBytes(path, bytes)) {
            result.error = std::move(e);
            return result;
        }
        result = read(std::span<const uint8_t>(bytes));
        if (result.error) result.error.message = path + ": " + result.error.message;
    } catch (...) {
        result = Result{};
        result.error = MakeError(ImageErrorCode::kNoMemory, "out of memory");
    }
    return result;
}

// An error whose message names the format: "JPEG: premature end of file".
inline ImageError FormatError(ImageErrorCode code, const char* format, const std::string& what) {
    return MakeError(code, std::string(format) + ": " + what);
}

// A picture with pixels, whose buffer holds every row it claims.
inline bool WellFormed(const RgbImage& image) {
    return !image.Empty() && image.stride >= image.width * 3 &&
           static_cast<int64_t>(image.pixels.size()) / image.stride >= image.height;
}

// Refuses sizes that are not positive or exceed the allowed pixel count.
ImageError CheckPixelCount(int64_t width, int64_t height, int64_t maxPixels);

// Resolution in dots per inch from a value per inch (unit 2) or per centimetre (unit 3).
double DotsPerInch(double value, int unit);

inline uint8_t FromFloat(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 1.0) return 255;
    return static_cast<uint8_t>(std::lrint(v * 255.0));
}

// One colour component blended over the background by an alpha of 0..255.
inline uint8_t OverBackground(uint32_t colour, uint32_t alpha, uint32_t background,
                              bool premultiplied) {
    const uint32_t rest = background * (255u - alpha);
    const uint32_t v =
        premultiplied ? colour + (rest + 127u) / 255u : (colour * alpha + rest + 127u) / 255u;
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

}  // namespace imageio::detail
