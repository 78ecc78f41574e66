// Conversions between engine math and Bullet math (same axes and quaternion layout, so values map one to one).
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(float(v.x()), float(v.y()), float(v.z())); }
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
}
inline btTransform MakeBtTransform(const Vector3& p, const Quaternion& q) {
    return btTransform(ToBt(Quaternion::Normalize(q)), ToBt(p));
}
