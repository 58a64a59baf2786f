/*
 * Converts colour temperature and tint to and from CIE xy, and xy to and from XYZ. Both
 * temperature directions work in CIE 1960 (u, v): they find two neighbouring tabulated lines,
 * interpolate the locus with weight f on the first, and measure tint along the blended line
 * direction. They share the table, BlendedDirection and kTintScale, so a change to one direction
 * has to be matched in the other.
 */
#include "Chromaticity.h"

#include <algorithm>
#include <cmath>

namespace lomo {
namespace {

struct IsotemperatureLine {
    double mired;
    double u;
    double v;
    double slope;
};

// Robertson's isotemperature lines (A. R. Robertson, 1968, as tabulated by Wyszecki and
// Stiles): mired, CIE 1960 u and v on the black-body locus, slope of the line.
constexpr IsotemperatureLine kLines[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

constexpr double kTintScale = -3000.0;

// The unit direction of the blend of two lines' directions, weights f and 1 - f.
void BlendedDirection(const IsotemperatureLine& a, const IsotemperatureLine& b, double f,
                      double* du, double* dv) {
    const double la = std::sqrt(1.0 + a.slope * a.slope);
    const double lb = std::sqrt(1.0 + b.slope * b.slope);
    double u = f / la + (1.0 - f) / lb;
    double v = f * a.slope / la + (1.0 - f) * b.slope / lb;
    const double len = std::sqrt(u * u + v * v);
    *du = u / len;
    *dv = v / len;
}

}  // namespace

ChromaticityXY D50WhiteXY() {
    return {0.3457, 0.3585};
}

ChromaticityXY TemperatureToXY(double temperature, double tint) {
    // The negated test also sends NaN to the white point.
    if (!(temperature > 0)) return D50WhiteXY();
    const double r = 1.0e6 / temperature;
    const double offset = tint / kTintScale;
    int i = 0;
    while (i < 29 && !(kLines[i + 1].mired > r)) ++i;
    const IsotemperatureLine& a = kLines[i];
    const IsotemperatureLine& b = kLines[i + 1];
    const double f = (b.mired - r) / (b.mired - a.mired);
    double u = a.u * f + b.u * (1.0 - f);
    double v = a.v * f + b.v * (1.0 - f);
    double du = 0;
    double dv = 0;
    BlendedDirection(a, b, f, &du, &dv);
    u += offset * du;
    v += offset * dv;
    const double d = u - 4.0 * v + 2.0;
    return {1.5 * u / d, v / d};
}

TemperatureTint XYToTemperature(ChromaticityXY xy) {
    const double denominator = 1.5 - xy.x + 6.0 * xy.y;
    const double u = 2.0 * xy.x / denominator;
    const double v = 3.0 * xy.y / denominator;
    double previous = 0;
    double d = 0;
    int j = 1;
    for (; j <= 30; ++j) {
        const double len = std::sqrt(1.0 + kLines[j].slope * kLines[j].slope);
        const double du = 1.0 / len;
        const double dv = kLines[j].slope / len;
        // Signed distance from line j, positive while the point still lies on the side of larger
        // mired. The first line that is not positive closes the bracket.
        d = (v - kLines[j].v) * du - (u - kLines[j].u) * dv;
        if (d <= 0 || j == 30) break;
        previous = d;
    }
    const double below = std::min(d, 0.0);
    const double f = j == 1 ? 0.0 : -below / (previous - below);
    const IsotemperatureLine& a = kLines[j - 1];
    const IsotemperatureLine& b = kLines[j];
    TemperatureTint out;
    out.temperature = 1.0e6 / (a.mired * f + b.mired * (1.0 - f));
    const double lu = a.u * f + b.u * (1.0 - f);
    const double lv = a.v * f + b.v * (1.0 - f);
    double du = 0;
    double dv = 0;
    BlendedDirection(a, b, f, &du, &dv);
    out.tint = ((u - lu) * du + (v - lv) * dv) * kTintScale;
    return out;
}

Vector3 XYToXYZ(ChromaticityXY xy) {
    double x = std::max(xy.x, 0.01);
    double y = std::max(xy.y, 0.01);
    // Scaling both by the same factor keeps their ratio and leaves 0.01 for z, so Z stays
    // positive.
    if (x + y > 0.99) {
        const double scale = 0.99 / (x + y);
        x *= scale;
        y *= scale;
    }
    return {x / y, 1.0, (1.0 - x - y) / y};
}

ChromaticityXY XYZToXY(const Vector3& xyz) {
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(sum > 0)) return D50WhiteXY();
    return {xyz[0] / sum, xyz[1] / sum};
}

}  // namespace lomo
