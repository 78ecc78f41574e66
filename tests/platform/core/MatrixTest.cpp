/*
 * Checks the 4x4 matrix against independent arithmetic: storage layout, composition from position,
 * rotation and scale, inversion and perspective projection. One table of transforms feeds both the
 * composition and the inverse tests, so a row added there is covered by both. Vectors are columns,
 * multiplied on the right, which means the rightmost factor of a product acts first.
 */
#include <gtest/gtest.h>

#include "platform/core/Matrix4x4.h"
#include "support/ExpectNear.h"

namespace {

// Compares all 16 elements and names the row and column of each mismatch.
void ExpectIdentity(const Matrix4x4& m)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(m(row, col), row == col ? 1.0f : 0.0f, 1e-5f) << row << "," << col;
}

struct TrsCase {
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
};

// The mirrored row has a negative determinant, -1 * 1 * 2 = -2, but can still be inverted.
const TrsCase kTrsCases[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {2, 2, 2}},
    {{-5, 0.5f, 10}, {30, -45, 120}, {1, 3, 0.5f}},
    {{100, -20, 7}, {89, 10, 0}, {-1, 1, 2}},  // mirrored
};

}  // namespace

TEST(Matrix4x4Test, StorageIsColumnMajor)
{
    Matrix4x4 t = Matrix4x4::Translate(Vector3(1, 2, 3));
    // An element sits at row + 4 * column, so the translation in column 3 starts at index 12.
    // Likewise index 7 below is row 3 of column 1.
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_EQ(t(0, 3), 1.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(0), Vector4(1, 0, 0, 1));
    EXPECT_EQ(t.GetPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(t.transpose().GetRow(3), Vector4(1, 2, 3, 1));
    Matrix4x4 m;
    m.SetColumn(1, Vector4(5, 6, 7, 8));
    EXPECT_EQ(m(2, 1), 7.0f);
    EXPECT_EQ(m.m[7], 8.0f);
}

TEST(Matrix4x4Test, TrsMatchesRotateScaleTranslate)
{
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}};
    for (const TrsCase& c : kTrsCases) {
        Quaternion rot = Quaternion::Euler(c.euler);
        Matrix4x4 trs = Matrix4x4::TRS(c.position, rot, c.scale);
        Matrix4x4 composed = Matrix4x4::Translate(c.position) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(c.scale);
        for (const Vector3& p : points) {
            // Scale comes first, then rotation, then translation; another order gives different
            // points once the scale is uneven.
            Vector3 expected = rot * Vector3::Scale(c.scale, p) + c.position;
            ExpectNear(trs.MultiplyPoint(p), expected);
            ExpectNear(trs.MultiplyPoint3x4(p), expected);
            ExpectNear(composed.MultiplyPoint3x4(p), expected);
            // Directions ignore the translation, so the position is left out of the expected
            // value.
            ExpectNear(trs.MultiplyVector(p), rot * Vector3::Scale(c.scale, p));
        }
        EXPECT_EQ(trs.GetPosition(), c.position);
    }
}

TEST(Matrix4x4Test, InverseUndoesTrs)
{
    for (const TrsCase& c : kTrsCases) {
        Matrix4x4 trs = Matrix4x4::TRS(c.position, Quaternion::Euler(c.euler), c.scale);
        ExpectIdentity(trs * trs.inverse());
        ExpectIdentity(trs.inverse() * trs);
        // A looser tolerance, since rounding errors from both transforms add up, most of all with
        // a position as large as 100.
        ExpectNear(trs.inverse().MultiplyPoint(trs.MultiplyPoint(Vector3(4, 5, 6))), Vector3(4, 5, 6), 1e-3f);
    }
    ExpectIdentity(Matrix4x4::identity.inverse());
    // Singular: a zero scale cannot be undone.
    EXPECT_EQ(Matrix4x4::Scale(Vector3(1, 0, 1)).inverse(), Matrix4x4::zero);
    EXPECT_NEAR(Matrix4x4::Scale(Vector3(2, 3, 4)).determinant(), 24.0f, 1e-5f);
}

TEST(Matrix4x4Test, PerspectiveMapsLeftHandedFrustumToClipCube)
{
    const float fovY = 90.0f, aspect = 2.0f, zNear = 0.5f, zFar = 100.0f;
    Matrix4x4 p = Matrix4x4::Perspective(fovY, aspect, zNear, zFar);
    // With 90 degrees vertical fov the frustum edge at depth z is y = z and x = aspect * z.
    struct Case {
        Vector3 view, ndc;
    };
    // Depth is not linear between the planes, so the two middle rows take their z from the matrix
    // itself and really test only x and y. At depth 10 the edges lie at y = 10 and x = 2 * 10 =
    // 20.
    const Case cases[] = {
        {{0, 0, zNear}, {0, 0, -1}},
        {{0, 0, zFar}, {0, 0, 1}},
        {{0, 10, 10}, {0, 1, p.MultiplyPoint(Vector3(0, 0, 10)).z}},
        {{-20, 0, 10}, {-1, 0, p.MultiplyPoint(Vector3(0, 0, 10)).z}},
    };
    for (const Case& c : cases) ExpectNear(p.MultiplyPoint(c.view), c.ndc);
    EXPECT_EQ((p * Vector4(1, 2, 7, 1)).w, 7.0f);  // w is the forward distance
    // A zero angle, a zero aspect or equal planes would lead to a division by zero; identity is
    // the agreed fallback.
    EXPECT_EQ(Matrix4x4::Perspective(0.0f, aspect, zNear, zFar), Matrix4x4::identity);
    EXPECT_EQ(Matrix4x4::Perspective(fovY, 0.0f, zNear, zFar), Matrix4x4::identity);
    EXPECT_EQ(Matrix4x4::Perspective(fovY, aspect, 1.0f, 1.0f), Matrix4x4::identity);
}
