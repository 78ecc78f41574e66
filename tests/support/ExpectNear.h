// Component-wise comparison of vectors within a tolerance, with the failing components in the message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Vector3.h"

// Each axis is checked on its own and the limit itself passes, so the distance may reach about
// 1.73 times the tolerance. A NaN component fails, since its comparison is false.
inline ::testing::AssertionResult NearVector(const Vector3& actual, const Vector3& expected, float tolerance) {
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within "
                                         << tolerance << " of (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f,
                       const std::string& what = {}) {
    EXPECT_TRUE(NearVector(actual, expected, tolerance)) << what;
}
// Lets a caller give a message without a tolerance; 1e-5 then applies. The message must not be
// null, as it becomes a std::string.
inline void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    ExpectNear(actual, expected, 1e-5f, what);
}
