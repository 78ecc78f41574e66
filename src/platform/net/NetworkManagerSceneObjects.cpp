// NetworkManager: objects placed in a scene: their ids on every peer, spawning them on the host, matching them on
// a client, and removing those the host destroyed before a client joined.
#include "platform/net/NetworkManager.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

namespace {
void Mix(uint64_t& h, std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
}
}  // namespace

// The scene, the names from the root down and the position to a centimetre, as loaded. Sibling indices would not
// do: a placed object that one peer removed early shifts the indices of the objects after it on that peer only.
uint64_t NetworkManager::SceneObjectHash(const SceneObject& o) {
    uint64_t h = 1469598103934665603ull;
    const Scene* scene = o.scene();
    Mix(h, scene ? scene->name : "");
    std::vector<const Transform*> path;
    for (const Transform* t = o.transform(); t; t = t->parent()) path.push_back(t);
    for (auto it = path.rbegin(); it != path.rend(); ++it) Mix(h, (*it)->gameObject()->name);
    Vector3 p = o.transform()->position();
    for (float v : {p.x, p.y, p.z}) Mix(h, std::to_string(std::llround(static_cast<double>(v) * 100.0)));
    return h;
}

void NetworkManager::MarkSceneObjects(Scene& scene, SceneObjectMarks& marks) {
    // Objects of the same name in the same place are told apart by their order in the scene. The counts carry over
    // from the first marking, which every peer makes alike before the scene's code could remove anything.
    for (SceneObject* root : scene.GetRootGameObjects())
        for (NetworkObject* o : root->GetComponentsInChildren<NetworkObject>(true)) {
            if (o->IsSpawned() || o->IsSceneObject()) continue;
            uint64_t hash = SceneObjectHash(*o->gameObject());
            if (int earlier = marks.seen[hash]++) Mix(hash, std::to_string(earlier));
            o->MarkSceneObject(hash);
            marks.marked.emplace_back(Ref<SceneObject>(o->gameObject()), hash);
        }
}

void NetworkManager::RecordRemovedWhileLoading(const SceneObjectMarks& marks, bool switchForEveryone) {
    for (const auto& [object, hash] : marks.marked) {
        if (object) continue;
        // A client keeps them too: map logic that runs on every peer removes them here as on the host, whose word
        // about them then finds nothing to remove.
        destroyedSceneObjects.insert(hash);
        // Clients that switched with the host load the object too; they handle this after their load.
        if (!switchForEveryone) continue;
        ByteWriter w;
        w.WriteU8(static_cast<uint8_t>(NetMessage::SceneObjectGone));
        w.WriteU64(hash);
        SendToAllClients(w);
    }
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
    if (it == sceneObjects.end()) {
        if (!destroyedSceneObjects.count(hash)) Malformed(serverConnection, "unknown scene object");
        return;
    }
    Ref<NetworkObject> o = it->second;
    sceneObjects.erase(it);
    if (o && !o->IsSpawned()) ::Destroy(o->gameObject());
}
