#pragma once

#include <cstdint>
#include <memory>

// A packed 24-bit picture, top row first, pixels blue-green-red, rows padded to 4 bytes.
// The four fields are read and written directly; the object owns imageData.
class IIBGRData {
  public:
    ~IIBGRData();
    IIBGRData(const IIBGRData&) = delete;
    IIBGRData& operator=(const IIBGRData&) = delete;

    // A buffer of width x height with uncleared pixels. None when the size is negative,
    // a row would not fit 32 bits or the memory cannot be obtained; a width or height
    // of 0 gives a buffer without pixels.
    static std::unique_ptr<IIBGRData> bgrData(std::int32_t width, std::int32_t height);

    // A byte-for-byte copy, spare row bytes included; none when memory runs out.
    std::unique_ptr<IIBGRData> clone() const;

    // imageLineBytes x imageHeight, in 64 bits.
    std::int64_t byteCount() const;

    std::uint8_t* imageData = nullptr;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t imageLineBytes = 0;

  private:
    IIBGRData() = default;
};
