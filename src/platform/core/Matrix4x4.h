// 4x4 float matrix, column-major (m[column * 4 + row]) as OpenGL uploads it; transforms column vectors.
#pragma once

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/core/Vector4.h"

struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // identity

    static const Matrix4x4 identity;
    static const Matrix4x4 zero;

    float& operator()(int row, int column) { return m[column * 4 + row]; }
    float operator()(int row, int column) const { return m[column * 4 + row]; }

    Vector4 GetColumn(int column) const;
    void SetColumn(int column, const Vector4& v);
    Vector4 GetRow(int row) const;
    void SetRow(int row, const Vector4& v);
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    // Full projective transform with the divide by w; xyz are returned undivided when w is 0.
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform, ignoring the bottom row; the fast path for TRS matrices.
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Rotation and scale only, no translation.
    Vector3 MultiplyVector(const Vector3& v) const;

    // General inverse; the zero matrix when singular.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& position);
    static Matrix4x4 Scale(const Vector3& scale);
    static Matrix4x4 Rotate(const Quaternion& rotation);
    // Projection for a left-handed view space looking down +z: z in [near, far] maps to NDC -1..1 and clip
    // w = +z (OpenGL clip conventions, so no depth range or winding changes). Identity for degenerate input.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, const Vector4& v);
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
    friend bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }
};

inline const Matrix4x4 Matrix4x4::identity{};
inline const Matrix4x4 Matrix4x4::zero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
