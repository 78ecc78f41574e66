// The building hammer's blocks: the ghost that shows where a block would go, and the host's placement of
// networked blocks, asked for by clients through a server RPC.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Vector3.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Ref.h"

class Material;
class SceneObject;

class Building final : public NetworkBehaviour {
public:
    using Self = Building;
    static thread_local Ref<Building> instance;

    static constexpr float kReach = 5;   // metres from the camera to where the ghost may stand
    // Live blocks one client may have: each is a structure with its own draw call and collider, so with seven
    // clients at the limit a phone host still draws the map; a client cannot grow the host's memory without end.
    static constexpr size_t kMaxBlocksPerClient = 128;

    Ref<SceneObject> BuildGhost;         // made at creation from "PlayerBuildGhost"
    std::shared_ptr<Material> BuildAllow;
    std::shared_ptr<Material> BuildBlock;
    bool canbuild = false;               // the ghost is shown: a press places a block

    // Places a block; a zero `pos` or `rot` (Euler degrees) stands for the ghost's.
    void Build(const Vector3& pos, const Vector3& rot);
    bool CanBuild() const { return canbuild; }

    ServerRpc<Vector3, Vector3> BuildOnServer_ServerRpc{this, "BuildOnServer_ServerRpc", &Self::BuildOnServer,
                                                        RequireOwnership::No};

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Live blocks placed for each remote client, for the limit above.
    struct ClientBlocks {
        uint64_t client;
        std::vector<Ref<SceneObject>> blocks;
    };
    std::vector<ClientBlocks> clientBlocks;

    void BuildOnServer(const Vector3& pos, const Vector3& rot, const ServerRpcParams& params);
    SceneObject* PlaceBlock(const Vector3& pos, const Vector3& rot);
    bool AllowClientBlock(uint64_t client, const Vector3& pos);
};
