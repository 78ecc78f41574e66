// One entry of the map selection: a map's shown name, build index, icon and the modes it is offered in.
#pragma once

#include <memory>
#include <string>

#include "platform/content/FieldCodec.h"
#include "platform/render/Texture.h"

struct Map {
    std::string MapName;
    int MapSceneId = 0;                 // build index of the map's scene
    std::string SceneName;              // optional: the scene by name, so the entry survives a reordered build list
    std::shared_ptr<Texture> MapIcon;   // null: the icon slot shows its plain colour
    bool gm_Demolition = true;
    bool gm_Siege = false;

    // Whether the map is offered in a mode (0 Demolition, 1 Siege; anything else counts as Demolition).
    bool OfferedIn(int gamemode) const { return gamemode == 1 ? gm_Siege : gm_Demolition; }
};

// {"MapName": "Harbour", "SceneName": "Harbour", "MapIcon": "resources/Maps/Harbour", "gm_Demolition": true, "gm_Siege": true}
template <>
struct FieldCodec<Map> {
    static void Read(const nlohmann::json& j, Map& v, LoadContext& ctx) {
        if (!j.is_object()) return ctx.Fail("expected a map record like {\"MapName\": \"Name\", \"MapSceneId\": 1}");
        if (j.contains("MapName")) FieldCodec<std::string>::Read(j["MapName"], v.MapName, ctx);
        if (j.contains("MapSceneId")) FieldCodec<int>::Read(j["MapSceneId"], v.MapSceneId, ctx);
        if (j.contains("SceneName")) FieldCodec<std::string>::Read(j["SceneName"], v.SceneName, ctx);
        if (j.contains("MapIcon")) FieldCodec<std::shared_ptr<Texture>>::Read(j["MapIcon"], v.MapIcon, ctx);
        if (j.contains("gm_Demolition")) FieldCodec<bool>::Read(j["gm_Demolition"], v.gm_Demolition, ctx);
        if (j.contains("gm_Siege")) FieldCodec<bool>::Read(j["gm_Siege"], v.gm_Siege, ctx);
    }
    static void Copy(Map& dst, const Map& src, const CopyContext&) { dst = src; }
};
