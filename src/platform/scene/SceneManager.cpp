/*
 * Turns scene requests into a switch of the active scene. LoadScene only checks a request and
 * stores its build index; ProcessPendingLoad later hands it to LoadSceneNow. LoadSceneNow,
 * LoadSceneFromJson and CreateEmptyScene can also be called directly to switch at once. A new
 * scene is filled before SwitchTo gives up the old one, so refused content leaves the active scene
 * in place.
 */
#include "platform/scene/SceneManager.h"

#include <charconv>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

SceneManager::SceneManager(Engine& owner) : engine(owner), active(std::make_unique<Scene>("Untitled", -1)) {}
SceneManager::~SceneManager() = default;

bool SceneManager::LoadBuildList() {
    std::string path = ContentPaths::Resolve("scenes/build.json");
    std::ifstream in(path);
    if (!in) {
        Log::Error("Build list not found: " + path);
        return false;
    }
    // The false argument turns parse exceptions off: bad JSON comes back as a discarded value,
    // which the next check tests first.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        Log::Error(path + ": expected an object with a \"scenes\" array of scene names");
        return false;
    }
    std::vector<std::string> names;
    for (auto& s : doc["scenes"]) {
        if (!s.is_string() || !ContentPaths::IsSafeRelative(s.get<std::string>())) {
            Log::Error(path + ": scene names must be plain relative names");
            return false;
        }
        names.push_back(s.get<std::string>());
    }
    // Replaced only after every name has passed, so a failed load keeps the earlier list.
    buildList = std::move(names);
    return true;
}

std::string SceneManager::NameFromIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buildList.size())) return {};
    return buildList[index];
}

int SceneManager::IndexFromName(const std::string& name) const {
    for (size_t i = 0; i < buildList.size(); ++i)
        if (buildList[i] == name) return static_cast<int>(i);
    return -1;
}

void SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build list");
        return;
    }
    pending = buildIndex;
}

// A scene name wins over a number, so a scene called "2" is found by name even if it sits at index
// 0. Otherwise the whole text must be an integer: "2" selects index 2, while "2a" stops early and
// is refused.
void SceneManager::LoadScene(const std::string& nameOrIndex) {
    int index = IndexFromName(nameOrIndex);
    if (index < 0) {
        int parsed = -1;
        auto [p, ec] = std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), parsed);
        if (ec == std::errc() && p == nameOrIndex.data() + nameOrIndex.size()) index = parsed;
    }
    if (index < 0) {
        Log::Error("Scene '" + nameOrIndex + "' couldn't be loaded because it is not in the build list");
        return;
    }
    LoadScene(index);
}

void SceneManager::ProcessPendingLoad() {
    if (!pending) return;
    int index = *pending;
    // Cleared before loading, so a LoadScene call made from a callback during the switch stays
    // stored for the next call.
    pending.reset();
    LoadSceneNow(index);
}

bool SceneManager::LoadSceneNow(int buildIndex) {
    std::string name = NameFromIndex(buildIndex);
    if (name.empty()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build list");
        return false;
    }
    auto next = std::make_unique<Scene>(name, buildIndex);
    next->path = ContentPaths::Resolve("scenes/" + name + ".json");
    if (!SceneLoader::LoadScene(next->path, engine, *next)) {
        Log::Error("Scene '" + name + "' was refused; staying in '" + active->name + "'");
        return false;
    }
    SwitchTo(std::move(next));
    return true;
}

bool SceneManager::LoadSceneFromJson(const nlohmann::json& doc, const std::string& name, int buildIndex) {
    auto next = std::make_unique<Scene>(name, buildIndex);
    next->path = name;
    if (!SceneLoader::LoadSceneFromJson(doc, name, engine, *next)) {
        Log::Error("Scene '" + name + "' was refused; staying in '" + active->name + "'");
        return false;
    }
    SwitchTo(std::move(next));
    return true;
}

Scene& SceneManager::CreateEmptyScene(const std::string& name) {
    SwitchTo(std::make_unique<Scene>(name, -1));
    return *active;
}

// The order matters: listeners and services are told of the old scene before DestroyScene takes it
// apart, and the new one becomes active before its objects are finished and woken.
void SceneManager::SwitchTo(std::unique_ptr<Scene> next) {
    std::unique_ptr<Scene> old = std::move(active);
    sceneUnloaded.Invoke(*old);
    for (auto& service : engine.Services()) service->SceneUnloaded(*old);
    engine.DestroyScene(*old);
    active = std::move(next);
    // A copy, because listeners and activation callbacks may add or remove roots while these loops
    // run.
    auto roots = active->GetRootGameObjects();
    for (auto* r : roots) SceneLoader::FinishConstruction(r);
    sceneBuilt.Invoke(*active);
    // Earlier callbacks may have killed or deactivated a root, so both are tested just before each
    // activation.
    for (auto* r : roots)
        if (r->IsAlive() && r->activeInHierarchy()) engine.ActivateSubtree(r);
    sceneLoaded.Invoke(*active);
}
