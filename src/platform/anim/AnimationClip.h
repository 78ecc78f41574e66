// Keyframed motion of an object's child transforms, found by path, plus the named events placed on its timeline.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/Asset.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

enum class ClipProperty { Position, Rotation, Scale };

// One animated property of one transform; keys are sorted by time (seconds).
struct ClipCurve {
    std::string path;  // child path below the animated object ("Arm/Hand"); empty for the object itself
    ClipProperty property = ClipProperty::Position;
    std::vector<float> times;
    std::vector<Vector3> values;  // local position, Euler angles in degrees, or local scale

    Vector3 SampleVector(float time) const;
    Quaternion SampleRotation(float time) const;
};

struct ClipEvent {
    float time = 0;        // seconds into the clip
    std::string function;  // operation name looked up on the animated object's receivers
};

class AnimationClip final : public Asset {
public:
    float length = 0;  // seconds; at least the last key's time
    std::vector<ClipCurve> curves;
    std::vector<ClipEvent> events;

    // Content files are content/animations/<path>.json. Null with `error` set on malformed input.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& doc, std::string& error);

    static constexpr size_t kMaxCurves = 4096;
    static constexpr size_t kMaxKeys = 100000;
    static constexpr size_t kMaxEvents = 1024;
};
