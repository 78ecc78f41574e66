// Plays an animator controller on its object: parameters, triggers, states per layer, clips on child transforms, events.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/AnimatorStateInfo.h"
#include "platform/core/Mathf.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

// The animation service advances every enabled animator at the start of each frame (before physics and
// Update), so game code reads states that are current for the frame and its requests (Play, triggers)
// take effect at the next frame's start. Play changes the reported state at once.
class Animator final : public Component {
public:
    std::shared_ptr<AnimatorController> controller;
    float speed = 1;  // multiplies every state's speed; 0 freezes

    void Play(const std::string& stateName, int layer = -1, float normalizedTime = Mathf::NegativeInfinity);
    // Blends into the state over `seconds`; the current state stays reported until the blend ends.
    void CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer = -1);

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    bool HasParameter(const std::string& name) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The state being blended into; empty name when not in a transition.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    bool HasState(int layer, const std::string& stateName) const;
    int layerCount() const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);

    // Advances the state machine by `seconds` of animator time and writes the pose; the service calls this.
    void Advance(float seconds);
    // Forgets the child transforms found for the clips' paths (after the hierarchy changed).
    void Rebind() { bindings.clear(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    struct ParameterValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct LayerRuntime {
        int state = -1;
        float time = 0;  // seconds into the state, at the state's speed
        int next = -1;   // cross-fade target
        float nextTime = 0;
        float fadeElapsed = 0;
        float fadeDuration = 0;
        float weight = 1;
    };
    struct Binding {
        Ref<Transform> target;
        bool missing = false;
    };

    // Built lazily for the controller in use, so that content or code may swap `controller` at any time.
    mutable std::shared_ptr<AnimatorController> bound;
    mutable std::vector<ParameterValue> values;
    mutable std::vector<LayerRuntime> runtime;
    mutable std::unordered_map<std::string, Binding> bindings;
    mutable std::set<std::string> warned;  // one warning per unknown name, not one per frame
    mutable uint64_t generation = 0;  // bumps on every state change, so events can tell they were overtaken
    bool registered = false;

    bool EnsureBound() const;
    int Parameter(const std::string& name, AnimatorParameterType type, bool forWrite) const;
    void WarnOnce(const std::string& key, const std::string& text) const;
    int ResolveLayer(int layer, const std::string& caller) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    int FindImmediateTransition(const AnimatorLayer& layer, const LayerRuntime& r) const;
    void StartTransition(const AnimatorLayer& layer, LayerRuntime& r, int transition);
    bool AdvanceLayer(size_t layerIndex, float seconds);
    bool AdvanceState(const AnimatorState& state, float& time, float delta, int stateIndex, size_t layerIndex,
                      float* consumed = nullptr);
    void FireEvent(const AnimatorState& state, const std::string& function);
    void ApplyPose();
    void ApplyState(const AnimatorState& state, float time, float weight);
    Transform* Bind(const std::string& path);
    AnimatorStateInfo Info(size_t layer, int state, float time) const;
    void Register(bool on);
};
