// Named layers (0-31) and masks built from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

class Layers {
public:
    static int NameToLayer(const std::string& name);   // -1 when unknown
    static std::string LayerToName(int layer);         // empty when unnamed
    static uint32_t GetMask(std::initializer_list<const char*> names);
    // Names a free slot; false when the index is out of range or already used by another name.
    static bool Define(int layer, const std::string& name);

    static constexpr uint32_t Everything = 0xFFFFFFFFu;
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << 2);  // all but "Ignore Raycast"
};
