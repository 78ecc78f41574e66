#include "platform/scene/Scene.h"

#include <algorithm>
#include <iterator>

void Scene::AddRoot(SceneObject* o) { roots.push_back(o); }

void Scene::RemoveRoot(SceneObject* o) {
    // From the back: an object made with a parent is a root only for the moment between its making and its
    // parenting, so the one removed is nearly always the last one added.
    auto it = std::find(roots.rbegin(), roots.rend(), o);
    if (it != roots.rend()) roots.erase(std::next(it).base());
}
