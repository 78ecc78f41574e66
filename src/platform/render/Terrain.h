// Terrain settings the quality options reach: the density of detail objects (grass, foliage) 0..1.
#pragma once

#include "platform/scene/Component.h"

class Terrain final : public Component {
public:
    float detailObjectDensity = 1;

    // The first enabled terrain on an active object, or null.
    static Terrain* activeTerrain();
};
