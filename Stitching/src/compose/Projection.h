// CProjection: the geometry between a photo's pixels at one pyramid level, 3-D viewing rays
// and the panorama canvas (an unrolled cylinder or sphere).
//
// Rays: x along a photo's rows, y along its columns, forward is -z.
// Photo point (x, y, f): pixel position from the photo's centre, focal length third.
// Panorama point (x, y, R): canvas position, radius of the cylinder or sphere third.
// Matrices are camera rotations (camera rays into viewing space), nine doubles row-major.
#pragma once

#include <cstdint>

namespace stitch {

struct Point3 {
    double x;
    double y;
    double z;
};

class CProjection {
  public:
    // style: the handle's stitch style (1, the vertical column, turns the cylinder's axis onto
    // x); outputType: 1 cylindrical, 2 spherical, anything else leaves panorama points alone.
    CProjection(int32_t style, int32_t outputType) : orientation(style), type(outputType) {}

    // Ray <-> (r, theta, phi); theta in [0, 2 pi] from -z toward +x.
    void SphericalToXYZ(const Point3& s, Point3* ray) const;
    void XYZToSpherical(const Point3& ray, Point3* s) const;
    // Ray <-> (d, u, v) = (z, x / z, y / z).
    void XYZToPlanar(const Point3& ray, Point3* p) const;
    void PlanarToXYZ(const Point3& p, Point3* ray) const;
    // Ray <-> (r, theta, h) around the cylinder's axis.
    void CylindricalToXYZ(const Point3& c, Point3* ray) const;
    void XYZToCylindrical(const Point3& ray, Point3* c) const;
    void PanoToCylindrical(const Point3& pano, Point3* c) const;
    void CylindricalToPano(const Point3& c, Point3* pano) const;

    // Canvas point -> ray on the cylinder or sphere of radius pano.z.
    void PanoToXYZ(const Point3& pano, Point3* ray) const;
    // Ray -> canvas point. Cylinder: the caller's pano->z (R) is read and kept, the ray's
    // axial coordinate is copied unscaled. Sphere: pano->z becomes the ray's length.
    void XYZToPano(const Point3& ray, Point3* pano) const;

    // M (p.x, p.y, -p.z): the viewing-space ray of a photo point.
    static Point3 Rotate(const Point3& p, const double m[9]);
    // Ray -> photo point with the caller's photo->z (f). A ray behind the camera has no image:
    // the point becomes NaN and the answer is false (never a mirrored position).
    static bool XYZToImage(const Point3& ray, const double m[9], Point3* photo);
    // Photo point -> canvas point with the caller's pano->z (R).
    void ImageToPano(const Point3& photo, const double m[9], Point3* pano) const;
    // Canvas point -> photo point (f given); false when the canvas point has no image.
    bool PanoToImage(const Point3& pano, const double m[9], Point3* photo) const;
    // As PanoToImage, always through the cylinder.
    bool CylinderPanoToImage(const Point3& pano, const double m[9], Point3* photo) const;
    // The ray turned back by angle about the unit axis, then into the photo (f given).
    static bool ProjectRotated(const Point3& ray, const double m[9], const double axis[3],
                               double angle, Point3* photo);
    // As ProjectRotated with the rotation given as a matrix.
    static bool ProjectTurnedBack(const Point3& ray, const double m[9], const double turn[9],
                                  Point3* photo);
    // Canvas point -> photo point through the photo's plane at distance R (f given).
    bool PanoToImagePlane(const Point3& pano, const double m[9], Point3* photo) const;

    int32_t orientation;
    int32_t type;

  private:
    bool Column() const { return orientation == 1; }
};

}  // namespace stitch
