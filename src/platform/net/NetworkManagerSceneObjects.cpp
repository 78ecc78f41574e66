// NetworkManager: objects placed in a scene: their ids on every peer, spawning them on the host, matching them on
// a client, and removing those the host destroyed before a client joined.
#include "platform/net/NetworkManager.h"

#include <algorithm>

#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

uint64_t NetworkManager::SceneObjectHash(const SceneObject& o) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    std::vector<const Transform*> path;
    for (const Transform* t = o.transform(); t; t = t->parent()) path.push_back(t);
    const Scene* scene = o.scene();
    mix(scene ? scene->name : "");
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Transform* t = *it;
        int index = t->GetSiblingIndex();
        if (!t->parent() && scene) {
            const auto& roots = scene->GetRootGameObjects();
            index = static_cast<int>(std::find(roots.begin(), roots.end(), t->gameObject()) - roots.begin());
        }
        mix(std::to_string(index));
        mix(t->gameObject()->name);
    }
    return h;
}

void NetworkManager::RegisterSceneObjects(Scene& scene) {
    for (SceneObject* root : scene.GetRootGameObjects())
        for (NetworkObject* o : root->GetComponentsInChildren<NetworkObject>(true))
            if (o->IsSceneObject() && !o->IsSpawned()) sceneObjects[o->SceneObjectHash()] = o;
}

void NetworkManager::SpawnSceneObjects(Scene& scene) {
    std::vector<NetworkObject*> list;
    for (SceneObject* root : scene.GetRootGameObjects())
        for (NetworkObject* o : root->GetComponentsInChildren<NetworkObject>(true))
            if (o->IsSceneObject() && !o->IsSpawned()) list.push_back(o);
    for (NetworkObject* o : list) SpawnObject(*o, ServerClientId, false, false);
}

void NetworkManager::HandleSceneObjectGone(ByteReader& r) {
    uint64_t hash;
    if (!r.ReadU64(hash) || !r.AtEnd()) return Malformed(serverConnection, "bad removed scene object");
    auto it = sceneObjects.find(hash);
    if (it == sceneObjects.end()) return Malformed(serverConnection, "unknown scene object");
    Ref<NetworkObject> o = it->second;
    sceneObjects.erase(it);
    if (o && !o->IsSpawned()) ::Destroy(o->gameObject());
}
