#pragma once

#include <cstdint>

#include "LomoImage.h"

// Brightness in linear light: decode sRGB through tables, map through a curve, encode back.
namespace lomo {

struct ExposureState {
    std::uint8_t encode8[4096];        // 12-bit linear -> sRGB byte
    std::uint16_t decode8[256];        // sRGB byte -> 12-bit linear
    std::uint16_t encode16[65536];     // 16-bit linear -> 16-bit sRGB
    std::uint16_t decode16[65536];     // 16-bit sRGB -> 16-bit linear
    std::uint16_t autoCurve[4096];     // automatic exposure curve
    std::uint16_t brightness12[4096];  // linear in, linear out
    std::uint8_t contrast8[256];
    std::uint16_t brightness16[65536];
    std::uint16_t contrast16[65536];
    std::uint32_t histogram[4][256];  // blue, green, red, luma
    double gain = 1.0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Stores a new state with its encode and decode tables filled; -201 (and nothing stored)
// when memory cannot be obtained.
std::int32_t CreateExposure(ExposureState** state);

// Frees a state; none is accepted, so an engine that never brightened can be destroyed.
std::int32_t FreeExposure(ExposureState* state);

// Brightness b > 0 brightens, b < 0 darkens; formats 1..4. -2 without a state or for any
// other format.
std::int32_t ApplyBrightness(ExposureState* state, std::int32_t brightness, const LomoImage& image);

// The brightness of an 8-bit sample as one byte map: decode, curve, encode. Overwrites the
// state's 12-bit curve; -2 without a state.
std::int32_t BuildBrightnessByteMap(ExposureState* state, std::int32_t brightness,
                                    std::uint8_t map[256]);

// Every pixel byte of a 24-bit picture through a byte map.
void ApplyByteMap(const LomoImage& image, const std::uint8_t map[256]);

// Fill the 4096- or 65536-entry curve for brightness b.
std::int32_t BuildBrightnessCurve(std::uint16_t* curve, std::int32_t brightness);
std::int32_t BuildBrightnessCurve16(std::uint16_t* curve, std::int32_t brightness);

}  // namespace lomo
