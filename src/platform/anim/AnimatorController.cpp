/*
 * Builds an AnimatorController from JSON, handing back either a complete one or null with a
 * message in `error`. FromJson reads parameters before layers, and ReadLayer reads states before
 * the default state and the transitions, because conditions and transitions name earlier items and
 * are stored as indices into them. The Read helpers share one convention: false means `error` is
 * filled in and the whole load stops, while an absent optional key leaves the target's default
 * alone. ReadLayer puts the layer's name in front of state and transition errors on their way up.
 * A loader registered at static initialisation lets Assets build controllers by path.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"

namespace {

constexpr const char* kAnyState = "Any State";

// Succeeds on a missing key and leaves `out` as it was, so whatever the caller put there
// beforehand is the default. An explicit null is not a number and is refused.
bool ReadNumber(const nlohmann::json& obj, const char* key, float& out, std::string& error, const std::string& where) {
    if (!obj.contains(key)) return true;
    const auto& j = obj[key];
    // The size limit is tested on the double, before narrowing to float: 2e9 is finite yet still
    // refused.
    if (!j.is_number() || !std::isfinite(j.get<double>()) || std::fabs(j.get<double>()) > 1e9) {
        error = where + ": \"" + key + "\" must be a finite number";
        return false;
    }
    out = static_cast<float>(j.get<double>());
    return true;
}

// Strict about type: 0 and 1 are not taken for false and true.
bool ReadBool(const nlohmann::json& obj, const char* key, bool& out, std::string& error, const std::string& where) {
    if (!obj.contains(key)) return true;
    if (!obj[key].is_boolean()) {
        error = where + ": \"" + key + "\" must be true or false";
        return false;
    }
    out = obj[key].get<bool>();
    return true;
}

bool ReadString(const nlohmann::json& obj, const char* key, std::string& out, std::string& error,
                const std::string& where) {
    if (!obj.contains(key)) return true;
    if (!obj[key].is_string()) {
        error = where + ": \"" + key + "\" must be a string";
        return false;
    }
    out = obj[key].get<std::string>();
    return true;
}

// Checks shape and size only, and passes when the key is missing. Callers therefore test
// `contains` again before iterating, since operator[] on a const JSON object needs the key to
// exist.
bool ListOf(const nlohmann::json& obj, const char* key, std::string& error, const std::string& where) {
    if (!obj.contains(key)) return true;
    if (!obj[key].is_array() || obj[key].size() > AnimatorController::kMaxItems) {
        error = where + ": \"" + key + "\" must be a list of at most " + std::to_string(AnimatorController::kMaxItems);
        return false;
    }
    return true;
}

// Fills one parameter. The type has to be settled before the default is read, as it decides which
// of the default fields is written and what JSON type is accepted.
bool ReadParameter(const nlohmann::json& j, AnimatorParameter& p, std::string& error) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
        error = "a parameter needs a \"name\"";
        return false;
    }
    p.name = j["name"].get<std::string>();
    std::string where = "parameter '" + p.name + "'";
    // Stays in force when "type" is absent, so a parameter with just a name is a float starting at
    // 0.
    std::string type = "float";
    if (!ReadString(j, "type", type, error, where)) return false;
    if (type == "float")
        p.type = AnimatorParameterType::Float;
    else if (type == "int")
        p.type = AnimatorParameterType::Int;
    else if (type == "bool")
        p.type = AnimatorParameterType::Bool;
    else if (type == "trigger")
        p.type = AnimatorParameterType::Trigger;
    else {
        error = where + ": \"type\" must be float, int, bool or trigger";
        return false;
    }
    if (!j.contains("default")) return true;
    const auto& d = j["default"];
    switch (p.type) {
        case AnimatorParameterType::Float:
            return ReadNumber(j, "default", p.defaultFloat, error, where);
        case AnimatorParameterType::Int:
            // A value written as 2.0 is a JSON float and is refused here. The limit of one billion
            // keeps the cast to a 32-bit int lossless.
            if (!d.is_number_integer() || std::llabs(d.get<int64_t>()) > 1000000000) {
                error = where + ": \"default\" must be an integer";
                return false;
            }
            p.defaultInt = static_cast<int>(d.get<int64_t>());
            return true;
        case AnimatorParameterType::Bool:
            return ReadBool(j, "default", p.defaultBool, error, where);
        // A trigger keeps its default in the same field as a bool.
        case AnimatorParameterType::Trigger:
            return ReadBool(j, "default", p.defaultBool, error, where);
    }
    return true;
}

// Reads one state in a fixed order: clip, then length, then events. The length defaults to the
// clip's, and event times are divided by a length, so each step needs the one before it.
bool ReadState(const nlohmann::json& j, AnimatorState& s, std::string& error) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
        error = "a state needs a \"name\"";
        return false;
    }
    s.name = j["name"].get<std::string>();
    std::string where = "state '" + s.name + "'";
    if (!ReadString(j, "tag", s.tag, error, where) || !ReadNumber(j, "speed", s.speed, error, where) ||
        !ReadBool(j, "loop", s.loop, error, where))
        return false;
    // A null clip counts as no clip, giving a timed state with no motion. A clip that is named but
    // cannot be loaded fails the whole controller.
    if (j.contains("clip") && !j["clip"].is_null()) {
        const auto& jc = j["clip"];
        std::string clipError;
        if (jc.is_string()) {
            // The clip's own message goes to a separate string so that the state's name can be put
            // in front of it below.
            s.clip = Assets::Load<AnimationClip>(jc.get<std::string>(), &clipError);
        } else if (jc.is_object()) {
            s.clip = AnimationClip::FromJson(jc, clipError);
        } else {
            clipError = "expected a clip path or an inline clip";
        }
        if (!s.clip) {
            error = where + ": clip: " + clipError;
            return false;
        }
    }
    float clipLength = s.clip ? s.clip->length : 0;
    // Without a clip, or with one of zero length, a pass lasts 1 second unless "length" says
    // otherwise.
    s.length = clipLength > 0 ? clipLength : 1;
    if (!ReadNumber(j, "length", s.length, error, where)) return false;
    // Also stops zero and negative lengths before they are used as a divisor for event times.
    if (!(s.length >= AnimatorController::kMinLength)) {
        error = where + ": \"length\" must be at least " + std::to_string(AnimatorController::kMinLength) + " s";
        return false;
    }
    // Clip events are placed in clip seconds; the state may stretch the clip to its own length.
    float eventScale = clipLength > 0 ? clipLength : s.length;
    // Clip events scale with the clip. With a 2 s clip in a state of length 4, a clip event at 1 s
    // becomes 1 / 2 = 0.5, which is 2 s into the state at speed 1.
    if (s.clip)
        for (const auto& e : s.clip->events) s.events.push_back({e.time / eventScale, e.function});
    if (!ListOf(j, "events", error, where)) return false;
    if (j.contains("events"))
        for (const auto& je : j["events"]) {
            // The negative start value makes a missing "time" fail the check below, just as an
            // empty function name does.
            float t = -1;
            std::string fn;
            if (!je.is_object() || !ReadNumber(je, "time", t, error, where) || !ReadString(je, "function", fn, error, where))
                return false;
            if (t < 0 || fn.empty()) {
                error = where + ": each event needs a \"time\" >= 0 and a \"function\"";
                return false;
            }
            // The state's own events are given in state seconds, not clip seconds: in the same 4 s
            // state, "time" 1 becomes 0.25.
            s.events.push_back({t / s.length, fn});
        }
    // Merges clip events and state events into one ascending list. The sort is stable, so at equal
    // times clip events stay ahead of the state's own, and each group keeps its written order.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const auto& a, const auto& b) { return a.normalizedTime < b.normalizedTime; });
    return true;
}

// Resolves the parameter name to an index and checks that the comparison suits its type. The
// controller's parameters must be complete by now, and their order must not change afterwards.
bool ReadCondition(const nlohmann::json& j, const AnimatorController& c, AnimatorCondition& cond, std::string& error,
                   const std::string& where) {
    std::string name, mode;
    if (!j.is_object() || !ReadString(j, "parameter", name, error, where) || !ReadString(j, "mode", mode, error, where))
        return false;
    cond.parameter = c.FindParameter(name);
    if (cond.parameter < 0) {
        error = where + ": no parameter '" + name + "'";
        return false;
    }
    auto type = c.parameters[cond.parameter].type;
    bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
    // Only flags have a default mode. For a float or int an omitted mode stays empty and ends in
    // the error below.
    if (mode.empty()) mode = flag ? "if" : "";
    if (mode == "if")
        cond.mode = AnimatorConditionMode::If;
    else if (mode == "ifNot")
        cond.mode = AnimatorConditionMode::IfNot;
    else if (mode == "greater")
        cond.mode = AnimatorConditionMode::Greater;
    else if (mode == "less")
        cond.mode = AnimatorConditionMode::Less;
    else if (mode == "equals")
        cond.mode = AnimatorConditionMode::Equals;
    else if (mode == "notEqual")
        cond.mode = AnimatorConditionMode::NotEqual;
    else {
        error = where + ": \"mode\" must be if, ifNot, greater, less, equals or notEqual";
        return false;
    }
    bool wantsFlag = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
    bool wantsInt = cond.mode == AnimatorConditionMode::Equals || cond.mode == AnimatorConditionMode::NotEqual;
    // Flags pair only with if and ifNot, numbers only with the other four. Equality further needs
    // an int, so "equals" on a float is refused while "greater" accepts both. A trigger takes "if"
    // alone.
    if (wantsFlag != flag || (wantsInt && type != AnimatorParameterType::Int) ||
        (cond.mode == AnimatorConditionMode::IfNot && type == AnimatorParameterType::Trigger)) {
        error = where + ": mode '" + mode + "' does not suit parameter '" + name + "'";
        return false;
    }
    return ReadNumber(j, "threshold", cond.threshold, error, where);
}

// Adds one transition to the layer and files its index under its source. It looks states up by
// name, so all of the layer's states must have been read already.
bool ReadTransition(const nlohmann::json& j, const AnimatorController& c, AnimatorLayer& layer, size_t index,
                    std::string& error) {
    std::string where = "transition " + std::to_string(index);
    std::string from, to;
    if (!j.is_object() || !ReadString(j, "from", from, error, where) || !ReadString(j, "to", to, error, where))
        return false;
    AnimatorTransition t;
    // For "Any State" `from` keeps its initial -1, which is how the rest of the code recognises
    // such a transition. A missing "from" is an empty name, which no state can have, so it fails
    // here.
    if (from != kAnyState) {
        t.from = layer.FindState(from);
        if (t.from < 0) {
            error = where + ": no state '" + from + "' to start from (use \"Any State\" for any)";
            return false;
        }
    }
    t.to = layer.FindState(to);
    if (t.to < 0) {
        error = where + ": no state '" + to + "' to go to";
        return false;
    }
    where = "transition " + from + " -> " + to;
    // Presence of the key is what counts, not its value: "exitTime": 0 still gives the transition
    // an exit time.
    t.hasExitTime = j.contains("exitTime");
    if (!ReadNumber(j, "exitTime", t.exitTime, error, where) || !ReadNumber(j, "duration", t.duration, error, where) ||
        !ReadBool(j, "canTransitionToSelf", t.canTransitionToSelf, error, where) ||
        !ListOf(j, "conditions", error, where))
        return false;
    if (t.exitTime < 0 || t.duration < 0) {
        error = where + ": \"exitTime\" and \"duration\" must not be negative";
        return false;
    }
    if (j.contains("conditions"))
        for (const auto& jc : j["conditions"]) {
            AnimatorCondition cond;
            if (!ReadCondition(jc, c, cond, error, where)) return false;
            t.conditions.push_back(cond);
        }
    // With neither, nothing would say when the transition is to be taken.
    if (!t.hasExitTime && t.conditions.empty()) {
        error = where + ": needs an \"exitTime\" or conditions";
        return false;
    }
    // Taken before the push below, so it is the index the transition is about to get. Both lists
    // fill in document order, which sets the priority among transitions of one source.
    int ti = static_cast<int>(layer.transitions.size());
    if (t.from < 0)
        layer.anyStateTransitions.push_back(ti);
    else
        layer.states[t.from].transitions.push_back(ti);
    layer.transitions.push_back(std::move(t));
    return true;
}

// Expects `layer.name` to hold a fallback already, used in messages and kept when the JSON gives
// no name. The object may be a layer entry or the whole document.
bool ReadLayer(const nlohmann::json& j, const AnimatorController& c, AnimatorLayer& layer, std::string& error) {
    std::string where = "layer '" + layer.name + "'";
    if (!ReadString(j, "name", layer.name, error, where)) return false;
    where = "layer '" + layer.name + "'";
    if (!ReadNumber(j, "weight", layer.weight, error, where) || !ListOf(j, "states", error, where) ||
        !ListOf(j, "transitions", error, where))
        return false;
    // Out-of-range weights are pulled in rather than refused: 1.5 becomes 1.
    layer.weight = std::clamp(layer.weight, 0.0f, 1.0f);
    if (!j.contains("states") || j["states"].empty()) {
        error = where + ": needs at least one state";
        return false;
    }
    for (const auto& js : j["states"]) {
        AnimatorState s;
        if (!ReadState(js, s, error)) {
            error = where + ": " + error;
            return false;
        }
        // Checked before the state is added, so it cannot match itself. Unique names are what make
        // lookup by name unambiguous for transitions and the default state.
        if (layer.FindState(s.name) >= 0) {
            error = where + ": two states named '" + s.name + "'";
            return false;
        }
        layer.states.push_back(std::move(s));
    }
    // When left out or empty, the default stays at index 0, the first state listed. That index is
    // valid because an empty state list was refused above.
    std::string def;
    if (!ReadString(j, "defaultState", def, error, where)) return false;
    if (!def.empty()) {
        layer.defaultState = layer.FindState(def);
        if (layer.defaultState < 0) {
            error = where + ": no default state '" + def + "'";
            return false;
        }
    }
    if (j.contains("transitions"))
        for (size_t i = 0; i < j["transitions"].size(); ++i)
            if (!ReadTransition(j["transitions"][i], c, layer, i, error)) {
                error = where + ": " + error;
                return false;
            }
    return true;
}

// The variable exists for its initialiser, which registers the loader before main's body runs.
const bool registered = [] {
    Assets::RegisterLoader<AnimatorController>([](const std::string& path, std::string& error) {
        nlohmann::json doc;
        std::string file = ContentPaths::Resolve("animators/" + path + ".json");
        // The empty pointer is spelled out with its type because the lambda's return type is
        // deduced and must match the other return.
        if (!SceneLoader::ReadJson(file, doc, error)) return std::shared_ptr<AnimatorController>();
        auto controller = AnimatorController::FromJson(doc, error);
        if (!controller) error = file + ": " + error;
        return controller;
    });
    return true;
}();

}  // namespace

// Linear search by exact, case-sensitive name; -1 when there is none, which callers test before
// indexing.
int AnimatorLayer::FindState(const std::string& stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(const std::string& name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// When two layers share a name, the lower index wins.
int AnimatorController::FindLayer(const std::string& name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == name) return static_cast<int>(i);
    return -1;
}

// Any failure returns null and drops the partly built controller, so callers do not see half a
// state machine.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& doc, std::string& error) {
    if (!doc.is_object()) {
        error = "an animator controller is a JSON object";
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    if (!ListOf(doc, "parameters", error, "controller") || !ListOf(doc, "layers", error, "controller")) return nullptr;
    if (doc.contains("parameters"))
        for (const auto& jp : doc["parameters"]) {
            AnimatorParameter p;
            if (!ReadParameter(jp, p, error)) return nullptr;
            // Conditions find parameters by name, so a second one with the same name could not be
            // reached.
            if (c->FindParameter(p.name) >= 0) {
                error = "two parameters named '" + p.name + "'";
                return nullptr;
            }
            c->parameters.push_back(std::move(p));
        }
    if (doc.contains("layers")) {
        for (const auto& jl : doc["layers"]) {
            AnimatorLayer layer;
            // Numbered from the layers already stored, so the first unnamed layer is "Layer 0".
            layer.name = "Layer " + std::to_string(c->layers.size());
            if (!jl.is_object()) {
                error = "a layer is a JSON object";
                return nullptr;
            }
            if (!ReadLayer(jl, *c, layer, error)) return nullptr;
            c->layers.push_back(std::move(layer));
        }
    } else {
        // A single-layer controller may list its states at the top.
        AnimatorLayer layer;
        // A top-level "name" in the document replaces this one, as ReadLayer treats the document
        // as the layer.
        layer.name = "Base Layer";
        if (!ReadLayer(doc, *c, layer, error)) return nullptr;
        c->layers.push_back(std::move(layer));
    }
    // Reached with nothing when "layers" is present but an empty list; the single-layer form
    // always adds one.
    if (c->layers.empty()) {
        error = "needs at least one layer";
        return nullptr;
    }
    return c;
}
