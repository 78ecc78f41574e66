/*
 * Runs a controller's layered state machines: it keeps a state and a time per layer, moves them
 * on, fires the events passed and poses the transforms. While enabled it is on AnimationService's
 * list, whose BeginFrame calls Advance; that runs AdvanceLayer for the layers in order and then
 * ApplyPose. EnsureBound has to come before values, runtime or bindings are used, because it
 * rebuilds them when the controller changes. Event handlers run in the middle of an advance and
 * may play another state, swap the controller or destroy the object. Changes of state and binding
 * therefore raise `generation`, which the code around a handler compares before it writes anything
 * back.
 */
#include "platform/anim/Animator.h"

#include <cmath>

#include "platform/anim/AnimationEventReceiver.h"
#include "platform/anim/AnimationService.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

static const auto reg =
    ComponentType<Animator>("Animator").Field("controller", &Animator::controller).Field("speed", &Animator::speed);

namespace {
constexpr int kMaxTransitionsPerAdvance = 16;  // very short states cannot loop the machine forever
constexpr double kMaxPassesPerAdvance = 1000;  // events of at most this many passes fire in one advance
// Slack for rounding when summed frame steps are compared with an exit time or a fade's duration.
constexpr float kEpsilon = 1e-6f;

// True when an exit time is a single point in the state's life rather than one that recurs in each
// pass. A looping state with exit time 0.75 can be left at 0.75, 1.75 and so on; with exit time 2
// it has one such point, after two full passes.
bool IsOnce(const AnimatorState& s, const AnimatorTransition& t) { return !s.loop || t.exitTime >= 1; }
}  // namespace

void Animator::Awake() { EnsureBound(); }
void Animator::OnEnable() { Register(true); }
void Animator::OnDisable() { Register(false); }
void Animator::OnKilled() { Register(false); }

// The flag changes only when a service was there to act on, so an enable without an engine leaves
// the animator unregistered and a later one can still add it. It also makes the second of
// OnDisable and OnKilled do nothing.
void Animator::Register(bool on) {
    Engine* engine = Engine::current();
    auto* service = engine ? engine->GetService<AnimationService>() : nullptr;
    if (!service) return;
    if (on && !registered)
        service->Add(this);
    else if (!on && registered)
        service->Remove(this);
    registered = on;
}

void Animator::WarnOnce(const std::string& key, const std::string& text) const {
    // The set of keys is bounded: once it holds 257 entries, further messages are dropped, which
    // keeps names built at run time from growing it without end.
    if (warned.size() > 256 || !warned.insert(key).second) return;
    Log::Warning("Animator: " + text, gameObject());
}

// Binds lazily by comparing `bound` with `controller`, so assigning the field is enough and the
// getters work before Awake. A new controller discards all parameter values, layer states and
// cached transforms, and the raised generation tells an advance in progress that its indices are
// stale. Returns false when there is no controller.
bool Animator::EnsureBound() const {
    if (bound == controller) return bound != nullptr;
    bound = controller;
    ++generation;
    values.clear();
    runtime.clear();
    bindings.clear();
    if (!bound) return false;
    for (const auto& p : bound->parameters) {
        ParameterValue v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        values.push_back(v);
    }
    for (const auto& l : bound->layers) {
        LayerRuntime r;
        // -1 marks a layer without states, which AdvanceLayer and ApplyPose skip. A default index
        // out of range falls back to the first state: 5 in a layer of three becomes 0.
        r.state = l.states.empty() ? -1 : (l.defaultState >= 0 && l.defaultState < static_cast<int>(l.states.size()) ? l.defaultState : 0);
        // The first layer always counts fully, as the base the others override.
        r.weight = runtime.empty() ? 1.0f : l.weight;
        runtime.push_back(r);
    }
    return true;
}

// Gives the index shared by bound->parameters and values, or -1 after a warning, so callers need
// only test the sign.
int Animator::Parameter(const std::string& name, AnimatorParameterType type, bool forWrite) const {
    if (!EnsureBound()) {
        WarnOnce("#controller", "no controller on '" + (gameObject() ? gameObject()->name : std::string()) + "'");
        return -1;
    }
    int i = bound->FindParameter(name);
    if (i < 0) {
        WarnOnce("p:" + name, "parameter '" + name + "' does not exist");
        return -1;
    }
    auto actual = bound->parameters[i].type;
    // Bool access may reach a trigger, for reading and writing alike, but a trigger write on a
    // bool is refused: SetBool works on a trigger, SetTrigger does not work on a bool.
    bool flagPair = (type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger) ||
                    (type == AnimatorParameterType::Trigger && actual == AnimatorParameterType::Bool && !forWrite);
    if (actual != type && !flagPair) {
        WarnOnce("t:" + name, "parameter '" + name + "' has another type");
        return -1;
    }
    return i;
}

void Animator::SetTrigger(const std::string& name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) values[i].b = true;
}
void Animator::ResetTrigger(const std::string& name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) values[i].b = false;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (int i = Parameter(name, AnimatorParameterType::Bool, true); i >= 0) values[i].b = value;
}
bool Animator::GetBool(const std::string& name) const {
    int i = Parameter(name, AnimatorParameterType::Bool, false);
    return i >= 0 && values[i].b;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (int i = Parameter(name, AnimatorParameterType::Int, true); i >= 0) values[i].i = value;
}
int Animator::GetInteger(const std::string& name) const {
    int i = Parameter(name, AnimatorParameterType::Int, false);
    return i >= 0 ? values[i].i : 0;
}
void Animator::SetFloat(const std::string& name, float value) {
    // The former value stays. A stored NaN would make Greater and Less both fail, whatever the
    // threshold.
    if (!std::isfinite(value)) return WarnOnce("nan:" + name, "ignored a non-finite value for '" + name + "'");
    if (int i = Parameter(name, AnimatorParameterType::Float, true); i >= 0) values[i].f = value;
}
float Animator::GetFloat(const std::string& name) const {
    int i = Parameter(name, AnimatorParameterType::Float, false);
    return i >= 0 ? values[i].f : 0.0f;
}
bool Animator::HasParameter(const std::string& name) const { return EnsureBound() && bound->FindParameter(name) >= 0; }

// Turns a bad layer index into -1 with one warning per caller and index; a missing controller
// gives -1 silently. Callers then answer with a neutral value such as 0, false or an empty info.
int Animator::ResolveLayer(int layer, const std::string& caller) const {
    if (!EnsureBound()) return -1;
    if (layer < 0 || layer >= static_cast<int>(runtime.size())) {
        WarnOnce(caller + std::to_string(layer), caller + ": no layer " + std::to_string(layer));
        return -1;
    }
    return layer;
}

int Animator::layerCount() const { return EnsureBound() ? static_cast<int>(runtime.size()) : 0; }

float Animator::GetLayerWeight(int layer) const {
    int l = ResolveLayer(layer, "GetLayerWeight");
    return l < 0 ? 0.0f : runtime[l].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    int l = ResolveLayer(layer, "SetLayerWeight");
    if (l >= 0 && std::isfinite(weight)) runtime[l].weight = Mathf::Clamp01(weight);
}

bool Animator::HasState(int layer, const std::string& stateName) const {
    int l = ResolveLayer(layer, "HasState");
    return l >= 0 && bound->layers[l].FindState(stateName) >= 0;
}

AnimatorStateInfo Animator::Info(size_t layer, int state, float time) const {
    AnimatorStateInfo info;
    const AnimatorLayer& L = bound->layers[layer];
    info.layerName = L.name;
    if (state < 0) return info;
    const AnimatorState& s = L.states[state];
    info.name = s.name;
    info.tag = s.tag;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    // Not wrapped: 3 seconds into a 2 second state is 1.5, also when it loops. State lengths have
    // to be above zero, as times are divided by them here and in the advance.
    info.normalizedTime = time / s.length;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    int l = ResolveLayer(layer, "GetCurrentAnimatorStateInfo");
    if (l < 0) return {};
    return Info(l, runtime[l].state, runtime[l].time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    int l = ResolveLayer(layer, "GetNextAnimatorStateInfo");
    if (l < 0) return {};
    // Outside a fade `next` is -1, and the result carries just the layer's name.
    return Info(l, runtime[l].next, runtime[l].nextTime);
}

bool Animator::IsInTransition(int layer) const {
    int l = ResolveLayer(layer, "IsInTransition");
    return l >= 0 && runtime[l].next >= 0;
}

// A negative layer searches them all and the first one holding the state is used. Negative
// infinity stands for "no time given", and NaN is treated the same way.
void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    if (!EnsureBound()) return WarnOnce("#controller", "Play(\"" + stateName + "\") without a controller");
    if (std::isnan(normalizedTime)) normalizedTime = Mathf::NegativeInfinity;
    for (size_t l = 0; l < runtime.size(); ++l) {
        if (layer >= 0 && static_cast<int>(l) != layer) continue;
        const AnimatorLayer& L = bound->layers[l];
        std::string name = stateName;
        // Accepts a name qualified by its layer: "Base.Run" is looked up as "Run" in the layer
        // "Base". In other layers the prefix stays on, so the lookup there uses the full text.
        if (name.size() > L.name.size() + 1 && name.compare(0, L.name.size() + 1, L.name + ".") == 0)
            name = name.substr(L.name.size() + 1);
        int s = L.FindState(name);
        if (s < 0) continue;
        LayerRuntime& r = runtime[l];
        // Without a time, a state that is already playing keeps going.
        if (normalizedTime == Mathf::NegativeInfinity && r.state == s && r.next < 0) return;
        // The start may lie beyond the first pass: 1.5 in a 2 second state begins at 3 seconds.
        // Negative and infinite values begin at 0.
        float nt = std::isfinite(normalizedTime) ? std::max(0.0f, normalizedTime) : 0.0f;
        r.state = s;
        r.time = nt * L.states[s].length;
        r.next = -1;
        ++generation;
        return;
    }
    WarnOnce("s:" + stateName, "Play: no state '" + stateName + "'" +
                                   (layer >= 0 ? " in layer " + std::to_string(layer) : std::string()));
}

void Animator::CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer) {
    // Written as a negation so that NaN, like zero and negative durations, becomes an immediate
    // Play from the start.
    if (!(seconds > 0)) return Play(stateName, layer, 0);
    if (!EnsureBound()) return WarnOnce("#controller", "CrossFade(\"" + stateName + "\") without a controller");
    for (size_t l = 0; l < runtime.size(); ++l) {
        if (layer >= 0 && static_cast<int>(l) != layer) continue;
        int s = bound->layers[l].FindState(stateName);
        if (s < 0) continue;
        LayerRuntime& r = runtime[l];
        // The current state stays in r.state and keeps moving until the fade ends. A fade already
        // under way loses its target to this one, and the blend starts again from zero.
        r.next = s;
        r.nextTime = 0;
        r.fadeElapsed = 0;
        r.fadeDuration = seconds;
        ++generation;
        return;
    }
    WarnOnce("s:" + stateName, "CrossFade: no state '" + stateName + "'");
}

// All conditions must hold, so an empty list passes. Triggers are only read here; StartTransition
// clears them, which lets several transitions be tested against the same trigger.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        const ParameterValue& v = values[c.parameter];
        bool isInt = bound->parameters[c.parameter].type == AnimatorParameterType::Int;
        // Int parameters are compared as floats for Greater and Less, so an int of 2 is greater
        // than a threshold of 1.5.
        float x = isInt ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v.b; break;
            case AnimatorConditionMode::IfNot: ok = !v.b; break;
            case AnimatorConditionMode::Greater: ok = x > c.threshold; break;
            case AnimatorConditionMode::Less: ok = x < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = v.i == static_cast<int>(std::lround(c.threshold)); break;
            case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<int>(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// A transition that may fire now, before time moves: any-state ones first, then the state's own in order.
// Exit times of looping states count only when crossed (see AdvanceLayer), others once reached.
int Animator::FindImmediateTransition(const AnimatorLayer& L, const LayerRuntime& r) const {
    const AnimatorState& s = L.states[r.state];
    float nt = r.time / s.length;
    auto ready = [&](int ti) {
        const AnimatorTransition& t = L.transitions[ti];
        // Without this, an any-state transition whose condition stays true would keep restarting
        // the state it leads to.
        if (t.from < 0 && t.to == r.state && !t.canTransitionToSelf) return false;
        // A 2 second state that does not loop, with exit time 0.9, passes from 1.8 seconds on and
        // stays ready after that, so conditions that come true later can still use it.
        if (t.hasExitTime && !(IsOnce(s, t) && nt + kEpsilon >= t.exitTime)) return false;
        return ConditionsHold(t);
    };
    for (int ti : L.anyStateTransitions)
        if (ready(ti)) return ti;
    for (int ti : s.transitions)
        if (ready(ti)) return ti;
    return -1;
}

void Animator::StartTransition(const AnimatorLayer& L, LayerRuntime& r, int ti) {
    const AnimatorTransition& t = L.transitions[ti];
    // Only the triggers named by the transition taken are used up; others stay set for a later
    // one.
    for (const auto& c : t.conditions)
        if (bound->parameters[c.parameter].type == AnimatorParameterType::Trigger) values[c.parameter].b = false;
    ++generation;
    // The duration is in seconds. Without one the target replaces the state at once, and its time
    // starts from 0.
    if (t.duration > 0) {
        r.next = t.to;
        r.nextTime = 0;
        r.fadeElapsed = 0;
        r.fadeDuration = t.duration;
    } else {
        r.state = t.to;
        r.time = 0;
        r.next = -1;
    }
}

void Animator::Advance(float seconds) {
    if (!EnsureBound() || !std::isfinite(seconds) || seconds < 0) return;
    // A negative or non-finite speed counts as 0. A zero step still visits the layers, so
    // transitions whose conditions hold can fire while time stands still.
    float dt = seconds * (std::isfinite(speed) ? std::max(0.0f, speed) : 0.0f);
    for (size_t l = 0; l < runtime.size(); ++l)
        if (!AdvanceLayer(l, dt)) return;  // an event destroyed this animator or changed its controller
    ApplyPose();
}

// False when the animator may no longer be touched.
bool Animator::AdvanceLayer(size_t li, float remaining) {
    const AnimatorLayer& L = bound->layers[li];
    auto controllerAtStart = bound;
    // `bound` follows `controller` only at the next EnsureBound, so both are compared with the
    // controller this call began with; L and its state indices belong to that one.
    auto alive = [&] { return IsAlive() && bound == controllerAtStart && controller == controllerAtStart; };
    // Each round handles one stretch of the step: a piece of a fade, an immediate transition, or
    // time up to an exit point. `remaining` carries what is left into the next round; after the
    // last allowed round the rest is dropped.
    for (int iter = 0; iter < kMaxTransitionsPerAdvance; ++iter) {
        LayerRuntime& r = runtime[li];
        if (r.state < 0) return true;
        uint64_t gen = generation;
        // During a fade no transitions are looked for; the fade runs out unless Play or
        // CrossFadeInFixedTime replaces it.
        if (r.next >= 0) {
            // The step stops at the fade's end. With 0.04 seconds of fade left in a 0.1 second
            // step, both states move by 0.04 and the remaining 0.06 goes to the target alone.
            float step = std::min(remaining, std::max(0.0f, r.fadeDuration - r.fadeElapsed));
            int from = r.state, to = r.next;
            float fromTime = r.time, toTime = r.nextTime;
            r.fadeElapsed += step;
            if (!AdvanceState(L.states[from], fromTime, step * L.states[from].speed, from, li)) return false;
            if (!alive()) return false;
            // A handler has chosen another state, so fromTime belongs to a state that may no
            // longer be current and must not be stored.
            if (generation != gen) continue;
            // AdvanceState stores the time itself only outside a fade. Storing it here, before the
            // target's events run, lets their handlers see it.
            runtime[li].time = fromTime;
            if (!AdvanceState(L.states[to], toTime, step * L.states[to].speed, to, li)) return false;
            if (!alive()) return false;
            if (generation != gen) continue;
            LayerRuntime& rr = runtime[li];
            rr.nextTime = toTime;
            remaining -= step;
            if (rr.fadeElapsed + kEpsilon >= rr.fadeDuration) {
                // The target keeps the time it gathered while fading in instead of starting again.
                rr.state = rr.next;
                rr.time = rr.nextTime;
                rr.next = -1;
                ++generation;
                continue;  // the new state may leave at once
            }
            return true;
        }
        // Costs no time, so it comes before the test for a used-up step; chains of such
        // transitions are bounded by the round limit.
        if (int ti = FindImmediateTransition(L, r); ti >= 0) {
            StartTransition(L, r, ti);
            continue;
        }
        if (remaining <= 0) return true;
        const AnimatorState& s = L.states[r.state];
        float rate = s.speed;
        float advance = remaining * rate;
        // The earliest exit time crossed during this step whose conditions hold.
        int crossing = -1;
        float crossAt = 0;
        // A stopped or reversed state crosses no exit times and can leave only through an
        // immediate transition or a call from code.
        if (rate > 0) {
            float n0 = r.time / s.length, n1 = (r.time + advance) / s.length;
            for (int ti : s.transitions) {
                const AnimatorTransition& t = L.transitions[ti];
                if (!t.hasExitTime || !ConditionsHold(t)) continue;
                float p;
                if (IsOnce(s, t)) {
                    p = t.exitTime;
                } else {
                    // The next recurrence after n0: with exit time 0.75, n0 = 1.5 gives 1.75,
                    // while n0 = 1.9 finds 1.75 already behind and moves on to 2.75.
                    p = std::floor(n0) + t.exitTime;
                    if (p <= n0) p += 1;
                }
                // Strictly after n0, so a point already reached is not crossed twice. On a tie the
                // transition listed first wins.
                if (p > n0 && p <= n1 && (crossing < 0 || p < crossAt)) {
                    crossing = ti;
                    crossAt = p;
                }
            }
        }
        float stateTime = r.time;
        // Time stops at the crossing so that the rest goes to the target. In a 2 second state at
        // 1.4 with exit time 0.75, a step of 0.25 at speed 1 moves 0.1 to reach 1.5 and leaves
        // 0.15.
        float delta = crossing >= 0 ? crossAt * s.length - r.time : advance;
        // Counted in the state's own seconds, hence the division by the rate below: 0.4 used at
        // speed 2 takes 0.2 off `remaining`.
        float used = delta;
        if (!AdvanceState(s, stateTime, delta, r.state, li, &used)) return false;
        if (!alive()) return false;
        if (generation != gen) {
            // An event played another state: it gets the time after the event.
            remaining = rate > 0 ? std::max(0.0f, remaining - used / rate) : 0.0f;
            continue;
        }
        runtime[li].time = stateTime;
        if (crossing < 0) return true;
        remaining -= rate > 0 ? delta / rate : remaining;
        if (remaining < 0) remaining = 0;
        // The conditions were tested before this step's events ran, so a parameter changed by one
        // of those handlers does not call the transition off.
        StartTransition(L, runtime[li], crossing);
    }
    return true;
}

// Moves one state's time by `delta` seconds and fires the events crossed, each once per pass, in order.
// The new time is stored before events run so that handlers see it.
bool Animator::AdvanceState(const AnimatorState& s, float& time, float delta, int stateIndex, size_t li,
                            float* consumed) {
    float t0 = time, t1 = std::max(0.0f, time + delta);  // a reversed state stops at its start
    if (consumed) *consumed = delta;
    time = t1;
    LayerRuntime& r = runtime[li];
    // Only a state playing on its own is stored here; during a fade the caller keeps both times
    // and writes them back.
    if (r.state == stateIndex && r.next < 0) r.time = t1;
    if (s.events.empty() || delta <= 0) return true;
    uint64_t gen = generation;
    double n0 = t0 / s.length, n1 = t1 / s.length;
    // A looping state repeats its events in each pass, while any other has pass 0 alone and fires
    // nothing more once beyond it.
    double firstPass = s.loop ? std::floor(n0) : 0;
    double lastPass = s.loop ? std::floor(n1) : 0;
    // A huge step keeps the latest passes: going from pass 0 to 5000 starts at 4000.
    if (lastPass - firstPass > kMaxPassesPerAdvance) firstPass = lastPass - kMaxPassesPerAdvance;
    for (double pass = firstPass; pass <= lastPass; ++pass)
        for (const auto& e : s.events) {
            double at = pass + e.normalizedTime;
            // The start of the step is included and its end is not. Moving from 0.9 to 1.1 in a
            // loop fires an event placed at 0 (as 1.0 in pass 1) and one at 0.95, but not one at
            // 0.5.
            if (at < n0 || at >= n1) continue;
            FireEvent(s, e.function);
            // The remaining events belong to a state that was left or a controller that was
            // replaced, so they are not fired. `consumed` reports the time up to this event, and
            // false is returned only for a destroyed animator.
            if (!IsAlive() || generation != gen || bound != controller) {
                if (consumed) *consumed = static_cast<float>(at * s.length) - t0;
                return IsAlive();
            }
        }
    return true;
}

void Animator::FireEvent(const AnimatorState& s, const std::string& function) {
    bool handled = false;
    SceneObject* object = gameObject();
    // Collect first: a handler may add or destroy components.
    std::vector<Ref<Component>> receivers;
    for (auto& c : object->Components())
        if (c->IsAlive())
            if (auto* rcv = dynamic_cast<AnimationEventReceiver*>(c.get()); rcv && rcv->HandlesAnimationEvent(function))
                receivers.emplace_back(c.get());
    for (auto& ref : receivers) {
        Component* c = ref.get();
        // An earlier handler may have destroyed this receiver; its Ref is then empty.
        if (!c) continue;
        if (dynamic_cast<AnimationEventReceiver*>(c)->InvokeAnimationEvent(function)) handled = true;
        // Leaves before WarnOnce, which would use this animator's members and object.
        if (!IsAlive()) return;
    }
    if (!handled) WarnOnce("e:" + function, "event '" + function + "' of state '" + s.name + "' has no receiver");
}

// Caches hits and misses by path. A miss is remembered, so a child added later under that path is
// not found until the bindings are cleared by a controller change; a found transform that has
// since been destroyed is looked up again.
Transform* Animator::Bind(const std::string& path) {
    auto it = bindings.find(path);
    if (it != bindings.end()) {
        if (it->second.target) return it->second.target.get();
        if (it->second.missing) return nullptr;
    }
    Transform* t = path.empty() ? transform() : transform()->Find(path);
    Binding b;
    b.target = t;
    b.missing = t == nullptr;
    if (!t) WarnOnce("b:" + path, "no child '" + path + "' to animate");
    // Past the limit, paths still resolve but are searched for on each call.
    if (bindings.size() < 4096) bindings[path] = b;
    return t;
}

void Animator::ApplyState(const AnimatorState& s, float time, float weight) {
    if (!s.clip || s.clip->curves.empty() || weight <= 0) return;
    float n = time / s.length;
    // A looping state uses the fraction of its pass, any other holds its last pose. The clip is
    // stretched to the state's length: 3 seconds into a looping 2 second state with a 1 second
    // clip gives phase 0.5 and clip time 0.5.
    float phase = s.loop ? n - std::floor(n) : std::min(n, 1.0f);
    float clipTime = phase * s.clip->length;
    for (const auto& curve : s.clip->curves) {
        Transform* t = Bind(curve.path);
        if (!t) continue;
        switch (curve.property) {
            case ClipProperty::Position: {
                Vector3 v = curve.SampleVector(clipTime);
                // A partial weight blends from the transform's present value, which already
                // contains what was applied before it in this pose.
                if (weight < 1) v = Vector3::LerpUnclamped(t->localPosition(), v, weight);
                if (v != t->localPosition()) t->SetLocalPosition(v);
                break;
            }
            case ClipProperty::Rotation: {
                Quaternion q = curve.SampleRotation(clipTime);
                if (weight < 1) q = Quaternion::Slerp(t->localRotation(), q, weight);
                Quaternion cur = t->localRotation();
                // Nothing is written when the rotation is unchanged, so a held pose sets no
                // transforms; position and scale do the same.
                if (q.x != cur.x || q.y != cur.y || q.z != cur.z || q.w != cur.w) t->SetLocalRotation(q);
                break;
            }
            case ClipProperty::Scale: {
                Vector3 v = curve.SampleVector(clipTime);
                if (weight < 1) v = Vector3::LerpUnclamped(t->localScale(), v, weight);
                if (v != t->localScale()) t->SetLocalScale(v);
                break;
            }
        }
    }
}

// Layers in order, each overriding what it animates by its weight; a cross-fade blends towards the target.
void Animator::ApplyPose() {
    for (size_t l = 0; l < runtime.size(); ++l) {
        const LayerRuntime r = runtime[l];
        const AnimatorLayer& L = bound->layers[l];
        if (r.state < 0 || r.weight <= 0) continue;
        ApplyState(L.states[r.state], r.time, r.weight);
        if (r.next >= 0) {
            // The current state is applied first at the layer's full weight, then the target over
            // it. At 0.1 seconds of a 0.3 second fade in a layer of weight 0.5, the target gets a
            // weight of about 0.17.
            float blend = r.fadeDuration > 0 ? Mathf::Clamp01(r.fadeElapsed / r.fadeDuration) : 1.0f;
            ApplyState(L.states[r.next], r.nextTime, blend * r.weight);
        }
    }
}
