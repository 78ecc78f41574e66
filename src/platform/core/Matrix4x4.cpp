/*
 * Does the arithmetic of 4x4 transforms: building them from position, rotation, scale or a field
 * of view, combining and inverting them, and applying them to points and directions. A column's
 * four elements lie side by side in m, while those of a row are 4 apart, and the index sums
 * throughout depend on that layout. TRS leaves a bottom row of 0, 0, 0, 1, which the affine
 * shortcut takes for granted; a projection does not, so its points must go through MultiplyPoint.
 * The determinant and the inverse share one cofactor routine.
 */
#include "platform/core/Matrix4x4.h"

#include <cassert>
#include <cmath>

Vector4 Matrix4x4::GetColumn(int column) const
{
    // The check vanishes in builds with NDEBUG, so callers must keep the index in 0..3 themselves;
    // the same holds for the other accessors here.
    assert(column >= 0 && column < 4);
    const float* c = &m[column * 4];
    return {c[0], c[1], c[2], c[3]};
}

void Matrix4x4::SetColumn(int column, const Vector4& v)
{
    assert(column >= 0 && column < 4);
    float* c = &m[column * 4];
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
    c[3] = v.w;
}

Vector4 Matrix4x4::GetRow(int row) const
{
    assert(row >= 0 && row < 4);
    // Row 1, for example, is m[1], m[5], m[9] and m[13].
    return {m[row], m[4 + row], m[8 + row], m[12 + row]};
}

void Matrix4x4::SetRow(int row, const Vector4& v)
{
    assert(row >= 0 && row < 4);
    m[row] = v.x;
    m[4 + row] = v.y;
    m[8 + row] = v.z;
    m[12 + row] = v.w;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const
{
    // A w of 1 lets the translation column take part.
    Vector4 r = *this * Vector4(p, 1.0f);
    // With a Perspective matrix w is the view depth, so this is a point in the plane of the eye,
    // which has no projected position.
    if (r.w == 0.0f) return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const
{
    // Agrees with MultiplyPoint only when the bottom row is 0, 0, 0, 1, since w is never computed.
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const
{
    // Leaves out m[12] to m[14], so moving an object does not change its directions. Lengths do
    // change with scale, and under uneven scale a normal does not stay perpendicular to its
    // surface.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b)
{
    Matrix4x4 r = Matrix4x4::zero;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            // Row of a times column of b, so a * b applies b first: Translate by 3 times Scale by
            // 2 takes x = 1 to 5, the other order to 8.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v)
{
    Vector4 r;
    for (int row = 0; row < 4; ++row)
        r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
    return r;
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b)
{
    // Compares exactly, without tolerance: results that differ by rounding are unequal, and a
    // matrix holding NaN does not even equal itself.
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

Matrix4x4 Matrix4x4::transpose() const
{
    // Built in a second matrix, because swapping by plain assignment in place would overwrite
    // elements still to be read.
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    return r;
}

namespace {

// Cofactor expansion of a column-major 4x4 (adjugate in "inv"), in double to keep near-singular cases sane.
double Adjugate(const float* m, double* inv)
{
    // The cofactors are stored already transposed, so dividing by the determinant gives the
    // inverse directly. Casting the first factor is enough to make each product double, as
    // multiplication runs from left to right.
    inv[0] = (double)m[5] * m[10] * m[15] - (double)m[5] * m[11] * m[14] - (double)m[9] * m[6] * m[15] +
             (double)m[9] * m[7] * m[14] + (double)m[13] * m[6] * m[11] - (double)m[13] * m[7] * m[10];
    inv[4] = -(double)m[4] * m[10] * m[15] + (double)m[4] * m[11] * m[14] + (double)m[8] * m[6] * m[15] -
             (double)m[8] * m[7] * m[14] - (double)m[12] * m[6] * m[11] + (double)m[12] * m[7] * m[10];
    inv[8] = (double)m[4] * m[9] * m[15] - (double)m[4] * m[11] * m[13] - (double)m[8] * m[5] * m[15] +
             (double)m[8] * m[7] * m[13] + (double)m[12] * m[5] * m[11] - (double)m[12] * m[7] * m[9];
    inv[12] = -(double)m[4] * m[9] * m[14] + (double)m[4] * m[10] * m[13] + (double)m[8] * m[5] * m[14] -
              (double)m[8] * m[6] * m[13] - (double)m[12] * m[5] * m[10] + (double)m[12] * m[6] * m[9];
    inv[1] = -(double)m[1] * m[10] * m[15] + (double)m[1] * m[11] * m[14] + (double)m[9] * m[2] * m[15] -
             (double)m[9] * m[3] * m[14] - (double)m[13] * m[2] * m[11] + (double)m[13] * m[3] * m[10];
    inv[5] = (double)m[0] * m[10] * m[15] - (double)m[0] * m[11] * m[14] - (double)m[8] * m[2] * m[15] +
             (double)m[8] * m[3] * m[14] + (double)m[12] * m[2] * m[11] - (double)m[12] * m[3] * m[10];
    inv[9] = -(double)m[0] * m[9] * m[15] + (double)m[0] * m[11] * m[13] + (double)m[8] * m[1] * m[15] -
             (double)m[8] * m[3] * m[13] - (double)m[12] * m[1] * m[11] + (double)m[12] * m[3] * m[9];
    inv[13] = (double)m[0] * m[9] * m[14] - (double)m[0] * m[10] * m[13] - (double)m[8] * m[1] * m[14] +
              (double)m[8] * m[2] * m[13] + (double)m[12] * m[1] * m[10] - (double)m[12] * m[2] * m[9];
    inv[2] = (double)m[1] * m[6] * m[15] - (double)m[1] * m[7] * m[14] - (double)m[5] * m[2] * m[15] +
             (double)m[5] * m[3] * m[14] + (double)m[13] * m[2] * m[7] - (double)m[13] * m[3] * m[6];
    inv[6] = -(double)m[0] * m[6] * m[15] + (double)m[0] * m[7] * m[14] + (double)m[4] * m[2] * m[15] -
             (double)m[4] * m[3] * m[14] - (double)m[12] * m[2] * m[7] + (double)m[12] * m[3] * m[6];
    inv[10] = (double)m[0] * m[5] * m[15] - (double)m[0] * m[7] * m[13] - (double)m[4] * m[1] * m[15] +
              (double)m[4] * m[3] * m[13] + (double)m[12] * m[1] * m[7] - (double)m[12] * m[3] * m[5];
    inv[14] = -(double)m[0] * m[5] * m[14] + (double)m[0] * m[6] * m[13] + (double)m[4] * m[1] * m[14] -
              (double)m[4] * m[2] * m[13] - (double)m[12] * m[1] * m[6] + (double)m[12] * m[2] * m[5];
    inv[3] = -(double)m[1] * m[6] * m[11] + (double)m[1] * m[7] * m[10] + (double)m[5] * m[2] * m[11] -
             (double)m[5] * m[3] * m[10] - (double)m[9] * m[2] * m[7] + (double)m[9] * m[3] * m[6];
    inv[7] = (double)m[0] * m[6] * m[11] - (double)m[0] * m[7] * m[10] - (double)m[4] * m[2] * m[11] +
             (double)m[4] * m[3] * m[10] + (double)m[8] * m[2] * m[7] - (double)m[8] * m[3] * m[6];
    inv[11] = -(double)m[0] * m[5] * m[11] + (double)m[0] * m[7] * m[9] + (double)m[4] * m[1] * m[11] -
              (double)m[4] * m[3] * m[9] - (double)m[8] * m[1] * m[7] + (double)m[8] * m[3] * m[5];
    inv[15] = (double)m[0] * m[5] * m[10] - (double)m[0] * m[6] * m[9] - (double)m[4] * m[1] * m[10] +
              (double)m[4] * m[2] * m[9] + (double)m[8] * m[1] * m[6] - (double)m[8] * m[2] * m[5];
    // The first column of m times the first row of the adjugate, which sits at 0, 4, 8 and 12 in
    // column-major order.
    return (double)m[0] * inv[0] + (double)m[1] * inv[4] + (double)m[2] * inv[8] + (double)m[3] * inv[12];
}

}  // namespace

float Matrix4x4::determinant() const
{
    double inv[16];
    // Narrowing can lose a tiny value: a uniform scale of 1e-16 has determinant 1e-48, which
    // becomes 0 as a float, while inverse() tests the double and still succeeds.
    return static_cast<float>(Adjugate(m, inv));
}

Matrix4x4 Matrix4x4::inverse() const
{
    double inv[16];
    double det = Adjugate(m, inv);
    // Only an exact zero counts as singular, so nearly singular matrices give very large elements.
    // NaN or infinity in the determinant ends in the zero matrix too.
    if (det == 0.0 || !std::isfinite(det)) return zero;
    Matrix4x4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& position)
{
    // Starts as the identity through the default member values, so only the elements that differ
    // are set.
    Matrix4x4 r;
    r.m[12] = position.x;
    r.m[13] = position.y;
    r.m[14] = position.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& scale)
{
    Matrix4x4 r;
    r.m[0] = scale.x;
    r.m[5] = scale.y;
    r.m[10] = scale.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rotation)
{
    return TRS(Vector3::zero, rotation, Vector3::one);
}

Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale)
{
    // Columns are the rotated, scaled basis vectors; the last column is the position.
    Vector3 cx = rotation * Vector3::right * scale.x;
    // The factor applies to the already rotated axis, so scale stretches along the object's own
    // axes; a negative one mirrors.
    Vector3 cy = rotation * Vector3::up * scale.y;
    Vector3 cz = rotation * Vector3::forward * scale.z;
    Matrix4x4 r;
    r.SetColumn(0, Vector4(cx, 0.0f));
    r.SetColumn(1, Vector4(cy, 0.0f));
    r.SetColumn(2, Vector4(cz, 0.0f));
    // The w of 1 here and 0 in the other columns make up the affine bottom row.
    r.SetColumn(3, Vector4(position, 1.0f));
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // At 90 degrees the half angle has tangent 1, so a point as high as it is deep lands on the
    // edge of the view.
    float tanHalf = std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
    if (!(tanHalf > 0.0f) || !std::isfinite(tanHalf) || !(aspect > 0.0f) || zNear == zFar) return identity;
    float f = 1.0f / tanHalf;
    Matrix4x4 r = zero;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // With near 1 and far 3 these two elements are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3
    // gives 3 / 3 = 1.
    r(2, 2) = (zFar + zNear) / (zFar - zNear);
    r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    // Copies view z into w, so the later divide makes distant things smaller.
    r(3, 2) = 1.0f;
    return r;
}
