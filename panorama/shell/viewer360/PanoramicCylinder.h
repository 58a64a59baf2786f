// The ring the panorama is drawn on: the inside of a cylinder of radius 1 round the camera,
// the picture's width once round it, its height from the picture's aspect (2 pi height /
// width) so that a pixel covers as much height as width and nothing is stretched. One
// triangle strip per texture tile; tiles meet at vertices computed from the same pixel column,
// so no crack opens between them.
#pragma once

#include <vector>

#include "PanoramicTexturePlan.h"

struct PanoramicVertex {
    float x, y, z;  // on the cylinder; y up, the picture's top at +halfHeight
    float s, t;     // in the tile's texture (t = 0 at its first row, the top)
};

struct PanoramicStrip {
    int tile = 0;   // index into the plan's tiles
    int first = 0;  // first vertex of the strip
    int count = 0;  // vertices (two per column of the strip)
};

class PanoramicCylinder {
  public:
    // Columns round the whole ring: fine enough that the flat pieces never show.
    static constexpr int kDefaultSegments = 256;

    static PanoramicCylinder make(const PanoramicTexturePlan& plan,
                                  int segments = kDefaultSegments);

    // Half the ring's height at radius 1: pi * height / width.
    float halfHeight = 0.0f;
    std::vector<PanoramicVertex> vertices;
    std::vector<PanoramicStrip> strips;

    int triangleCount() const;
};
