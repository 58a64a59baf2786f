#pragma once

#include "Matrix3.h"

// Chromaticities, colour temperature and tint.
namespace lomo {

struct ChromaticityXY {
    double x = 0;
    double y = 0;
};

struct TemperatureTint {
    double temperature = 0;
    double tint = 0;
};

ChromaticityXY D50WhiteXY();

// Robertson's method; the tint moves the point along the isotemperature line by tint / -3000
// in CIE 1960 (u, v).
ChromaticityXY TemperatureToXY(double temperature, double tint);
TemperatureTint XYToTemperature(ChromaticityXY xy);

// (X, Y, Z) with Y = 1; x and y are kept at least 0.01 and their sum at most 0.99.
Vector3 XYToXYZ(ChromaticityXY xy);
// The D50 white when X + Y + Z is not positive.
ChromaticityXY XYZToXY(const Vector3& xyz);

}  // namespace lomo
