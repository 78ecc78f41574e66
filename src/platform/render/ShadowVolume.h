// The box the sun's shadow map covers: one cascade around the camera, the same for the pass that draws the map
// and for the render service, which leaves out of that pass what lies outside the box.
#pragma once

#include "platform/core/Matrix4x4.h"
#include "platform/core/Vector3.h"

struct ShadowVolume {
    static constexpr int kMapSize = 2048;  // texels along each side of the map
    static constexpr float kRadius = 40;   // metres covered to either side of the centre

    // Light-space view and projection for a camera at `cameraPosition` looking along `cameraForward`, the sun's
    // light travelling along `sunDirection`. The centre is snapped to texels so that shadow edges do not shimmer
    // as the camera moves.
    static Matrix4x4 LightViewProjection(const Vector3& cameraPosition, const Vector3& cameraForward,
                                         const Vector3& sunDirection);
};
