// One operation a UI event calls, as written in content: the target object, its component type and the operation.
#pragma once

#include <string>
#include <vector>

#include "platform/content/FieldCodec.h"
#include "platform/scene/Ref.h"

class SceneObject;

struct UiCall {
    Ref<SceneObject> target;
    std::string component;  // registered component type name
    std::string method;
    std::string argument;

    // Calls the operation on every live component of that type on the target; an unknown one is logged once.
    void Invoke() const;
    static void InvokeAll(const std::vector<UiCall>& calls);
};

// {"target": {"ref": "Hud"}, "component": "UiButtons", "method": "ShootDown", "argument": ""}
template <>
struct FieldCodec<UiCall> {
    static void Read(const nlohmann::json& j, UiCall& v, LoadContext& ctx) {
        if (!j.is_object() || !j.contains("target") || !j.contains("component") || !j.contains("method"))
            return ctx.Fail("expected a call like {\"target\": {\"ref\": \"id\"}, \"component\": \"Type\", \"method\": \"Name\"}");
        FieldCodec<Ref<SceneObject>>::Read(j["target"], v.target, ctx);
        FieldCodec<std::string>::Read(j["component"], v.component, ctx);
        FieldCodec<std::string>::Read(j["method"], v.method, ctx);
        if (j.contains("argument")) FieldCodec<std::string>::Read(j["argument"], v.argument, ctx);
    }
    static void Copy(UiCall& dst, const UiCall& src, const CopyContext& copy) {
        FieldCodec<Ref<SceneObject>>::Copy(dst.target, src.target, copy);
        dst.component = src.component;
        dst.method = src.method;
        dst.argument = src.argument;
    }
};
