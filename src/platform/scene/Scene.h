// A loaded scene: its root objects in order, its name and build index, and its render settings.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Color.h"

class SceneObject;

class Scene {
public:
    Scene(std::string sceneName, int index) : name(std::move(sceneName)), buildIndex(index) {}

    std::string name;
    int buildIndex = -1;       // -1 for scenes outside the build list (the persistent set, code-built scenes)
    std::string path;          // the content file it came from
    Color clearColor{0.19f, 0.30f, 0.47f, 1};

    const std::vector<SceneObject*>& GetRootGameObjects() const { return roots; }
    bool IsValid() const { return valid; }

private:
    friend class Engine;
    friend class Transform;
    friend class SceneObject;

    std::vector<SceneObject*> roots;
    bool valid = true;

    void AddRoot(SceneObject* o);
    void RemoveRoot(SceneObject* o);
};
