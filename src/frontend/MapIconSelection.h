// One map icon of the map selection; pressing it chooses its map.
#pragma once

#include "frontend/Map.h"
#include "platform/scene/Behaviour.h"

class MapIconSelection final : public Behaviour {
public:
    Map mapRef;

    void OnMapSelected();
};
