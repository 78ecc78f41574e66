#include "platform/scene/Scene.h"

#include <algorithm>

void Scene::AddRoot(SceneObject* o) { roots.push_back(o); }

void Scene::RemoveRoot(SceneObject* o) {
    auto it = std::find(roots.begin(), roots.end(), o);
    if (it != roots.end()) roots.erase(it);
}
