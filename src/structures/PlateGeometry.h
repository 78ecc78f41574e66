// The geometry rules of structure plates: their size, when they may split, and how a split lays out its four children.
#pragma once

#include <array>

#include "platform/core/Vector3.h"

class PlateGeometry {
public:
    // Nearest hundredth, halves to even, in single precision: 0.375 -> 0.38, 0.125 -> 0.12.
    static float RoundToHundredths(float v);

    // A plate's size is the smaller of its world y and z extents; the thickness takes no part.
    static float GetVoxelSize(const Vector3& lossyScale);
    // True while the plate is still strictly larger than the voxel size and may split.
    static bool VoxelSizeAllowed(const Vector3& lossyScale, float voxelScale);

    // The axis a split keeps (0 = x, 1 = y, 2 = z): the one whose rounded extent differs from the
    // other two, z winning when all three differ, x when none stands out.
    static int KeptAxis(const Vector3& localScale);
    // Local scale of each of the four children: the kept axis unchanged, the other two halved.
    static Vector3 ChildScale(const Vector3& localScale);
    // World offsets of "plate0".."plate3" from the parent plate's centre, along its forward f and up u,
    // scaled by the children's local z scale s.
    static std::array<Vector3, 4> ChildOffsets(const Vector3& forward, const Vector3& up, float s);
};
