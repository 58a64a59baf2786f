/*
 * Evaluates the sRGB curves and samples them into integer tables. The public fill functions differ
 * only in curve and entry type and share FillTable.
 */
#include "SRGBTransfer.h"

#include <cmath>

namespace lomo {

double SRGBDecode(double x) {
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double SRGBEncode(double x) {
    return x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

namespace {

template <typename T>
void FillTable(T* table, std::int32_t entries, double scale, double (*f)(double)) {
    // A double, so that i / last is a fraction and not an integer division. At least 2 entries are
    // needed, or the divisor is 0.
    const double last = entries - 1;
    for (std::int32_t i = 0; i < entries; ++i) {
        table[i] = static_cast<T>(std::trunc(f(i / last) * scale + 0.5));
    }
}

}  // namespace

void FillDecodeTable(std::uint16_t* table, std::int32_t entries, double scale) {
    FillTable(table, entries, scale, SRGBDecode);
}

void FillDecodeTable(std::uint8_t* table, std::int32_t entries, double scale) {
    FillTable(table, entries, scale, SRGBDecode);
}

void FillEncodeTable(std::uint16_t* table, std::int32_t entries, double scale) {
    FillTable(table, entries, scale, SRGBEncode);
}

void FillEncodeTable(std::uint8_t* table, std::int32_t entries, double scale) {
    FillTable(table, entries, scale, SRGBEncode);
}

void FillByteTables(std::uint16_t* decode8, std::uint8_t* encode8) {
    // Decoded values span 0..4095, so each is a valid index into encode8: byte 255 gives 4095,
    // which encodes to 255.
    FillDecodeTable(decode8, 256, 4095.0);
    FillEncodeTable(encode8, 4096, 255.0);
}

}  // namespace lomo
