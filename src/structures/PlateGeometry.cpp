/*
 * Stateless arithmetic on plate scales: rounded extents choose the axis a split keeps, and that
 * choice decides which extents are halved.
 */
#include "structures/PlateGeometry.h"

#include <algorithm>

#include "platform/core/Mathf.h"

float PlateGeometry::RoundToHundredths(float v) { return Mathf::Round(v * 100.0f) / 100.0f; }

float PlateGeometry::GetVoxelSize(const Vector3& lossyScale) { return std::min(lossyScale.y, lossyScale.z); }

bool PlateGeometry::VoxelSizeAllowed(const Vector3& lossyScale, float voxelScale) {
    return GetVoxelSize(lossyScale) > voxelScale;
}

int PlateGeometry::KeptAxis(const Vector3& s) {
    // Rounding first lets nearly equal extents compare equal: (0.2, 1, 0.999) becomes (0.2, 1, 1),
    // which keeps x.
    float x = RoundToHundredths(s.x), y = RoundToHundredths(s.y), z = RoundToHundredths(s.z);
    int axis = 0;
    if (y != x && y != z) axis = 1;
    if (z != x && z != y) axis = 2;
    return axis;
}

Vector3 PlateGeometry::ChildScale(const Vector3& s) {
    switch (KeptAxis(s)) {
        case 1: return Vector3(s.x / 2, s.y, s.z / 2);
        case 2: return Vector3(s.x / 2, s.y / 2, s.z);
        default: return Vector3(s.x, s.y / 2, s.z / 2);
    }
}

std::array<Vector3, 4> PlateGeometry::ChildOffsets(const Vector3& f, const Vector3& u, float s) {
    // Goes round the four corners in turn; with s = 1 and unit vectors, each centre lies 0.5 along
    // both directions.
    return {(f / 2 + u / 2) * s, (f / 2 - u / 2) * s, (-f / 2 - u / 2) * s, (u / 2 - f / 2) * s};
}
