/*
 * Registers the Template loader during static initialisation. A load builds the objects through
 * SceneLoader, and on success stores the path before running the hooks, so they can read it.
 */
#include "platform/content/Template.h"

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"
#include "platform/scene/SceneObject.h"

Template::Template() = default;

// Defined here because destroying the unique_ptrs needs the complete SceneObject type.
Template::~Template() = default;

namespace {
// Filled by static initialisers before any engine runs; read-only afterwards.
std::vector<Template::LoadedHook>& Hooks() {
    // Created on first call, so static initialisers elsewhere can add hooks regardless of
    // initialisation order.
    static std::vector<Template::LoadedHook> hooks;
    return hooks;
}

const bool registered = [] {
    Assets::RegisterLoader<Template>([](const std::string& path, std::string& error) {
        auto tpl = SceneLoader::LoadTemplate(ContentPaths::Resolve("resources/" + path + ".json"), error);
        if (tpl) {
            tpl->path = path;
            for (const auto& hook : Hooks()) hook(*tpl);
        }
        return tpl;
    });
    return true;
}();
}  // namespace

void Template::AddLoadedHook(LoadedHook hook) { Hooks().push_back(std::move(hook)); }
