/*
 * Turns a scene path or a build index into a bare scene name; an index is resolved through the
 * engine's scene list first.
 */
#include "frontend/SceneName.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

std::string SceneName::FromPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" gives "c".
    if (dot == std::string::npos || dot < start) return path.substr(start);
    return path.substr(start, dot - start);
}

std::string SceneName::FromIndex(int buildIndex) {
    Engine* e = Engine::current();
    if (!e) return "";
    std::string name = e->Scenes().NameFromIndex(buildIndex);
    if (name.empty()) {
        Log::Warning("No scene with build index " + std::to_string(buildIndex));
        return "";
    }
    // The added ".json" is what FromPath cuts, so a name like "a.b" keeps its dot.
    return FromPath("scenes/" + name + ".json");
}
