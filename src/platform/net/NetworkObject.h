// Marks a scene object as networked: its id, owner, template identity, spawn and despawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Component.h"

class NetworkBehaviour;
class NetworkManager;

class NetworkObject final : public Component {
public:
    // Resource path of the template this object is instantiated from; clients instantiate the same path.
    std::string TemplatePath;
    // Kept when its owner disconnects (ownership returns to the server) instead of being destroyed.
    bool DontDestroyWithOwner = false;

    uint64_t NetworkObjectId() const { return networkId; }
    uint64_t OwnerClientId() const { return ownerId; }
    // The owner before the last change and when that change was made here (NetworkManager::Now): poses that
    // owner sent before it heard of the change are still on their way for a moment.
    uint64_t PreviousOwnerClientId() const { return previousOwnerId; }
    double OwnerChangedAt() const { return ownerChangedAt; }
    bool IsSpawned() const { return spawned; }
    bool IsOwner() const;
    bool IsPlayerObject() const { return playerObject; }
    bool IsLocalPlayer() const;
    bool IsSceneObject() const { return sceneObject; }
    uint64_t SceneObjectHash() const { return sceneHash; }
    bool DestroyWithScene() const { return destroyWithScene; }

    // Server only. destroyWithScene false keeps the object (and its copies on clients) across network scene switches.
    void Spawn(bool destroyWithScene = true);
    void SpawnWithOwnership(uint64_t clientId, bool destroyWithScene = true);
    void SpawnAsPlayerObject(uint64_t clientId, bool destroyWithScene = true);
    // Server only: removed on every peer; destroyed here too unless `destroy` is false.
    void Despawn(bool destroy = true);
    void ChangeOwnership(uint64_t clientId);
    void RemoveOwnership() { ChangeOwnership(0); }

    const std::vector<NetworkBehaviour*>& Behaviours() const { return behaviours; }

    // Used by the network manager.
    void CollectBehaviours();
    void MarkSceneObject(uint64_t hash) { sceneObject = true; sceneHash = hash; }
    void SetSpawnState(uint64_t id, uint64_t owner, bool player, bool keepWithScene);
    void ClearSpawnState();
    void SetOwnerLocal(uint64_t owner);

protected:
    void OnKilled() override;

private:
    uint64_t networkId = 0;
    uint64_t ownerId = 0;
    uint64_t previousOwnerId = 0;
    double ownerChangedAt = -1e9;
    uint64_t sceneHash = 0;
    bool spawned = false;
    bool playerObject = false;
    bool sceneObject = false;
    bool destroyWithScene = true;
    std::vector<NetworkBehaviour*> behaviours;

    void SpawnInternal(uint64_t owner, bool player, bool keepWithScene);
};
