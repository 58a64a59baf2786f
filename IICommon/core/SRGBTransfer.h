#pragma once

#include <cstdint>

// The sRGB transfer functions on 0..1 and the integer tables built from them. With these
// break points a byte decoded to 12-bit linear light and encoded again comes back unchanged.
namespace lomo {

double SRGBDecode(double x);  // sRGB-encoded to linear
double SRGBEncode(double x);  // linear to sRGB-encoded

// Entry i of a table with `entries` entries is trunc(f(i / (entries - 1)) x scale + 0.5).
void FillDecodeTable(std::uint16_t* table, std::int32_t entries, double scale);
void FillDecodeTable(std::uint8_t* table, std::int32_t entries, double scale);
void FillEncodeTable(std::uint16_t* table, std::int32_t entries, double scale);
void FillEncodeTable(std::uint8_t* table, std::int32_t entries, double scale);

// The 8-bit pair: 256 bytes to 12-bit linear, and 4096 linear values back to bytes.
void FillByteTables(std::uint16_t* decode8, std::uint8_t* encode8);

}  // namespace lomo
