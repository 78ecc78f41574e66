// A snapshot of one animator layer's state: which state, its tag, and how far it has played.
#pragma once

#include <string>

struct AnimatorStateInfo {
    std::string name;        // empty when the layer has no state (no controller)
    std::string layerName;
    std::string tag;
    // Time in the state divided by its length: grows past 1 while a non-looping state holds its last
    // pose; the integer part counts completed passes of a looping state.
    float normalizedTime = 0;
    float length = 0;  // seconds per pass at speed 1
    float speed = 1;
    bool loop = false;

    // "Name" or "Layer.Name".
    bool IsName(const std::string& stateName) const {
        if (name.empty()) return false;
        return stateName == name || stateName == layerName + "." + name;
    }
    bool IsTag(const std::string& stateTag) const { return !name.empty() && tag == stateTag; }
};
