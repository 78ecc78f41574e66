// One map icon of the map selection; pressing it chooses its map, and the chosen one stands out.
#pragma once

#include "frontend/Map.h"
#include "platform/core/Color.h"
#include "platform/scene/Behaviour.h"

class MapIconSelection final : public Behaviour {
public:
    Map mapRef;
    // The tile's background while its map is the chosen one; otherwise the colour the tile was made with.
    Color highlightColor{0.85f, 0.52f, 0.16f, 1};

    void OnMapSelected();
    // Shows whether this tile's map is the chosen one.
    void SetHighlighted(bool on);
    bool highlighted() const { return isHighlighted; }

private:
    void Awake() override;

    Color normalColor;
    bool isHighlighted = false;
};
