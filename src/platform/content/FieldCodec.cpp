/*
 * The part of field reading that needs no templates: checked numbers, text for messages and the
 * lookup of references. ReadFloats reports failures to the context itself, while ResolveObjectRef
 * only fills `error` and leaves reporting to its caller.
 */
#include "platform/content/FieldCodec.h"

#include "platform/scene/SceneObject.h"

namespace fieldcodec {

bool ReadFloats(const nlohmann::json& j, float* out, size_t n, LoadContext& ctx) {
    auto one = [&](const nlohmann::json& e, float& f) {
        if (!e.is_number()) return false;
        double d = e.get<double>();
        // Checked before narrowing: 1e39 is a finite double but exceeds the largest float, about
        // 3.4e38.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
        f = static_cast<float>(d);
        return true;
    };
    // A single value is a bare number: 2.5 is read, [2.5] is refused.
    if (n == 1) {
        if (!one(j, out[0])) {
            ctx.Fail("expected a finite number");
            return false;
        }
        return true;
    }
    if (!j.is_array() || j.size() != n) {
        ctx.Fail("expected a list of " + std::to_string(n) + " numbers");
        return false;
    }
    for (size_t i = 0; i < n; ++i)
        if (!one(j[i], out[i])) {
            // Elements before the bad one are already written to `out`, so use it only after true
            // is returned.
            ctx.Fail("expected a list of " + std::to_string(n) + " finite numbers");
            return false;
        }
    return true;
}

std::string Describe(const nlohmann::json& j) { return j.is_string() ? "'" + j.get<std::string>() + "'" : j.dump(); }

SceneObject* ResolveObjectRef(const nlohmann::json& j, LoadContext& ctx, std::string& error) {
    // Needs `j` to be an object with a string "ref"; the Ref codec checks that before deferring.
    const std::string id = j["ref"].get<std::string>();
    SceneObject* target = ctx.FindReference(id);
    if (!target) error = "no object '" + id + "' in this file";
    return target;
}

}  // namespace fieldcodec
