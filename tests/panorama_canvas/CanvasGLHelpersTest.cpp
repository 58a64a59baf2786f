// The two GL helpers against a real compatibility context (Mesa under Xvfb).
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <array>
#include <memory>

#include "PPGeometry.h"

namespace {

// Checks the two helpers by what they leave in the GL state, read back with glGetFloatv, not by
// what they return. The fixture makes a new compatibility context current for each test, so a test
// starts from GL's default state. Where no context can be made, the tests are skipped and do not
// fail.
constexpr unsigned kModelviewMatrix = 0x0BA6;  // GL_MODELVIEW_MATRIX
constexpr unsigned kColorClearValue = 0x0C22;  // GL_COLOR_CLEAR_VALUE

class CanvasGLHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        QSurfaceFormat format;
        // The modelview matrix and its stack do not exist in a core profile.
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            GTEST_SKIP() << "no OpenGL context on this display";
    }
    void TearDown() override { context.doneCurrent(); }

    // Sixteen floats hold a whole matrix. A clear colour fills only the first four and the rest
    // stay zero.
    std::array<float, 16> get(unsigned what) {
        std::array<float, 16> values{};
        context.functions()->glGetFloatv(what, values.data());
        return values;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
};

}  // namespace

TEST_F(CanvasGLHelpers, ClearColourIsTheColoursComponents) {
    glSetForClear(QColor(255, 0, 0, 51));
    const std::array<float, 16> c = get(kColorClearValue);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    // 51 of 255 is 0.2.
    EXPECT_NEAR(c[3], 0.2f, 1e-6);
    // An invalid colour must clear to transparent, so alpha is 0 and not the 1 of opaque black.
    glSetForClear(QColor());
    EXPECT_EQ(get(kColorClearValue)[3], 0.0f);
}

TEST_F(CanvasGLHelpers, MultMatrixMultipliesTheCurrentMatrix) {
    // The modelview matrix starts as the identity; shift, then scale on top of it.
    PP_GLMultMatrix({1, 0, 10, 0, 1, 20});
    PP_GLMultMatrix({2, 0, 0, 0, 3, 0});
    const std::array<float, 16> m = get(kModelviewMatrix);
    const std::array<float, 16> expected =
        PP_GLMatrix(PP_MatrixConcat({1, 0, 10, 0, 1, 20}, {2, 0, 0, 0, 3, 0}));
    EXPECT_EQ(m, expected);
    // In column order the x shift is element 12. It stays 10, not 20, because the scale acts on
    // points before the shift.
    EXPECT_EQ(m[12], 10.0f);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[5], 3.0f);
}
