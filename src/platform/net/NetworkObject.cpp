/*
 * Gives a scene object its network identity and passes requests to spawn, despawn or change owner
 * to the NetworkManager singleton. Each request goes through ServerManager first, so off the host
 * it ends in a warning and changes nothing. The manager keeps the resulting id, owner and flags
 * here through SetSpawnState, SetOwnerLocal and ClearSpawnState, and the ownership queries read
 * them.
 */
#include "platform/net/NetworkObject.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/SceneObject.h"

namespace {
static const auto reg = ComponentType<NetworkObject>("NetworkObject")
                            .Field("TemplatePath", &NetworkObject::TemplatePath)
                            .Field("DontDestroyWithOwner", &NetworkObject::DontDestroyWithOwner);

// A template loaded by path names itself, so its instances can be spawned however they were made (a content field,
// Instantiate in game code) and peers make the same object from the same template.
const bool named = (Template::AddLoadedHook([](Template& tpl) {
                        // Only the root is named, and a path already set is kept.
                        if (SceneObject* root = tpl.Root())
                            if (auto* o = root->GetComponent<NetworkObject>(); o && o->TemplatePath.empty())
                                o->TemplatePath = tpl.path;
                    }),
                    true);

NetworkManager* ServerManager(const NetworkObject& o, const char* what) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) {
        Log::Warning(std::string(what) + " is only possible on the host", o.gameObject());
        return nullptr;
    }
    return nm;
}
}  // namespace

// The spawned test matters because ClearSpawnState leaves ownerId as it was: without it a
// despawned object could still count as owned.
bool NetworkObject::IsOwner() const {
    NetworkManager* nm = NetworkManager::Singleton;
    return spawned && nm && nm->LocalClientId() == ownerId;
}

bool NetworkObject::IsLocalPlayer() const { return playerObject && IsOwner(); }

void NetworkObject::Spawn(bool destroyWithSceneFlag) {
    // The last argument means "keep", the inverse of this flag: the default true is passed on as
    // false.
    if (auto* nm = ServerManager(*this, "Spawn")) nm->SpawnObject(*this, NetworkManager::ServerClientId, false, !destroyWithSceneFlag);
}

void NetworkObject::SpawnWithOwnership(uint64_t clientId, bool destroyWithSceneFlag) {
    if (auto* nm = ServerManager(*this, "Spawn")) nm->SpawnObject(*this, clientId, false, !destroyWithSceneFlag);
}

void NetworkObject::SpawnAsPlayerObject(uint64_t clientId, bool destroyWithSceneFlag) {
    if (auto* nm = ServerManager(*this, "Spawn")) nm->SpawnObject(*this, clientId, true, !destroyWithSceneFlag);
}

void NetworkObject::Despawn(bool destroy) {
    if (auto* nm = ServerManager(*this, "Despawn")) nm->DespawnObject(*this, destroy);
}

void NetworkObject::ChangeOwnership(uint64_t clientId) {
    if (auto* nm = ServerManager(*this, "ChangeOwnership")) nm->ChangeOwnership(*this, clientId);
}

void NetworkObject::CollectBehaviours() {
    behaviours.clear();
    for (NetworkBehaviour* b : gameObject()->GetComponentsInChildren<NetworkBehaviour>(true)) {
        if (b->GetComponentInParent<NetworkObject>() != this) continue;  // belongs to a nested networked object
        // Indices are 16 bits wide, so collection stops at 65535 behaviours, the last with index
        // 65534.
        if (behaviours.size() >= 0xFFFF) break;
        b->networkObject = this;
        // Taken before the push, so the index equals the behaviour's position in the list,
        // starting at 0.
        b->behaviourIndex = static_cast<uint16_t>(behaviours.size());
        behaviours.push_back(b);
    }
}

void NetworkObject::SetSpawnState(uint64_t id, uint64_t owner, bool player, bool keepWithScene) {
    networkId = id;
    ownerId = owner;
    // With both owners equal, NetworkTransform finds no earlier owner whose late poses it should
    // excuse.
    previousOwnerId = owner;
    ownerChangedAt = -1e9;
    playerObject = player;
    destroyWithScene = !keepWithScene;
    spawned = true;
}

void NetworkObject::ClearSpawnState() {
    spawned = false;
    networkId = 0;
    playerObject = false;
}

void NetworkObject::SetOwnerLocal(uint64_t owner) {
    // Repeating the current owner must not touch the history. After a change from 0 to 3 the
    // previous owner is 0; a second call with 3 would otherwise make it 3.
    if (owner == ownerId) return;
    previousOwnerId = ownerId;
    ownerChangedAt = NetworkManager::Now();
    ownerId = owner;
}

void NetworkObject::OnKilled() {
    // Scene-placed objects are reported even while not spawned; sceneObject outlives
    // ClearSpawnState.
    if ((spawned || sceneObject) && NetworkManager::Singleton) NetworkManager::Singleton->ObjectKilled(*this);
}
