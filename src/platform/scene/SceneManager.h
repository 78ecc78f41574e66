// The build list of scenes and switching between them at the end of a frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Event.h"
#include "platform/scene/Scene.h"

class Engine;

class SceneManager {
public:
    explicit SceneManager(Engine& owner);
    ~SceneManager();

    // Scene names in build order; index 0 is the main menu. Files are content/scenes/<name>.json.
    void SetBuildList(std::vector<std::string> names) { buildList = std::move(names); }
    // Reads content/scenes/build.json; false (logged) when it is missing or malformed.
    bool LoadBuildList();
    const std::vector<std::string>& BuildList() const { return buildList; }
    int sceneCountInBuildSettings() const { return static_cast<int>(buildList.size()); }
    std::string NameFromIndex(int index) const;  // empty when out of range
    int IndexFromName(const std::string& name) const;  // -1 when unknown

    Scene& GetActiveScene() { return *active; }

    // Switches at the end of the current frame; a later request in the same frame wins.
    void LoadScene(int buildIndex);
    void LoadScene(const std::string& nameOrIndex);
    bool IsLoadPending() const { return pending.has_value(); }

    // Loads at once (startup, tests). False, logged, and the current scene kept when the content is refused.
    bool LoadSceneNow(int buildIndex);
    // Loads a scene document built in code or by a tool; same checks and switch as a file.
    bool LoadSceneFromJson(const nlohmann::json& doc, const std::string& name, int buildIndex = -1);
    // Replaces the active scene with an empty one built in code (tests, tools).
    Scene& CreateEmptyScene(const std::string& name);

    // A new scene's objects exist and none has woken yet (before any Awake): what they are as the document made them.
    Event<Scene&> sceneBuilt;
    Event<Scene&> sceneLoaded;
    Event<Scene&> sceneUnloaded;

    void ProcessPendingLoad();  // called by the engine at the end of a frame

private:
    Engine& engine;
    std::vector<std::string> buildList;
    std::unique_ptr<Scene> active;
    std::optional<int> pending;

    void SwitchTo(std::unique_ptr<Scene> next);
};
