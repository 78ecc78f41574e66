/*
 * Prints, for five probe radii, how many raycast hit points on a row of pitched targets an overlap
 * sphere of that radius finds again; it asserts nothing.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "WeaponTestRig.h"
namespace {
class WeaponDbg : public WeaponRigTest {};
TEST_F(WeaponDbg, X) {
    for (int a = -8; a <= 8; ++a) {
        Vector3 dir = Quaternion::Euler(static_cast<float>(a), 0, 0) * Vector3::forward;
        // Pitch a has its ray and target at x = 3a, so neighbouring targets stay out of each
        // other's way.
        MakeTarget(dir * 5 + Vector3(static_cast<float>(a) * 3, 0, 0), {0.5f, 0.5f, 0.5f});
    }
    for (float r : {0.001f, 0.003f, 0.005f, 0.01f, 0.02f}) {
        int ok = 0, total = 0;
        for (int a = -8; a <= 8; ++a) {
            Vector3 dir = Quaternion::Euler(static_cast<float>(a), 0, 0) * Vector3::forward;
            RaycastHit h;
            if (!Physics::Raycast(Vector3(static_cast<float>(a) * 3, 0, 0), dir, h, 7)) continue;
            ++total;
            ok += Physics::OverlapSphere(h.point, r).size() > 0;
        }
        printf("r %.3f: %d/%d\n", r, ok, total);
    }
}
}
