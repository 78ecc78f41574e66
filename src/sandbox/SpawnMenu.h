// The sandbox spawn menu: a grid of item buttons, placement in front of the camera, per-player undo lists kept
// by the host, and cleanup of everything spawned. Its panel is the first child of this object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Ref.h"
#include "sandbox/SpawnMenuItemsData.h"

class SceneObject;
class Transform;

class SpawnMenu final : public NetworkBehaviour {
public:
    using Self = SpawnMenu;
    static thread_local Ref<SpawnMenu> instance;

    static constexpr float kPlaceReach = 10;       // metres ahead of the camera
    static constexpr float kSurfaceOffset = 0.5f;  // metres off the surface looked at
    // Live spawned objects one client may have (a car is some ten draw calls, a ragdoll twenty): enough to play
    // with, few enough that seven clients at the limit leave the host playable.
    static constexpr size_t kMaxObjectsPerClient = 64;

    std::shared_ptr<SpawnMenuItemsData> itemsData;
    Ref<SceneObject> backGround;   // shown together with the panel
    Ref<Transform> GridViewParent; // holds the buttons
    std::vector<Ref<SceneObject>> undoList;  // single player, oldest first
    Ref<SceneObject> CleanupButton;
    std::map<uint64_t, std::vector<Ref<SceneObject>>> UndoLists;  // host of a network game, per client

    // Whether the current menu's panel is active.
    static bool SpawnMenuOpened();
    void ToggleSpawnMenu();
    void OpenSpawnMenu() { SetOpen(true); }
    void CloseSpawnMenu() { SetOpen(false); }

    // Places an item at `pos`, or in front of the camera; `clnt` owns the undo entry. Returns what was created
    // here (null on a client, which asks the host).
    SceneObject* SpawnItem(const SpawnMenuItem& item, std::optional<Vector3> pos, uint64_t clnt);
    void Undo();
    void Cleanup();
    // Host: a client's request by item number, checked against the list, its reach and its limit.
    void SpawnClientItem(const Vector3& pos, int32_t id, uint64_t sender);

    ServerRpc<> Undo_ServerRpc{this, "Undo_ServerRpc", &Self::UndoFor, RequireOwnership::No};

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnNetworkSpawn() override;

private:
    SceneObject* Panel() const;
    void SetOpen(bool open);
    void LoadItems();
    void UndoFor(const ServerRpcParams& params);
    static bool HostOrSingle();
};
