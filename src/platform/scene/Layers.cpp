/*
 * Maps layer indices 0-31 to names through one process-wide array guarded by a mutex. Lookups and
 * Define take the lock before touching the array, while GetMask goes through NameToLayer for each
 * name and so must not hold the lock itself, since std::mutex isn't recursive.
 */
#include "platform/scene/Layers.h"

#include <array>
#include <mutex>

namespace {
// The table is configuration shared by every peer of the process, written at start-up.
std::mutex layerMutex;
std::array<std::string, 32>& Table() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        n[8] = "Player";
        n[9] = "NetPlayer";
        return n;
    }();
    return names;
}
}  // namespace

int Layers::NameToLayer(const std::string& name) {
    std::lock_guard lock(layerMutex);
    auto& t = Table();
    for (int i = 0; i < 32; ++i)
        if (!t[i].empty() && t[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    std::lock_guard lock(layerMutex);
    return Table()[layer];
}

uint32_t Layers::GetMask(std::initializer_list<const char*> names) {
    uint32_t mask = 0;
    for (const char* n : names) {
        int l = NameToLayer(n);
        // Unknown names add no bit. With the starting table, Water (4) and UI (5) give 0x10 | 0x20
        // = 0x30.
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}

bool Layers::Define(int layer, const std::string& name) {
    if (layer < 0 || layer >= 32 || name.empty()) return false;
    std::lock_guard lock(layerMutex);
    auto& t = Table();
    // Repeating a slot's own name succeeds; the loop below refuses a name held by another slot, so
    // NameToLayer has at most one match.
    if (!t[layer].empty() && t[layer] != name) return false;
    for (int i = 0; i < 32; ++i)
        if (i != layer && t[i] == name) return false;
    t[layer] = name;
    return true;
}
