#pragma once

#include <cstdint>

#include "Chromaticity.h"
#include "LomoImage.h"
#include "Matrix3.h"

// White balance by colour temperature and tint: Bradford adaptation of the chosen light's
// white to D50 in linear sRGB, applied per pixel in 12-bit linear light.
namespace lomo {

struct WhiteBalanceContext {
    std::uint16_t decode8[256];  // sRGB byte -> 12-bit linear
    std::uint8_t encode8[4096];  // 12-bit linear -> sRGB byte
};

enum WhiteBalanceMode : std::int32_t {
    kWhiteBalanceNeutral = 0,
    kWhiteBalanceAuto = 1,
    kWhiteBalanceCustom = 8,  // modes 2..7 are fixed settings
};

struct WhiteBalanceSetting {
    std::int32_t mode = kWhiteBalanceNeutral;
    std::int32_t temperature = 5000;
    std::int32_t tint = 10;
};

// A matrix over linear blue, green, red and the level each channel is lowered to first.
struct WhiteBalanceTransform {
    Matrix3 matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vector3 clip{1, 1, 1};  // blue, green, red
};

std::int32_t CreateGammaTables(WhiteBalanceContext** context);
// Frees a context; none is accepted.
std::int32_t FreeGammaTables(WhiteBalanceContext* context);

// Settles the light for the setting, builds its transform and applies it to a format-1
// image in place. -2 (and nothing changed) without a context or for another format.
// preMap, when given, maps every byte first (a brightness curve, say) in the same sweep.
std::int32_t ApplyWhiteBalance(WhiteBalanceContext* context, WhiteBalanceSetting setting,
                               const LomoImage& image, const std::uint8_t* preMap = nullptr);

// Settles the temperature and tint for the mode and builds the transform (SetWhiteBalance);
// the transform built is also handed back when `built` is given. -2 for an unknown mode.
std::int32_t SelectWhiteBalance(std::int32_t mode, std::int32_t temperature, std::int32_t tint,
                                const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t stride, const std::uint16_t* decode8,
                                WhiteBalanceTransform* built = nullptr);

// Builds and stores the process-wide transform; 5000 K with tint 10 is the identity.
WhiteBalanceTransform SetWhiteBalance(std::int32_t temperature, std::int32_t tint);
// The transform the last SetWhiteBalance stored.
WhiteBalanceTransform CurrentWhiteBalanceTransform();

WhiteBalanceTransform BuildWhiteBalanceTransform(ChromaticityXY white);
// Bradford adaptation: colours seen under white 1 to the same colours under white 2.
Matrix3 MapWhiteMatrix(ChromaticityXY white1, ChromaticityXY white2);

// Grey-world gains over whole 128 x 128 blocks of near-neutral colour; -201 when the block
// sums cannot be obtained.
std::int32_t EstimateWhiteBalance(double* blueGain, double* greenGain, double* redGain,
                                  const std::uint8_t* pixels, std::int32_t width,
                                  std::int32_t height, std::int32_t stride,
                                  const std::uint16_t* decode8);

ChromaticityXY NeutralToXY(double r, double g, double b);

struct WhiteBalanceTemperature {
    std::int32_t temperature = 5000;
    std::int32_t tint = 10;
};
// Rounded to 50 K and a whole tint, limited to 2000..12000 and -150..150.
WhiteBalanceTemperature NeutralToTemperature(double redGain, double greenGain, double blueGain);

// Every channel byte of a format-1 image from linear to sRGB encoding, and back.
std::int32_t ConvertLinearToSRGB(const LomoImage& image);
std::int32_t ConvertSRGBToLinear(const LomoImage& image);

inline constexpr std::int32_t kMinTemperature = 2000;
inline constexpr std::int32_t kMaxTemperature = 12000;
inline constexpr std::int32_t kMinTint = -150;
inline constexpr std::int32_t kMaxTint = 150;

}  // namespace lomo
