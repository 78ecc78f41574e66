/*
 * Turns a JSON document into a clip and samples the clip's curves at a given time. A loader
 * registered during static initialisation reads the file and passes the parsed document to
 * FromJson, which checks it piece by piece and returns null with a reason at the first error, so
 * no half-built clip gets out. FromJson keeps a curve's times sorted and equal in number to its
 * values. Locate needs that order for its binary search, and the two sampling methods need the
 * equal counts because they use its index on the values.
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"

namespace {

// Index of the last key at or before `time`, with the fraction towards the next key.
void Locate(const std::vector<float>& times, float time, size_t& index, float& fraction) {
    // Outside the keyed range the nearest end key is held with fraction 0. Inside it, upper_bound
    // finds the first key later than `time`, and the one before it is the index: with keys at 0, 1
    // and 3, time 2 gives index 1 and fraction 0.5. Where inner keys share a time the last of them
    // is taken, which makes a sudden jump possible.
    index = 0;
    fraction = 0;
    if (times.size() < 2 || time <= times.front()) return;
    if (time >= times.back()) {
        index = times.size() - 1;
        return;
    }
    auto it = std::upper_bound(times.begin(), times.end(), time);
    index = static_cast<size_t>(it - times.begin()) - 1;
    float span = times[index + 1] - times[index];
    fraction = span > 0 ? (time - times[index]) / span : 0;
}

// The limit of 1e9 is tested on the double, before narrowing, so the float stored in `out` is
// finite too. On failure `out` is left untouched.
bool Finite(const nlohmann::json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return false;
    out = static_cast<float>(d);
    return true;
}

const bool registered = [] {
    Assets::RegisterLoader<AnimationClip>([](const std::string& path, std::string& error) {
        nlohmann::json doc;
        std::string file = ContentPaths::Resolve("animations/" + path + ".json");
        if (!SceneLoader::ReadJson(file, doc, error)) return std::shared_ptr<AnimationClip>();
        auto clip = AnimationClip::FromJson(doc, error);
        // FromJson knows nothing of files, so the resolved file name is put in front of its
        // message here.
        if (!clip) error = file + ": " + error;
        return clip;
    });
    return true;
}();

}  // namespace

Vector3 ClipCurve::SampleVector(float time) const {
    if (values.empty()) return Vector3::zero;
    size_t i;
    float f;
    Locate(times, time, i, f);
    // A zero fraction returns the key itself without blending; it is also what Locate gives for
    // the last key, which has no successor to read.
    if (f <= 0 || i + 1 >= values.size()) return values[i];
    return Vector3::LerpUnclamped(values[i], values[i + 1], f);
}

Quaternion ClipCurve::SampleRotation(float time) const {
    if (values.empty()) return Quaternion::identity;
    size_t i;
    float f;
    Locate(times, time, i, f);
    if (f <= 0 || i + 1 >= values.size()) return Quaternion::Euler(values[i]);
    // The Euler keys become quaternions first and the blend runs between those, so the angles in
    // between are not a per-axis mix of the two keys.
    return Quaternion::Slerp(Quaternion::Euler(values[i]), Quaternion::Euler(values[i + 1]), f);
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& doc, std::string& error) {
    if (!doc.is_object()) {
        error = "a clip is a JSON object";
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>();
    float lastKey = 0;
    size_t totalKeys = 0;
    if (doc.contains("curves")) {
        const auto& curves = doc["curves"];
        if (!curves.is_array() || curves.size() > kMaxCurves) {
            error = "\"curves\" must be a list of at most " + std::to_string(kMaxCurves) + " curves";
            return nullptr;
        }
        for (size_t c = 0; c < curves.size(); ++c) {
            const auto& jc = curves[c];
            std::string where = "curve " + std::to_string(c) + ": ";
            if (!jc.is_object()) {
                error = where + "expected an object";
                return nullptr;
            }
            ClipCurve curve;
            if (jc.contains("path")) {
                if (!jc["path"].is_string()) {
                    error = where + "\"path\" must be a string";
                    return nullptr;
                }
                curve.path = jc["path"].get<std::string>();
            }
            std::string prop = jc.value("property", std::string());
            if (prop == "position")
                curve.property = ClipProperty::Position;
            else if (prop == "rotation")
                curve.property = ClipProperty::Rotation;
            else if (prop == "scale")
                curve.property = ClipProperty::Scale;
            else {
                error = where + "\"property\" must be \"position\", \"rotation\" or \"scale\"";
                return nullptr;
            }
            if (!jc.contains("keys") || !jc["keys"].is_array() || jc["keys"].empty()) {
                error = where + "\"keys\" must be a non-empty list of [time, x, y, z]";
                return nullptr;
            }
            // Counted over the whole clip, not per curve, and checked before this curve's keys are
            // copied.
            totalKeys += jc["keys"].size();
            if (totalKeys > kMaxKeys) {
                error = "more than " + std::to_string(kMaxKeys) + " keys";
                return nullptr;
            }
            for (const auto& key : jc["keys"]) {
                float v[4];
                bool ok = key.is_array() && key.size() == 4;
                for (size_t k = 0; ok && k < 4; ++k) ok = Finite(key[k], v[k]);
                // v is filled only as far as the first bad element, so v[0] may be read only once
                // `ok` has been tested.
                if (!ok || v[0] < 0) {
                    error = where + "each key is [time >= 0, x, y, z] with finite numbers";
                    return nullptr;
                }
                // Equal times are accepted, since a pair of them describes a jump; only a step
                // backwards is refused.
                if (!curve.times.empty() && v[0] < curve.times.back()) {
                    error = where + "keys must be in time order";
                    return nullptr;
                }
                curve.times.push_back(v[0]);
                curve.values.emplace_back(v[1], v[2], v[3]);
            }
            lastKey = std::max(lastKey, curve.times.back());
            clip->curves.push_back(std::move(curve));
        }
    }
    if (doc.contains("events")) {
        const auto& events = doc["events"];
        if (!events.is_array() || events.size() > kMaxEvents) {
            error = "\"events\" must be a list of at most " + std::to_string(kMaxEvents) + " events";
            return nullptr;
        }
        for (const auto& je : events) {
            ClipEvent e;
            if (!je.is_object() || !je.contains("time") || !Finite(je["time"], e.time) || e.time < 0 ||
                !je.contains("function") || !je["function"].is_string() || je["function"].get<std::string>().empty()) {
                error = "each event needs a \"time\" >= 0 and a \"function\" name";
                return nullptr;
            }
            e.function = je["function"].get<std::string>();
            clip->events.push_back(std::move(e));
        }
    }
    clip->length = lastKey;
    if (doc.contains("length")) {
        float len;
        if (!Finite(doc["length"], len) || len < 0) {
            error = "\"length\" must be a number >= 0";
            return nullptr;
        }
        clip->length = std::max(len, lastKey);
    }
    // The length ends up as the largest of the stated length, the last key and the last event:
    // keys to 2, a stated 1.5 and an event at 2.5 give first 2, then 2.5.
    for (const auto& e : clip->events) clip->length = std::max(clip->length, e.time);
    return clip;
}
