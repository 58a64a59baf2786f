/*
 * Maps points between photos, viewing rays and the unrolled canvas. Towards the canvas, a photo
 * point is rotated into a ray, scaled onto the cylinder or sphere and unrolled; the way back turns
 * the canvas point into a ray, applies the inverse rotation and projects it centrally into the
 * photo. The third coordinate of an output point often serves as input, so callers must set the
 * radius or focal length in it before the call. The methods change no member: type picks the
 * surface and orientation picks the cylinder's axis.
 */
#include "Projection.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "Mat3.h"

namespace stitch {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Angle of (along, -forward) in [0, 2 pi]: acos of the forward share, mirrored when the
// sideways component is negative. A direction on the axis has no angle; 0 keeps it finite.
double AngleAround(double side, double z, double r) {
    // The negated test also catches a NaN length.
    if (!(r > 0.0)) return 0.0;
    double c = -z / r;
    // Rounding can push the quotient just past 1, where acos would give NaN.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    const double theta = std::acos(c);
    return side < 0.0 ? kTwoPi - theta : theta;
}

}  // namespace

void CProjection::SphericalToXYZ(const Point3& s, Point3* ray) const {
    const double r = s.x, theta = s.y, phi = s.z;
    ray->x = r * std::cos(phi) * std::sin(theta);
    ray->y = r * std::sin(phi);
    ray->z = -r * std::cos(phi) * std::cos(theta);
}

void CProjection::XYZToSpherical(const Point3& ray, Point3* s) const {
    const double rho = std::sqrt(ray.x * ray.x + ray.z * ray.z);
    s->x = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    s->y = AngleAround(ray.x, ray.z, rho);
    if (rho > 0.0) {
        s->z = std::atan(ray.y / rho);
    } else {
        // Straight up or down (or no direction at all).
        s->z = ray.y > 0.0 ? std::numbers::pi / 2 : ray.y < 0.0 ? -std::numbers::pi / 2 : 0.0;
    }
}

// The ray needs a nonzero z. Forward rays have negative z, so u and v change sign: x = 1, z = -2
// gives u = -0.5, and PlanarToXYZ multiplies it back to 1.
void CProjection::XYZToPlanar(const Point3& ray, Point3* p) const {
    p->x = ray.z;
    p->y = ray.x / ray.z;
    p->z = ray.y / ray.z;
}

void CProjection::PlanarToXYZ(const Point3& p, Point3* ray) const {
    ray->x = p.y * p.x;
    ray->y = p.z * p.x;
    ray->z = p.x;
}

void CProjection::CylindricalToXYZ(const Point3& c, Point3* ray) const {
    const double r = c.x, theta = c.y, h = c.z;
    if (Column()) {
        ray->x = h;
        ray->y = r * std::sin(theta);
    } else {
        ray->x = r * std::sin(theta);
        ray->y = h;
    }
    ray->z = -r * std::cos(theta);
}

void CProjection::XYZToCylindrical(const Point3& ray, Point3* c) const {
    const double side = Column() ? ray.y : ray.x;
    const double r = std::sqrt(side * side + ray.z * ray.z);
    c->x = r;
    c->y = AngleAround(side, ray.z, r);
    c->z = Column() ? ray.x : ray.y;
}

void CProjection::PanoToCylindrical(const Point3& pano, Point3* c) const {
    const double a = Column() ? pano.y : pano.x;
    const double b = Column() ? pano.x : pano.y;
    c->x = pano.z;
    // Arc length over radius gives the angle: 157 on a radius of 100 is 1.57 radians, a quarter
    // turn. The radius must not be zero.
    c->y = a / pano.z;
    c->z = b;
}

void CProjection::CylindricalToPano(const Point3& c, Point3* pano) const {
    const double arc = c.x * c.y;
    pano->x = Column() ? c.z : arc;
    pano->y = Column() ? arc : c.z;
    pano->z = c.x;
}

// Types other than 1 and 2 write nothing, so the caller must preset the ray, as PanoToImage does.
void CProjection::PanoToXYZ(const Point3& pano, Point3* ray) const {
    const double radius = pano.z;
    if (type == 1) {
        const double theta = (Column() ? pano.y : pano.x) / radius;
        const double along = Column() ? pano.x : pano.y;
        const double side = radius * std::sin(theta);
        ray->x = Column() ? along : side;
        ray->y = Column() ? side : along;
        ray->z = -radius * std::cos(theta);
    } else if (type == 2) {
        const double theta = pano.x / radius, phi = pano.y / radius;
        ray->x = radius * std::cos(phi) * std::sin(theta);
        ray->y = radius * std::sin(phi);
        ray->z = -radius * std::cos(phi) * std::cos(theta);
    }
}

void CProjection::XYZToPano(const Point3& ray, Point3* pano) const {
    if (type == 1) {
        Point3 c;
        XYZToCylindrical(ray, &c);
        // The arc uses the caller's radius but the axial coordinate is copied, so the two agree in
        // scale only if the ray already ends on the cylinder; ImageToPano sees to that.
        const double arc = c.y * pano->z;
        pano->x = Column() ? c.z : arc;
        pano->y = Column() ? arc : c.z;
    } else if (type == 2) {
        Point3 s;
        XYZToSpherical(ray, &s);
        pano->x = s.y * s.x;
        pano->y = s.z * s.x;
        pano->z = s.x;
    }
}

Point3 CProjection::Rotate(const Point3& p, const double m[9]) {
    // The minus turns the positive focal length into the forward direction: with the identity
    // matrix (0, 0, f) becomes (0, 0, -f).
    return {m[0] * p.x + m[1] * p.y - m[2] * p.z, m[3] * p.x + m[4] * p.y - m[5] * p.z,
            m[6] * p.x + m[7] * p.y - m[8] * p.z};
}

bool CProjection::XYZToImage(const Point3& ray, const double m[9], Point3* photo) {
    // Multiplies by the transpose of m, which for a rotation is its inverse, taking the ray back
    // into camera space.
    const double qx = m[0] * ray.x + m[3] * ray.y + m[6] * ray.z;
    const double qy = m[1] * ray.x + m[4] * ray.y + m[7] * ray.z;
    const double qz = m[2] * ray.x + m[5] * ray.y + m[8] * ray.z;
    // Only rays in front of the camera (q.z < 0) meet the photo; behind it the central
    // projection would land on a mirrored ghost.
    if (!(qz < 0.0)) {
        photo->x = kNaN;
        photo->y = kNaN;
        return false;
    }
    const double f = photo->z;
    photo->x = -f * qx / qz;
    photo->y = -f * qy / qz;
    return std::isfinite(photo->x) && std::isfinite(photo->y);
}

void CProjection::ImageToPano(const Point3& photo, const double m[9], Point3* pano) const {
    Point3 ray = Rotate(photo, m);
    const double radius = pano->z;
    double rho = radius;
    if (type == 1) {
        rho = Column() ? std::sqrt(ray.y * ray.y + ray.z * ray.z)
                       : std::sqrt(ray.x * ray.x + ray.z * ray.z);
    } else if (type == 2) {
        rho = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    }
    // A ray on the axis (or no ray) has no direction to scale.
    if (rho < 0.01) {
        if (type == 1 && Column()) {
            ray.y = 0.01;
            ray.z = 0.0;
        } else if (type == 1) {
            ray.x = 0.01;
            ray.z = 0.0;
        } else if (type == 2) {
            ray = {0.0, 0.01, 0.0};
        }
        rho = 0.01;
    }
    // Brings the ray onto the surface, axial part included. On an upright cylinder with R = 1000,
    // the ray (300, 200, -400) has rho 500 and scale 2, so it becomes (600, 400, -800), at canvas
    // height 400.
    const double scale = radius / rho;
    ray.x *= scale;
    ray.y *= scale;
    ray.z *= scale;
    XYZToPano(ray, pano);
}

bool CProjection::PanoToImage(const Point3& pano, const double m[9], Point3* photo) const {
    // A type without a canvas leaves the ray unset: no image.
    Point3 ray{kNaN, kNaN, kNaN};
    PanoToXYZ(pano, &ray);
    return XYZToImage(ray, m, photo);
}

bool CProjection::CylinderPanoToImage(const Point3& pano, const double m[9], Point3* photo) const {
    const CProjection cylinder(orientation, 1);
    return cylinder.PanoToImage(pano, m, photo);
}

bool CProjection::ProjectRotated(const Point3& ray, const double m[9], const double axis[3],
                                 double angle, Point3* photo) {
    double a[9];
    AxisAngleToMat3(a, axis, angle);
    return ProjectTurnedBack(ray, m, a, photo);
}

bool CProjection::ProjectTurnedBack(const Point3& ray, const double m[9], const double turn[9],
                                    Point3* photo) {
    // turn^T ray: the ray turned by the opposite rotation.
    const Point3 q{turn[0] * ray.x + turn[3] * ray.y + turn[6] * ray.z,
                   turn[1] * ray.x + turn[4] * ray.y + turn[7] * ray.z,
                   turn[2] * ray.x + turn[5] * ray.y + turn[8] * ray.z};
    return XYZToImage(q, m, photo);
}

// Replaces the cylinder point by the one on the photo's plane with the same angle and axial
// coordinate. The plane holds the points whose product with the third column of m is -R; putting x
// = t * sn, z = -t * cs into that equation gives t = (-R - m[5] * y) / d.
bool CProjection::PanoToImagePlane(const Point3& pano, const double m[9], Point3* photo) const {
    const double radius = pano.z;
    Point3 p;
    if (!Column()) {
        const double theta = pano.x / radius;
        const double sn = std::sin(theta), cs = std::cos(theta);
        const double d = m[2] * sn - m[8] * cs;
        if (std::fabs(d) >= 1e-6 && std::fabs(m[8]) >= 1e-6) {
            p.x = (-radius - m[5] * pano.y) * sn / d;
            p.y = pano.y;
            p.z = (-radius - m[2] * p.x - m[5] * p.y) / m[8];
        } else {
            // When d or m[8] is nearly zero the division would blow up, so the point on the
            // cylinder itself is used.
            p = {radius * sn, pano.y, -radius * cs};
        }
    } else {
        const double theta = pano.y / radius;
        const double sn = std::sin(theta), cs = std::cos(theta);
        const double d = m[5] * sn - m[8] * cs;
        p.x = pano.x;
        if (std::fabs(d) >= 1e-6 && std::fabs(m[8]) >= 1e-6) {
            p.y = (-radius - m[2] * p.x) * sn / d;
            p.z = (-radius - m[2] * p.x - m[5] * p.y) / m[8];
        } else {
            p.y = radius * sn;
            p.z = -radius * cs;
        }
    }
    return XYZToImage(p, m, photo);
}

}  // namespace stitch
