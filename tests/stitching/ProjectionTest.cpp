/*
 * Checks the mappings between photo points, viewing rays and the panorama canvas on cylinders, the
 * sphere and the planar type. Points are sent through a mapping and its inverse or compared with
 * values worked out by hand, including the seam, rays behind the camera and rays along an axis. A
 * projection is built from a style and a type. The point passed for output also carries input: its
 * z holds the focal length for a photo or the radius for a canvas, so it has to be set before the
 * call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Mat3.h"
#include "Projection.h"

using namespace stitch;

namespace {

constexpr double kPi = std::numbers::pi;

struct Mat {
    // Row-major: entry (r, c) is m[3 * r + c].
    double m[9];
};

Mat Multiply(const Mat& a, const Mat& b) {
    Mat out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) out.m[3 * r + c] += a.m[3 * r + k] * b.m[3 * k + c];
        }
    }
    return out;
}

// Pan about y, then tilt about x, then roll about z.
Mat Camera(double pan, double tilt, double roll) {
    // The product is yaw * pitch * spin, so applied to a column vector the roll acts first and the
    // pan last.
    const double cp = std::cos(pan), sp = std::sin(pan);
    const double ct = std::cos(tilt), st = std::sin(tilt);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const Mat yaw{{cp, 0, -sp, 0, 1, 0, sp, 0, cp}};
    const Mat pitch{{1, 0, 0, 0, ct, -st, 0, st, ct}};
    const Mat spin{{cr, -sr, 0, sr, cr, 0, 0, 0, 1}};
    return Multiply(Multiply(yaw, pitch), spin);
}

const Mat kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

TEST(Projection, RayConversionsGoBothWays) {
    const CProjection row(0, 1), column(1, 1);
    // Two of the rays have z > 0, behind the viewer, so the inverses must recover the full circle,
    // not just the front half.
    const Point3 rays[] = {{0.3, -0.2, -1.0}, {-0.7, 0.4, -0.2}, {0.5, 0.9, 0.8}, {-0.1, -2, 0.3}};
    for (const Point3& ray : rays) {
        Point3 s, back;
        row.XYZToSpherical(ray, &s);
        row.SphericalToXYZ(s, &back);
        EXPECT_NEAR(back.x, ray.x, 1e-12);
        EXPECT_NEAR(back.y, ray.y, 1e-12);
        EXPECT_NEAR(back.z, ray.z, 1e-12);
        EXPECT_GE(s.y, 0.0);
        EXPECT_LE(s.y, 2 * kPi);
        for (const CProjection* p : {&row, &column}) {
            Point3 c, pano, c2;
            p->XYZToCylindrical(ray, &c);
            p->CylindricalToXYZ(c, &back);
            EXPECT_NEAR(back.x, ray.x, 1e-12);
            EXPECT_NEAR(back.y, ray.y, 1e-12);
            EXPECT_NEAR(back.z, ray.z, 1e-12);
            p->CylindricalToPano(c, &pano);
            p->PanoToCylindrical(pano, &c2);
            EXPECT_NEAR(c2.y, c.y, 1e-12);
            EXPECT_NEAR(c2.z, c.z, 1e-12);
        }
        Point3 planar;
        row.XYZToPlanar(ray, &planar);
        row.PlanarToXYZ(planar, &back);
        EXPECT_NEAR(back.x, ray.x, 1e-12);
        EXPECT_NEAR(back.y, ray.y, 1e-12);
    }
}

TEST(Projection, AzimuthWrapsAtTheForwardDirection) {
    const CProjection p(0, 1);
    const double radius = 500.0;
    Point3 ahead{0, 0, radius}, left{0, 0, radius};
    p.XYZToPano({0, 0, -1}, &ahead);
    // An offset of 1e-3 to the left is an angle of about -1e-3, which wraps to just under a full
    // turn: 3141.59 - 0.5 = 3141.09 on a radius of 500.
    p.XYZToPano({-1e-3, 0, -1}, &left);
    EXPECT_DOUBLE_EQ(ahead.x, 0.0);
    EXPECT_LT(left.x, 2 * kPi * radius);
    EXPECT_GT(left.x, 2 * kPi * radius - 1.0);
    // The column measures the angle around x and puts it into the canvas y.
    const CProjection col(1, 1);
    Point3 down{0, 0, radius};
    col.XYZToPano({0.25, -1e-3, -1}, &down);
    EXPECT_GT(down.y, 2 * kPi * radius - 1.0);
    EXPECT_DOUBLE_EQ(down.x, 0.25);
}

TEST(Projection, CylinderKeepsRadiusSphereTakesTheRayLength) {
    Point3 cyl{0, 0, 300.0}, sph{0, 0, 300.0};
    CProjection(0, 1).XYZToPano({3, 4, -12}, &cyl);
    // The cylinder keeps the radius passed in z; the sphere replaces it with the ray's length,
    // sqrt(9 + 16 + 144) = 13.
    CProjection(3, 2).XYZToPano({3, 4, -12}, &sph);
    EXPECT_DOUBLE_EQ(cyl.z, 300.0);
    EXPECT_DOUBLE_EQ(cyl.y, 4.0);  // the axial coordinate, unscaled
    EXPECT_DOUBLE_EQ(sph.z, 13.0);
}

TEST(Projection, PhotoCentreLandsAtTheOrigin) {
    for (int type : {1, 2}) {
        for (int style : {0, 1, 2, 3}) {
            const CProjection p(style, type);
            // Starting from 7 proves that x and y are written.
            Point3 pano{7, 7, 412.0};
            p.ImageToPano({0, 0, 400.0}, kIdentity.m, &pano);
            EXPECT_NEAR(pano.x, 0.0, 1e-9) << style << " " << type;
            EXPECT_NEAR(pano.y, 0.0, 1e-9) << style << " " << type;
        }
    }
}

TEST(Projection, PlanarTypeLeavesThePanoramaPointAlone) {
    const CProjection p(0, 3);
    // The next three mappings must leave their output untouched, so 11, 22 and the ray's 1
    // survive, while going back to a photo reports failure.
    Point3 pano{11, 22, 33};
    p.ImageToPano({5, 6, 100}, Camera(0.3, 0.1, 0).m, &pano);
    p.XYZToPano({1, 2, -3}, &pano);
    Point3 ray{1, 2, 3};
    p.PanoToXYZ(pano, &ray);
    EXPECT_DOUBLE_EQ(pano.x, 11);
    EXPECT_DOUBLE_EQ(pano.y, 22);
    EXPECT_DOUBLE_EQ(ray.x, 1);
    Point3 photo{0, 0, 100};
    EXPECT_FALSE(p.PanoToImage(pano, kIdentity.m, &photo));
}

TEST(Projection, RoundTripsForRandomRotations) {
    std::mt19937 rng(2008);
    std::uniform_real_distribution<double> angle(-0.6, 0.6), pan(0.0, 2 * kPi), px(-300, 300);
    struct Kind {
        int style, type;
    } kinds[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}};
    for (const Kind& kind : kinds) {
        const CProjection p(kind.style, kind.type);
        for (int trial = 0; trial < 200; ++trial) {
            const Mat m = Camera(pan(rng), angle(rng), angle(rng));
            // Radius and focal length differ, so a mapping that mixes them up fails here.
            const double f = 400.0, radius = 421.7;
            const Point3 photo{px(rng), px(rng) * 0.7, f};
            Point3 pano{0, 0, radius};
            p.ImageToPano(photo, m.m, &pano);
            // z has to hold the focal length before the inverse runs, as it scales the result.
            Point3 back{0, 0, f};
            ASSERT_TRUE(p.PanoToImage(pano, m.m, &back));
            EXPECT_NEAR(back.x, photo.x, 1e-6) << kind.style << " trial " << trial;
            EXPECT_NEAR(back.y, photo.y, 1e-6) << kind.style << " trial " << trial;
            // The cylinder's own inverse agrees wherever the output is the cylinder.
            if (kind.type == 1) {
                Point3 viaCylinder{0, 0, f};
                ASSERT_TRUE(p.CylinderPanoToImage(pano, m.m, &viaCylinder));
                EXPECT_NEAR(viaCylinder.x, photo.x, 1e-6);
            }
        }
    }
}

TEST(Projection, RaysBehindTheCameraHaveNoImage) {
    // Straight behind, and a canvas point opposite the photo on the sphere and the cylinder.
    Point3 photo{0, 0, 500};
    EXPECT_FALSE(CProjection::XYZToImage({0.1, 0.2, 1.0}, kIdentity.m, &photo));
    // Failure sets x to NaN but must keep z: the same point is used again below, and 0.1 * 500 =
    // 50 needs its focal length.
    EXPECT_TRUE(std::isnan(photo.x));
    EXPECT_FALSE(CProjection::XYZToImage({1.0, 0.0, 0.0}, kIdentity.m, &photo));  // q.z = 0
    EXPECT_TRUE(CProjection::XYZToImage({0.1, 0.2, -1.0}, kIdentity.m, &photo));
    EXPECT_DOUBLE_EQ(photo.x, 50.0);
    EXPECT_DOUBLE_EQ(photo.y, 100.0);
    const double radius = 500.0;
    for (const CProjection& p : {CProjection(3, 2), CProjection(0, 1)}) {
        // Half the circumference plus 3 lies just past the opposite direction, so its ray points
        // behind the camera.
        Point3 opposite{0, 0, 500};
        EXPECT_FALSE(p.PanoToImage({kPi * radius + 3, 10, radius}, kIdentity.m, &opposite));
    }
}

TEST(Projection, AxisGuardPutsTheRayAtAQuarterTurn) {
    // A camera looking straight up: its centre ray lies on the cylinder's axis.
    const Mat up = Camera(0, kPi / 2, 0);
    const double radius = 300.0;
    Point3 pano{0, 0, radius};
    // On the axis the ray has no sideways part, so its angle would come from two values near zero.
    // The guard settles on a quarter turn: 300 * pi / 2, about 471.24.
    CProjection(0, 1).ImageToPano({0, 0, 200}, up.m, &pano);
    EXPECT_NEAR(pano.x, radius * kPi / 2, 1e-9);
    // The column's axis is x: a camera looking along +x.
    const Mat side = Camera(-kPi / 2, 0, 0);
    Point3 colPano{0, 0, radius};
    CProjection(1, 1).ImageToPano({0, 0, 200}, side.m, &colPano);
    EXPECT_NEAR(colPano.y, radius * kPi / 2, 1e-9);
    // The zenith of the sphere has a finite azimuth.
    Point3 zenith{0, 0, radius};
    CProjection(3, 2).ImageToPano({0, 0, 200}, up.m, &zenith);
    // Here the quarter turn is the height angle, which is well defined; the azimuth is arbitrary
    // at the pole and only has to be finite.
    EXPECT_TRUE(std::isfinite(zenith.x));
    EXPECT_NEAR(zenith.y, radius * kPi / 2, 1e-9);
}

TEST(Projection, ProjectRotatedUndoesTheTurn) {
    const double axis[3] = {0.0, 0.6, 0.8};
    double a[9];
    AxisAngleToMat3(a, axis, 0.2);
    const Point3 ray{0.1, -0.2, -1.0};
    const Point3 turned{a[0] * ray.x + a[1] * ray.y + a[2] * ray.z,
                        a[3] * ray.x + a[4] * ray.y + a[5] * ray.z,
                        a[6] * ray.x + a[7] * ray.y + a[8] * ray.z};
    Point3 direct{0, 0, 300}, back{0, 0, 300};
    // The ray lands at 0.1 * 300 = 30 and -0.2 * 300 = -60. Undoing the turn of 0.2 about the same
    // axis before projecting must give the same point.
    ASSERT_TRUE(CProjection::XYZToImage(ray, kIdentity.m, &direct));
    ASSERT_TRUE(CProjection::ProjectRotated(turned, kIdentity.m, axis, 0.2, &back));
    EXPECT_NEAR(back.x, direct.x, 1e-9);
    EXPECT_NEAR(back.y, direct.y, 1e-9);
    // The matrix is a rotation about the axis: the axis stays.
    EXPECT_NEAR(a[0] * axis[0] + a[1] * axis[1] + a[2] * axis[2], axis[0], 1e-12);
    EXPECT_NEAR(a[3] * axis[0] + a[4] * axis[1] + a[5] * axis[2], axis[1], 1e-12);
}

TEST(Projection, PlaneMappingMeetsThePhotoPlane) {
    // With the identity rotation the plane at distance R is the photo plane scaled by R / f.
    const double radius = 400.0, f = 400.0;
    for (int style : {0, 1}) {
        const CProjection p(style, 1);
        Point3 photo{0, 0, f};
        ASSERT_TRUE(p.PanoToImagePlane({100, 50, radius}, kIdentity.m, &photo));
        // Each style divides its own wrapped coordinate by the radius: 100 / 400 = 0.25 for style
        // 0, and 400 tan(0.25) is about 102.14; style 1 has 50 / 400 = 0.125, giving about 50.26.
        // The other coordinate carries over unchanged because radius and focal length are equal.
        const double theta = (style == 1 ? 50.0 : 100.0) / radius;
        const double along = style == 1 ? 100.0 : 50.0;
        const double sideways = radius * std::tan(theta);
        EXPECT_NEAR(style == 1 ? photo.y : photo.x, sideways, 1e-9);
        EXPECT_NEAR(style == 1 ? photo.x : photo.y, along, 1e-9);
    }
    // Ill-conditioned plane (m8 = 0): the cylinder point serves.
    const Mat side = Camera(kPi / 2, 0, 0);
    Point3 viaPlane{0, 0, f}, viaCylinder{0, 0, f};
    const CProjection p(0, 1);
    const bool a = p.PanoToImagePlane({300, 20, radius}, side.m, &viaPlane);
    const bool b = p.PanoToImage({300, 20, radius}, side.m, &viaCylinder);
    // Both routes must reach the same verdict; coordinates are compared only when there is an
    // image.
    ASSERT_EQ(a, b);
    if (a) {
        EXPECT_NEAR(viaPlane.x, viaCylinder.x, 1e-9);
    }
}

}  // namespace
