/*
 * Makes rotations from axes, Euler angles and directions, reads angles back out of them, and
 * blends one into another. Angles are degrees at the interface and radians inside. A quaternion
 * and its negation are the same rotation, so the blends, Angle and ToAngleAxis each settle the
 * sign before they use it. Input without a usable direction or length falls back to the identity
 * instead of spreading NaN, and the blends end in Normalize because weighted sums lose unit
 * length.
 */
#include "platform/core/Quaternion.h"

#include <algorithm>

namespace {

// Returns the quaternion of an orthonormal, right-side-up basis (Shepperd's method, stable for every case).
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    // Matrix element m[row][col]: columns are r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // The trace is 4w² - 1, so a positive one means |w| is above 0.5. The other branches pick the
    // largest of x, y and z, so that s, four times the chosen component, is never a tiny divisor.
    // For the identity, trace 3 gives s = 4 and w = 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

float WrapDegrees(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 has to be lifted to 270.
    if (wrapped < 0.0) wrapped += 360.0;
    float f = static_cast<float>(wrapped);
    return f >= 360.0f ? 0.0f : f;  // a tiny negative can round up to 360
}

}  // namespace

Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // Expands the rotation matrix of a unit quaternion; nothing is normalized here, so another
    // length distorts the result.
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

Quaternion Quaternion::AngleAxis(float angleDegrees, const Vector3& axis) {
    Vector3 n = axis.normalized();
    if (n == Vector3::zero) return identity;
    // Quaternions hold half the angle: 90 degrees about up gives y = w = 0.7071.
    float half = angleDegrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    Quaternion qx = AngleAxis(xDegrees, Vector3::right);
    Quaternion qy = AngleAxis(yDegrees, Vector3::up);
    Quaternion qz = AngleAxis(zDegrees, Vector3::forward);
    // The rightmost factor acts first: z, then x, then y. eulerAngles unpacks this same order, so
    // the two must change together.
    return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const {
    // R = Ry * Rx * Rz, so R12 = -sin(x), R02/R22 give y and R10/R11 give z (both scaled by cos(x)).
    Quaternion q = Normalize(*this);
    double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    double r00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    double r02 = 2.0 * (qx * qz + qw * qy);
    double r10 = 2.0 * (qx * qy + qw * qz);
    double r11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    double r12 = 2.0 * (qy * qz - qw * qx);
    double r20 = 2.0 * (qx * qz - qw * qy);
    double r22 = 1.0 - 2.0 * (qx * qx + qy * qy);
    // A root is never negative, so x comes out within 90 degrees of level before wrapping.
    // Euler(100, 0, 0) therefore reads back as about (80, 180, 180), the same rotation in other
    // numbers.
    double cosX = std::sqrt(r10 * r10 + r11 * r11);
    double ex = std::atan2(-r12, cosX);
    double ey, ez;
    if (cosX > 1e-4) {
        ey = std::atan2(r02, r22);
        ez = std::atan2(r10, r11);
    } else {
        // Gimbal lock: yaw and roll share one axis, so put it all into yaw.
        ey = std::atan2(-r20, r00);
        ez = 0.0;
    }
    const double toDeg = 180.0 / 3.14159265358979323846;
    return {WrapDegrees(ex * toDeg), WrapDegrees(ey * toDeg), WrapDegrees(ez * toDeg)};
}

void Quaternion::ToAngleAxis(float& angleDegrees, Vector3& axis) const {
    Quaternion q = Normalize(*this);
    // The negated form is the same rotation with w positive, which keeps the reported angle within
    // 0..180.
    if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    angleDegrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    // Without a turn there is no axis to recover, so a fixed one stands in and the division by
    // almost zero is avoided.
    axis = s > 1e-6f ? Vector3(q.x / s, q.y / s, q.z / s) : Vector3::right;
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 f = from.normalized();
    Vector3 t = to.normalized();
    if (f == Vector3::zero || t == Vector3::zero) return identity;
    float d = Vector3::Dot(f, t);
    if (d >= 1.0f - 1e-6f) return identity;
    if (d <= -1.0f + 1e-6f) {
        // Opposite vectors: half a turn about any axis perpendicular to from.
        Vector3 axis = Vector3::Cross(Vector3::right, f);
        // The first cross product vanishes when from lies along right; up is then perpendicular
        // enough.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, f);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(f, t);
    // Adding 1 to the cosine halves the angle without trigonometry: at 90 degrees the cross
    // product has length 1 and w is 1, which normalizes to 0.7071 each. Near 180 degrees all four
    // would approach 0, hence the branch above.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.normalized();
    if (f == Vector3::zero) return identity;
    // The order up, forward yields right in this left-handed frame; swapping it would mirror the
    // basis.
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) return FromToRotation(Vector3::forward, f);  // up parallel to forward
    r.Normalize();
    // Recomputed from the other two, so the given up only sets the roll and need not be
    // perpendicular to forward.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    float n = Dot(q, q);
    if (n < 1e-30f) return identity;
    // Dividing by the squared length makes this a true inverse for quaternions that are not unit
    // length too.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    float mag = std::sqrt(Dot(q, q));
    if (mag < 1e-15f) return identity;
    return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // The absolute value treats q and -q as equal, and the cap keeps rounding above 1 from making
    // acos return NaN.
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // Differences below roughly 0.16 degrees are reported as exactly 0, which RotateTowards uses
    // as its sign of arrival.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float cosTheta = Dot(a, b);
    if (cosTheta < 0.0f) {  // take the short way round
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    float wa, wb;
    if (cosTheta > 0.9995f) {
        // Nearly equal: sin(theta) is too small to divide by, a normalised lerp is exact enough.
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(cosTheta);
        float s = std::sin(theta);
        // These weights turn at constant speed; t outside 0..1 carries on past the ends.
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Flipping the weight does the same as negating b. Unlike Slerp, the turn runs faster in the
    // middle than at the ends.
    float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    float wa = 1.0f - t, wb = t * sign;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a step of 30, t is 1/3; the cap stops at the goal, and a negative
    // step turns away from it.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}
