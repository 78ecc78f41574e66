// A structure's plates as sorted text: two peers' copies are equal exactly when they have the same holes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

inline std::vector<std::string> PlateSignature(const SceneObject* root) {
    std::vector<std::string> out;
    if (!root) return out;
    for (Transform* t : root->transform()->Children()) {
        if (!t->gameObject()->CompareTag("QuadTreePlate")) continue;
        Vector3 p = t->position();
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.4f", p.x, p.y, p.z, t->lossyScale().y);
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A wall of `across` x `up` plates of 1 m in the x-y plane, 0.2 m thick, as scene JSON children.
inline nlohmann::json MetrePlates(int across, int up) {
    nlohmann::json plates = nlohmann::json::array();
    for (int x = 0; x < across; ++x)
        for (int y = 0; y < up; ++y)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"},
                              {"position", {x - (across - 1) / 2.0, y + 0.5, 0.0}}, {"rotation", {0, 90, 0}},
                              {"scale", {0.2, 1, 1}}});
    return plates;
}
