/*
 * Shows a ghost block where the main camera looks and turns build requests into real blocks. Each
 * frame Update poses the ghost and sets canbuild from the same ray hit. Build places a block
 * directly in singleplayer or on the host, while on a client it sends the ghost's pose to the
 * server. There BuildOnServer checks the request and ends in the same PlaceBlock as a local build,
 * then records the block in clientBlocks, which AllowClientBlock reads to hold the limit for each
 * client.
 */
#include "player/Building.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/WallAnalysis.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/core/Quaternion.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "player/ClientReach.h"
#include "player/PlayerInventory.h"

thread_local Ref<Building> Building::instance;

namespace {
const auto reg = ComponentType<Building>("Building")
                     .Field("BuildAllow", &Building::BuildAllow)
                     .Field("BuildBlock", &Building::BuildBlock);

const char* const kHammer = "BuildingHammer";

// True for lengths below 0.00001, as the squared length is compared. PlaceBlock reads such a
// vector as "use the ghost's", so a rotation of exactly (0, 0, 0) cannot be asked for as such.
bool IsZero(const Vector3& v) { return v.sqrMagnitude() < 1e-10f; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A missing network manager counts as the host, so a scene without networking still builds
// locally.
bool HostOrSingle() {
    if (Networking::RunningSingleplayer) return true;
    NetworkManager* nm = NetworkManager::Singleton;
    return !nm || nm->IsServer();
}
}  // namespace

void Building::Awake() {
    instance = this;
    if (auto ghost = Resources::Load("PlayerBuildGhost")) {
        BuildGhost = Instantiate(*ghost);
        if (BuildGhost) BuildGhost->SetActive(false);
    }
}

void Building::OnDestroy() {
    // The instance is cleared only while it is still this object, since a Building that woke later
    // may have taken its place.
    if (instance == this) instance = nullptr;
    if (SceneObject* g = BuildGhost.get()) Engine::current()->Destroy(g);
}

void Building::Update() {
    SceneObject* ghost = BuildGhost.get();
    PlayerInventory* inventory = PlayerInventory::instance.get();
    if (!ghost || !inventory) return;

    bool shown = false;
    Camera* cam = Camera::main();
    if (cam && inventory->GetWeaponInHands() == kHammer) {
        Transform* t = cam->transform();
        RaycastHit hit;
        if (Physics::Raycast(t->position(), t->forward(), hit, kReach)) {
            shown = true;
            // Only the yaw follows the camera; pitch and roll stay the ghost's own, so looking up
            // or down does not tip the block.
            Vector3 own = ghost->transform()->eulerAngles();
            ghost->transform()->SetPositionAndRotation(hit.point, Quaternion::Euler(own.x, t->eulerAngles().y, own.z));
        }
    }
    ghost->SetActive(shown);
    canbuild = shown;

    Transform* gt = ghost->transform();
    // Only the first child's renderer is recoloured, and an unset material leaves the one it has.
    if (gt->childCount() > 0)
        if (Renderer* r = gt->GetChild(0)->gameObject()->GetComponent<Renderer>())
            if (auto& m = canbuild ? BuildAllow : BuildBlock) r->SetSharedMaterial(m);
}

void Building::Build(const Vector3& pos, const Vector3& rot) {
    if (HostOrSingle()) {
        PlaceBlock(pos, rot);
        return;
    }
    SceneObject* ghost = BuildGhost.get();
    if (!ghost) {
        Log::Warning("Building: no ghost to place a block at");
        return;
    }
    // The ghost's pose goes out in place of the arguments, because a zero vector would be read on
    // the server as the server's own ghost.
    BuildOnServer_ServerRpc(ghost->transform()->position(), ghost->transform()->eulerAngles());
}

// Position and rotation are replaced separately: with pos (2, 0, 3) and a zero rot, the block
// stands at (2, 0, 3) with the ghost's angles. Returns null when nothing was placed, which callers
// that count blocks must check.
SceneObject* Building::PlaceBlock(const Vector3& pos, const Vector3& rot) {
    SceneObject* ghost = BuildGhost.get();
    if ((IsZero(pos) || IsZero(rot)) && !ghost) {
        Log::Warning("Building: no ghost stands in for a zero block pose; nothing placed");
        return nullptr;
    }
    Vector3 p = IsZero(pos) ? ghost->transform()->position() : pos;
    Vector3 r = IsZero(rot) ? ghost->transform()->eulerAngles() : rot;
    auto tpl = Resources::Load("PlayerBuild");
    if (!tpl) return nullptr;
    SceneObject* block = Instantiate(*tpl, p, Quaternion::Euler(r.x, r.y, r.z));
    if (!block) return nullptr;
    // Only a server spawns the block on the network, and one that is already spawned is left
    // alone. The template path is filled in before Spawn, and one already set is kept.
    if (!Networking::RunningSingleplayer)
        if (NetworkManager* nm = NetworkManager::Singleton; nm && nm->IsServer())
            if (auto* no = block->GetComponent<NetworkObject>(); no && !no->IsSpawned()) {
                if (no->TemplatePath.empty()) no->TemplatePath = "PlayerBuild";
                no->Spawn();
            }
    WallAnalysis::WallsChanged();
    return block;
}

bool Building::AllowClientBlock(uint64_t client, const Vector3& pos) {
    // A zero position stands for the host's own ghost, which is in reach by definition; the limit holds anyway.
    if (!IsZero(pos) && !ClientReach::WithinReach(client, pos, kReach + ClientReach::kSlack, "block")) return false;
    // Blocks destroyed since the last request are dropped first, so they no longer count against
    // their client.
    for (ClientBlocks& c : clientBlocks) std::erase_if(c.blocks, [](const Ref<SceneObject>& b) { return !b; });
    // Entries of other clients go once they have no live blocks; the asking client's entry stays
    // because it is used next.
    std::erase_if(clientBlocks, [client](const ClientBlocks& c) { return c.client != client && c.blocks.empty(); });
    auto it = std::find_if(clientBlocks.begin(), clientBlocks.end(), [client](const ClientBlocks& c) { return c.client == client; });
    if (it == clientBlocks.end()) it = clientBlocks.insert(clientBlocks.end(), ClientBlocks{client, {}});
    // With 127 live blocks the request passes and the new block makes 128; the next request is
    // refused until one is gone.
    if (it->blocks.size() >= kMaxBlocksPerClient) {
        Log::Warning("Building: client " + std::to_string(client) + " has " + std::to_string(kMaxBlocksPerClient) +
                     " blocks standing; request dropped");
        return false;
    }
    return true;
}

// Server side of the RPC. The server's own requests skip the reach and count limits and are not
// recorded.
void Building::BuildOnServer(const Vector3& pos, const Vector3& rot, const ServerRpcParams& params) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsServer()) return;
    const uint64_t client = params.SenderClientId;
    // Both vectors are tested here, since the reach check looks at the position alone.
    if (!Finite(pos) || !Finite(rot)) {
        Log::Warning("Building: block request from client " + std::to_string(client) + " with a non-finite pose dropped");
        return;
    }
    if (client != NetworkManager::ServerClientId && !AllowClientBlock(client, pos)) return;
    SceneObject* block = PlaceBlock(pos, rot);
    // AllowClientBlock has already made this client's entry, so the loop finds it. Only a block
    // that was really placed is counted.
    if (block && client != NetworkManager::ServerClientId)
        for (ClientBlocks& c : clientBlocks)
            if (c.client == client) c.blocks.emplace_back(block);
}
