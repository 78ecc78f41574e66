// A state machine description shared by animators: parameters, layers of states with clips, and transitions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/content/Asset.h"

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;  // index into the controller's parameters
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int from = -1;  // state index; -1 for a transition from any state
    int to = -1;
    bool hasExitTime = false;
    float exitTime = 1;   // normalised time of the source state
    float duration = 0;   // cross-fade, seconds
    bool canTransitionToSelf = false;  // any-state transitions only
    std::vector<AnimatorCondition> conditions;
};

// Event times are kept normalised to the state's length so clip and state lengths may differ.
struct AnimatorStateEvent {
    float normalizedTime = 0;
    std::string function;
};

struct AnimatorState {
    std::string name;
    std::string tag;
    std::shared_ptr<AnimationClip> clip;  // may be null: a timed state with no motion
    float length = 1;  // seconds per pass at speed 1
    float speed = 1;
    bool loop = false;
    std::vector<AnimatorStateEvent> events;
    std::vector<int> transitions;  // indices into the layer's transitions, in priority order
};

struct AnimatorLayer {
    std::string name;
    float weight = 1;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::vector<int> anyStateTransitions;

    int FindState(const std::string& stateName) const;
};

class AnimatorController final : public Asset {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    int FindParameter(const std::string& name) const;
    int FindLayer(const std::string& name) const;

    // Content files are content/animators/<path>.json; clips are inline objects or paths under content/animations/.
    // Null with `error` naming the offending state or transition on malformed input.
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& doc, std::string& error);

    static constexpr float kMinLength = 1e-3f;  // seconds; shorter states would spin the state machine
    static constexpr size_t kMaxItems = 4096;   // parameters, states, transitions or conditions per list
};
