/*
 * Builds the matrix that takes world positions into the sun's shadow box.
 */
#include "platform/render/ShadowVolume.h"

#include <cmath>

#include "platform/core/Quaternion.h"

namespace {
// Maps depth zNear to -1 and zFar to 1: for 0 and 160, z = 80 lands on 0.
Matrix4x4 Ortho(float halfW, float halfH, float zNear, float zFar) {
    Matrix4x4 m = Matrix4x4::identity;
    m(0, 0) = 1 / halfW;
    m(1, 1) = 1 / halfH;
    m(2, 2) = 2 / (zFar - zNear);
    m(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return m;
}
}  // namespace

Matrix4x4 ShadowVolume::LightViewProjection(const Vector3& cameraPosition, const Vector3& cameraForward,
                                           const Vector3& sunDirection) {
    // Enough for the short sight lines of destructible interiors.
    const float radius = kRadius;
    const Vector3 centre = cameraPosition + cameraForward * (radius * 0.5f);
    // A nearly vertical sun is almost parallel to up, which would leave the roll undefined, so
    // forward replaces it.
    const Quaternion rot = Quaternion::LookRotation(
        sunDirection, std::fabs(sunDirection.y) > 0.99f ? Vector3::forward : Vector3::up);
    const Matrix4x4 lightRot = Matrix4x4::Rotate(rot);
    const Matrix4x4 lightRotInv = lightRot.inverse();
    Vector3 lc = lightRotInv.MultiplyPoint3x4(centre);
    // 80 / 2048 is about 0.039 m; x = 1 snaps down to 25 texels, about 0.977.
    const float texel = 2 * radius / kMapSize;
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    // Pulled back 80 m, so the centre lies midway in the 160 m depth.
    const Matrix4x4 view =
        Matrix4x4::TRS(lightRot.MultiplyPoint3x4(lc - Vector3(0, 0, radius * 2)), rot, Vector3::one).inverse();
    return Ortho(radius, radius, 0, radius * 4) * view;
}
