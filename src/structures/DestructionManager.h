// Owns the registry of destructible structures, their material classes and every damage request made to them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/Mesh.h"
#include "structures/DamageAllowance.h"
#include "structures/NetRayHit.h"
#include "structures/PlateIndex.h"
#include "structures/StructureMaterial.h"
#include "structures/structureData.h"

class PlateEditLog;
class Transform;

class DestructionManager final : public NetworkBehaviour {
public:
    using Self = DestructionManager;

    // The manager of the loaded map; set at its creation.
    static thread_local Ref<DestructionManager> instance;
    // A destruction iteration is running; at most one runs at a time on a peer.
    static thread_local bool DestructionThreadBusy;
    // Registered structures, by root. Entries of destroyed roots stay (their handles go false).
    static std::unordered_map<const LifeToken*, structureData>& structures();
    static structureData* FindStructure(const SceneObject* root);

    // A request may never create more plates than this: it bounds the time and memory of any request,
    // including ones that arrive from the network. A rocket (6 points, voxel 0.2, radius 5) needs about 17,000.
    static constexpr int kPlateBudget = 40000;
    // In a network game the structures never hold more than this many plates beyond what the map began with, so
    // no peer's damage (a client's own hits, or rockets and fires it asks the host for) can exhaust any peer's
    // memory: damage that would go past it is refused. About 190 MB of plates; a long real game stays far below.
    static constexpr long long kMaxExtraPlates = 120000;
    // Plates made by splitting minus plates deleted since this manager was created.
    static long long ExtraPlates();

    std::shared_ptr<Mesh> cubeMesh;  // the unit cube drawn for every plate
    bool DeepDebug = false;
    std::vector<StructureMaterial> materials;
    int AudioSourcePoolSize = 10;
    float Structurelod = 0.1f;
    bool UseLods = true;
    float FireLifeTimeMin = 10;
    float FireLifeTimeMax = 20;
    float FireTickMin = 5;
    float FireTickMax = 10;
    int FireDamageRarity = 10;
    int FireSpreadRarity = 3;
    // Host: plates one client's hits may make, a second and at once (see DamageAllowance).
    float ClientPlatesPerSecond = static_cast<float>(DamageAllowance::kPlatesPerSecond);
    float ClientPlateBurst = static_cast<float>(DamageAllowance::kBurstPlates);

    void InitStructure(SceneObject* structure);
    static void ReloadAllStructures();
    static Transform* FindStructureRoot(const SceneObject* childObject);
    static float GetVoxelSize(const Vector3& lossyScale);
    static bool VoxelSizeAllowed(const Vector3& lossyScale, float voxelScale);

    void OptimizeStructure(SceneObject* g, bool FirstTime);
    // After a hit that made or removed many plates, the rebuild is spread over two physics steps: this first
    // half brings the structure's face record up to date (nothing shown changes), the OptimizeStructure in the
    // next step writes the mesh and collider. True when there was such work to do now.
    bool PrepareRebuild(SceneObject* g);
    size_t RebuildInTwoFrom = 512;  // plates made or removed
    // Damage tells the next rebuild of a root what it did to the root's plates, so that the rebuild reads only
    // those: the log to report an edit to, asked right before the edit, or null when the plates are not in step
    // with one (the rebuild then reads them all).
    static PlateEditLog* EditLogOf(const Transform* root);

    // One damage request: damage events and pushes at once, then one pass of plate splitting per physics step.
    // For a multi-point request pass the first element of `infos` as `info`.
    void DoDamage(const RaycastHit& info, float voxelSize, float damageRadius, const std::vector<RaycastHit>* infos,
                  bool onlyflamable, bool NetHit);

    // Replication of damage points: clients send theirs to the host, the host sends every point it applies to all
    // clients. Received points are checked, then applied together in the next frame.
    ServerRpc<NetRayHit> SendDamageToServer_ServerRpc{this, "SendDamageToServer_ServerRpc", &Self::OnDamageFromClient,
                                                      RequireOwnership::No};
    ClientRpc<NetRayHit> SendDamageToClients_ClientRpc{this, "SendDamageToClients_ClientRpc", &Self::OnDamageFromHost};
    // Received points kept for one frame at most: the host's relay of up to 8 players' busiest frames fits easily.
    static constexpr size_t kMaxQueuedHits = 256;

    std::vector<SceneObject*> PlateSphereOverlap(const Vector3& point, float radius, bool onlyFlamable) const;
    // The objects whose direct children PlateSphereOverlap looks at for one point: one per collider found, in the
    // order found, flammability filter applied.
    void PlateParents(const Vector3& point, float radius, bool onlyFlamable, std::vector<SceneObject*>& out) const;

    // Plays a one-shot at a world position on the least recently used pooled source.
    void PlayClipPooled(const std::shared_ptr<AudioClip>& audioClip, const Vector3& position, float volume,
                        float minPitch, float MaxPitch);
    // The break sounds of the touched structures at one point, each clip at most once.
    void PlayDestructionSound(const std::vector<Ref<Transform>>& strs, const Vector3& point);
    const std::vector<Ref<AudioSource>>& AudioSourcePool() const { return audioSourcePool; }

    // Totals of this peer, for the demo summary and benchmarks.
    static thread_local long long platesCreated;
    static thread_local long long platesDeleted;
    static thread_local long long netHitsReceived;  // points taken into the queue
    static thread_local long long netHitsSent;      // points handed to either RPC

private:
    std::vector<Ref<AudioSource>> audioSourcePool;  // next to play first
    std::vector<NetRayHit> netHitsQueue;            // received, not yet applied, in order of arrival
    std::vector<uint64_t> netHitSenders;            // beside netHitsQueue: who sent each (the host: 0)
    size_t netHitsHeld = 0;                         // leading points of netHitsQueue held back from an earlier frame
    bool queueOverflowWarned = false;
    std::vector<uint64_t> announcedSenders;         // clients whose first damage the host has logged
    DamageAllowance allowance;                      // host: plates each client's hits may still make
    std::vector<uint64_t> chargeSenders;            // host: one entry per point of the running request from a client
    long long chargeFrom = 0;                       // platesCreated when that request began
    static thread_local long long plateBaseline;

    void Awake() override;
    void Update() override;
    void OnDamageFromClient(const NetRayHit& hit, const ServerRpcParams& params);
    void OnDamageFromHost(const NetRayHit& hit);
    void Enqueue(const NetRayHit& hit, uint64_t sender);
    void SendHits(const std::vector<Vector3>& points, float voxelSize, float damageRadius, bool onlyflamable,
                  bool NetHit);
    void ApplyNetHits();
    void RefuseFloods();
    void ChargeFinishedRequest();
    void BuildAudioPool();
    void OnDestroy() override;
    std::shared_ptr<Mesh> CubeMesh();
};
