#include "structures/DestructionManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "game/MatchMode.h"
#include "game/Session.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/CollisionMesh.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/net/NetworkManager.h"
#include "platform/render/LODGroup.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/BoxFaceVariants.h"
#include "structures/Damagable.h"
#include "structures/DamageRequest.h"
#include "structures/DynamicStructure.h"
#include "structures/GrowthRoom.h"
#include "structures/NetHitGroup.h"
#include "structures/PlateEditLog.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateGeometry.h"
#include "structures/PlateMeshWriter.h"
#include "structures/StructureFaceMerging.h"
#include "structures/StructureSync.h"

thread_local Ref<DestructionManager> DestructionManager::instance;
thread_local bool DestructionManager::DestructionThreadBusy = false;
thread_local long long DestructionManager::platesCreated = 0;
thread_local long long DestructionManager::platesDeleted = 0;
thread_local long long DestructionManager::netHitsReceived = 0;
thread_local long long DestructionManager::netHitsSent = 0;
thread_local long long DestructionManager::plateBaseline = 0;

namespace {
const auto reg = ComponentType<DestructionManager>("DestructionManager")
                     .Field("cubeMesh", &DestructionManager::cubeMesh)
                     .Field("DeepDebug", &DestructionManager::DeepDebug)
                     .Field("materials", &DestructionManager::materials)
                     .Field("AudioSourcePoolSize", &DestructionManager::AudioSourcePoolSize)
                     .Field("Structurelod", &DestructionManager::Structurelod)
                     .Field("UseLods", &DestructionManager::UseLods)
                     .Field("FireLifeTimeMin", &DestructionManager::FireLifeTimeMin)
                     .Field("FireLifeTimeMax", &DestructionManager::FireLifeTimeMax)
                     .Field("FireTickMin", &DestructionManager::FireTickMin)
                     .Field("FireTickMax", &DestructionManager::FireTickMax)
                     .Field("FireDamageRarity", &DestructionManager::FireDamageRarity)
                     .Field("FireSpreadRarity", &DestructionManager::FireSpreadRarity)
                     .Field("ClientPlatesPerSecond", &DestructionManager::ClientPlatesPerSecond)
                     .Field("ClientPlateBurst", &DestructionManager::ClientPlateBurst);

void ReserveWithHeadroom(Mesh& mesh, size_t vertices, size_t indices, size_t parts) {
    // New room is touched here, when the mesh grows (at registration), so a later hit takes no page faults in it.
    auto grow = [](auto& v, size_t n) {
        if (v.capacity() >= n) return;
        size_t used = v.size();
        v.reserve(n + n / 4);
        v.resize(v.capacity());
        v.resize(used);
    };
    grow(mesh.vertices, vertices);
    grow(mesh.normals, vertices);
    grow(mesh.uv, vertices);
    grow(mesh.indices, indices);
    grow(mesh.boxParts, parts);
}

// What each structure keeps between its rebuilds: its hidden-face record and the writer of its mesh. Records of
// structures that are gone are dropped whenever a new one is made.
struct RebuildRecord {
    PlateFaceCulling faces;
    PlateMeshWriter writer;
    // The collider's box parts before the current ones. The physics world holds the current parts until it takes
    // the next, but has let go of these by then: filling them again spares a fresh allocation of the structure's
    // size, and its page faults, on every hit.
    std::shared_ptr<const CollisionMesh> spareParts;
    // What damage did since the last rebuild, and each plate's id in `faces`, so that a rebuild after a hit reads
    // only the plates the hit made or removed.
    PlateEditLog log;
    PlateIdMap idOf;
    bool written = false;  // the last rebuild went through `writer`
    // The face record has taken the log's edits (the first half of a rebuild after a large hit); the writer has not.
    bool editsTaken = false;
};

struct RecordEntry {
    Ref<SceneObject> root;
    std::unique_ptr<RebuildRecord> record;
};

std::unordered_map<const LifeToken*, RecordEntry>& Records() {
    thread_local std::unordered_map<const LifeToken*, RecordEntry> records;
    return records;
}

RebuildRecord& RecordOf(SceneObject* root) {
    auto& records = Records();
    auto it = records.find(root->Token().get());
    if (it != records.end() && it->second.root) return *it->second.record;
    std::erase_if(records, [](const auto& e) { return !e.second.root; });
    RecordEntry& e = records[root->Token().get()];
    e.root = root;
    e.record = std::make_unique<RebuildRecord>();
    return *e.record;
}

bool FinitePoint(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
}  // namespace

std::unordered_map<const LifeToken*, structureData>& DestructionManager::structures() {
    // Per peer and never cleared: an entry keeps its root's liveness token, so its key is never reused.
    thread_local std::unordered_map<const LifeToken*, structureData> registry;
    return registry;
}

structureData* DestructionManager::FindStructure(const SceneObject* root) {
    if (!root) return nullptr;
    auto& r = structures();
    auto it = r.find(root->Token().get());
    return it == r.end() ? nullptr : &it->second;
}

void DestructionManager::Awake() {
    instance = this;
    plateBaseline = platesCreated - platesDeleted;
    allowance = DamageAllowance(std::max(0.0f, ClientPlatesPerSecond), std::max(0.0f, ClientPlateBurst));
    ReloadAllStructures();
    BuildAudioPool();
    // Every peer adds it the same way, so the networked object's behaviours match.
    if (!GetComponent<StructureSync>()) gameObject()->AddComponent<StructureSync>();
    if (!GetComponent<StructureFaceMerging>()) gameObject()->AddComponent<StructureFaceMerging>();
}

void DestructionManager::BuildAudioPool() {
    SceneObject* holder = CreateObject("Audio Sources");
    for (int i = 0; i < std::max(1, AudioSourcePoolSize); ++i) {
        auto* source = CreateObject("AudioSource", holder->transform())->AddComponent<AudioSource>();
        source->playOnAwake = false;
        source->minDistance = 5;
        source->spatialBlend = 1;
        audioSourcePool.emplace_back(source);
    }
}

void DestructionManager::PlayClipPooled(const std::shared_ptr<AudioClip>& audioClip, const Vector3& position,
                                        float volume, float minPitch, float MaxPitch) {
    if (!audioClip) return;
    std::erase_if(audioSourcePool, [](const Ref<AudioSource>& s) { return !s; });
    if (audioSourcePool.empty()) return;
    Ref<AudioSource> source = audioSourcePool.front();
    source->transform()->SetPosition(position);
    source->pitch = Random::Range(minPitch, MaxPitch);
    source->PlayOneShot(audioClip, volume);
    audioSourcePool.erase(audioSourcePool.begin());
    audioSourcePool.push_back(source);
}

void DestructionManager::PlayDestructionSound(const std::vector<Ref<Transform>>& strs, const Vector3& point) {
    std::vector<AudioClip*> played;
    for (const auto& root : strs) {
        if (!root) continue;
        const structureData* data = FindStructure(root->gameObject());
        const StructureMaterial* material = data ? data->GetStructureMaterial() : nullptr;
        if (!material) continue;
        std::shared_ptr<AudioClip> clip = material->GetRandomSound();
        if (!clip) return;  // a class without sounds ends the loop for the rest
        if (std::find(played.begin(), played.end(), clip.get()) != played.end()) continue;
        played.push_back(clip.get());
        PlayClipPooled(clip, point, 0.4f, 0.6f, 1.4f);
    }
}

void DestructionManager::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

long long DestructionManager::ExtraPlates() { return platesCreated - platesDeleted - plateBaseline; }

void DestructionManager::OnDamageFromClient(const NetRayHit& hit, const ServerRpcParams& params) {
    Enqueue(hit, params.SenderClientId);
}

void DestructionManager::OnDamageFromHost(const NetRayHit& hit) {
    if (IsServer()) return;  // the host applied it already; this is its own copy of the broadcast
    Enqueue(hit, 0);
}

void DestructionManager::Enqueue(const NetRayHit& hit, uint64_t sender) {
    if (const char* why = hit.Implausible()) {
        Log::Warning("Damage point from peer " + std::to_string(sender) + " refused: " + why, gameObject());
        if (IsServer())
            if (NetworkManager* nm = GetNetworkManager()) nm->Strike(sender, why);
        return;
    }
    // One past a weapon's most is enough to refuse that client's batch whole at the next frame; storing more of
    // a flood would only crowd out the other players' points.
    if (IsServer() && std::count(netHitSenders.begin() + static_cast<std::ptrdiff_t>(std::min(netHitsHeld, netHitSenders.size())),
                                 netHitSenders.end(), sender) > NetRayHit::kMaxPointsPerRequest)
        return;
    if (netHitsQueue.size() >= kMaxQueuedHits) {
        if (!queueOverflowWarned) Log::Warning("Too many damage points in one frame; the rest are dropped", gameObject());
        queueOverflowWarned = true;
        return;
    }
    netHitsQueue.push_back(hit);
    netHitSenders.push_back(sender);
    ++netHitsReceived;
}

void DestructionManager::Update() {
    ChargeFinishedRequest();
    ApplyNetHits();
}

void DestructionManager::ChargeFinishedRequest() {
    if (chargeSenders.empty() || DestructionThreadBusy) return;
    // The plates the request made, shared among its senders by their points.
    double share = static_cast<double>(platesCreated - chargeFrom) / static_cast<double>(chargeSenders.size());
    double now = Time::realtimeSinceStartupAsDouble;
    for (uint64_t s : chargeSenders) allowance.Charge(s, share, now);
    chargeSenders.clear();
}

void DestructionManager::ApplyNetHits() {
    if (netHitsQueue.empty()) return;
    queueOverflowWarned = false;
    // Points held back in an earlier frame lead the queue and were checked then; behind them are this frame's.
    netHitsHeld = std::min(netHitsHeld, netHitsQueue.size());
    if (IsServer()) RefuseFloods();
    if (DestructionThreadBusy) {
        // What arrived while an iteration runs is lost here, as a peer's own hits would be; the points held back
        // wait for it to end, so splitting a frame's points into requests loses none of them.
        netHitsQueue.resize(netHitsHeld);
        netHitSenders.resize(netHitsHeld);
        return;
    }
    if (netHitsQueue.empty()) return;

    // One request per voxel size, radius and flag: a rifle's point must not be cut with a rocket's radius. The
    // first point's request goes now, the others wait in order for the next frames.
    thread_local std::vector<NetRayHit> hits;
    thread_local std::vector<uint64_t> senders;
    TakeFirstGroup(netHitsQueue, netHitSenders, hits, senders);
    netHitsHeld = netHitsQueue.size();

    const NetRayHit& first = hits.front();
    std::vector<RaycastHit> records(hits.size());
    for (size_t k = 0; k < hits.size(); ++k) records[k].point = hits[k].point;
    long long createdBefore = platesCreated;
    if (records.size() >= 2)
        DoDamage(records.front(), first.voxelSize, first.damageRadius, &records, first.onlyflamable, true);
    else
        DoDamage(records.front(), first.voxelSize, first.damageRadius, nullptr, first.onlyflamable, true);
    if (IsServer() && DestructionThreadBusy) {
        chargeFrom = createdBefore;
        for (uint64_t s : senders)
            if (s != NetworkManager::ServerClientId) chargeSenders.push_back(s);
    }
}

void DestructionManager::RefuseFloods() {
    // On the host, one client's points of one frame are at most one request of each weapon: more than any weapon
    // sends is refused whole, so it is neither applied nor relayed.
    const auto arrivedBegin = netHitSenders.begin() + static_cast<std::ptrdiff_t>(netHitsHeld);
    std::vector<uint64_t> refused;
    for (auto it = arrivedBegin; it != netHitSenders.end(); ++it) {
        uint64_t s = *it;
        if (std::find(refused.begin(), refused.end(), s) != refused.end()) continue;
        if (std::count(arrivedBegin, netHitSenders.end(), s) > NetRayHit::kMaxPointsPerRequest) {
            refused.push_back(s);
            Log::Warning("Damage request from peer " + std::to_string(s) + " refused: more than " +
                             std::to_string(NetRayHit::kMaxPointsPerRequest) + " points in one frame",
                         gameObject());
            if (NetworkManager* nm = GetNetworkManager()) nm->Strike(s, "too many damage points in one frame");
        } else if (!allowance.Allows(s, Time::realtimeSinceStartupAsDouble)) {
            // Not a strike: a real player's heaviest minute stays within it, so this is a flood, already bounded.
            refused.push_back(s);
            Log::Warning("Damage from client " + std::to_string(s) + " dropped: its hits made more than " +
                             std::to_string(static_cast<int>(allowance.Rate())) + " plates a second",
                         gameObject());
        }
    }
    size_t kept = netHitsHeld;
    for (size_t k = netHitsHeld; k < netHitsQueue.size(); ++k) {
        uint64_t s = netHitSenders[k];
        if (std::find(refused.begin(), refused.end(), s) != refused.end()) continue;
        // The first damage of each client is worth a line in the host's log; every hit would flood it.
        if (std::find(announcedSenders.begin(), announcedSenders.end(), s) == announcedSenders.end()) {
            announcedSenders.push_back(s);
            Log::Info("Damage from client " + std::to_string(s) + " arrived; it is applied and relayed");
        }
        netHitsQueue[kept] = netHitsQueue[k];
        netHitSenders[kept++] = s;
    }
    netHitsQueue.resize(kept);
    netHitSenders.resize(kept);
}

void DestructionManager::SendHits(const std::vector<Vector3>& points, float voxelSize, float damageRadius,
                                  bool onlyflamable, bool NetHit) {
    // Without a spawned network object there is nobody to send to (tests, the debug camera in a bare scene).
    if (Session::RunningSingleplayer || !IsSpawned()) return;
    if (IsServer()) {
        for (const Vector3& p : points) SendDamageToClients_ClientRpc(NetRayHit(p, voxelSize, damageRadius, onlyflamable));
    } else if (!NetHit) {
        for (const Vector3& p : points) SendDamageToServer_ServerRpc(NetRayHit(p, voxelSize, damageRadius, onlyflamable));
    } else {
        return;
    }
    netHitsSent += static_cast<long long>(points.size());
}

Transform* DestructionManager::FindStructureRoot(const SceneObject* childObject) {
    if (!childObject) return nullptr;
    Transform* found = nullptr;
    for (Transform* t = childObject->transform()->parent(); t; t = t->parent())
        if (t->gameObject()->CompareTag("QuadTreeParent")) found = t;
    return found;
}

float DestructionManager::GetVoxelSize(const Vector3& lossyScale) { return PlateGeometry::GetVoxelSize(lossyScale); }

bool DestructionManager::VoxelSizeAllowed(const Vector3& lossyScale, float voxelScale) {
    return PlateGeometry::VoxelSizeAllowed(lossyScale, voxelScale);
}

void DestructionManager::ReloadAllStructures() {
    DestructionManager* manager = instance.get();
    if (!manager) return;
    for (SceneObject* o : Engine::current()->FindGameObjectsWithTag("QuadTreeParent"))
        if (!o->GetComponent<DynamicStructure>()) manager->InitStructure(o);
}

void DestructionManager::InitStructure(SceneObject* structure) {
    if (!structure) return;
    Renderer* first = structure->GetComponentInChildren<Renderer>();
    if (!first) return;
    if (FindStructure(structure)) {
        Log::Error("Structure is already initialized", structure);
        return;
    }
    structures().emplace(structure->Token().get(), structureData(structure, first->sharedMaterial()));
    OptimizeStructure(structure, true);
    DamageRequest::IndexAhead(structure);
}

std::shared_ptr<Mesh> DestructionManager::CubeMesh() {
    if (!cubeMesh) {
        Log::Warning("DestructionManager has no cube mesh; using the built-in unit box", gameObject());
        cubeMesh = Mesh::CreateBox();
    }
    return cubeMesh;
}

PlateEditLog* DestructionManager::EditLogOf(const Transform* root) {
    if (!root) return nullptr;
    auto& records = Records();
    auto it = records.find(root->gameObject()->Token().get());
    if (it == records.end() || !it->second.root || !it->second.record->log.InStep(*root)) return nullptr;
    return &it->second.record->log;
}

namespace {
// Plates are direct children, so their matrix relative to the root is their local TRS: the same as moving the
// root to the origin for the rebuild, without disturbing it.
PlatePose PoseOf(const Transform& plate) { return {plate.localPosition(), plate.localRotation(), plate.localScale()}; }

// The first rebuild removes the renderers and colliders that authored plates may carry.
void StripAuthoredParts(SceneObject* g, const structureData& data) {
    for (MeshRenderer* r : g->GetComponentsInChildren<MeshRenderer>()) {
        if (r == data.meshRenderer.get()) continue;
        SceneObject* o = r->gameObject();
        Destroy(r);
        if (auto* f = o->GetComponent<MeshFilter>()) Destroy(f);
        if (auto* c = o->GetComponent<Collider>()) Destroy(c);
    }
}

// The root's direct children tagged "QuadTreePlate", in child order.
void ReadPlates(const Transform& root, std::vector<Transform*>& plates, std::vector<PlatePose>& poses) {
    static const std::string kPlateTag = "QuadTreePlate";
    plates.clear();
    poses.clear();
    for (Transform* c : root.Children())
        if (c->IsAlive() && c->gameObject()->CompareTag(kPlateTag)) {
            plates.push_back(c);
            poses.push_back(PoseOf(*c));
        }
}

// The collider's box parts to write into: its own when nobody else holds them, else the spare ones.
std::shared_ptr<CollisionMesh> PartsToWrite(const structureData& data, const RebuildRecord& record, bool refill) {
    const std::shared_ptr<const CollisionMesh>& current = data.meshCollider->sharedMesh();
    const std::shared_ptr<const CollisionMesh>& target = current.use_count() == 1 ? current : record.spareParts;
    return refill ? CollisionMesh::Refill(target) : CollisionMesh::Reuse(target);
}

// Gives the collider the written parts and keeps the ones it let go of for the next rebuild.
void HandOverParts(const structureData& data, RebuildRecord& record, std::shared_ptr<CollisionMesh> parts,
                   size_t plates) {
    std::shared_ptr<const CollisionMesh> before = data.meshCollider->sharedMesh();
    data.meshCollider->SetMesh(std::move(parts));
    if (before != data.meshCollider->sharedMesh()) record.spareParts = std::move(before);
    if (!record.spareParts) {
        // At registration: the first hit then fills this one instead of allocating one of the structure's size.
        auto spare = std::make_shared<CollisionMesh>();
        GrowRoom(spare->boxParts, plates);
        record.spareParts = std::move(spare);
    }
}

// The first half of a rebuild after damage that reported every edit: the face record takes the plates it made or
// removed, without reading the others. False when that cannot be done; the full rebuild then reads every plate.
bool TakeEdits(RebuildRecord& record) {
    thread_local std::vector<uint32_t> gone, addedIds;
    thread_local std::vector<PlatePose> addedPoses;
    thread_local std::vector<Transform*> addedPlates;
    gone.clear();
    addedPoses.clear();
    addedPlates.clear();
    for (const Transform* t : record.log.RemovedPlates()) {
        uint32_t id = 0;
        if (!record.idOf.Take(t, id)) return false;
        gone.push_back(id);
    }
    for (Transform* t : record.log.AddedPlates())
        if (t) {
            addedPlates.push_back(t);
            addedPoses.push_back(PoseOf(*t));
        }
    if (record.faces.IdLimit() == 0 || !record.faces.Edit(gone, addedPoses, addedIds)) return false;
    for (size_t k = 0; k < addedPlates.size(); ++k) record.idOf.Set(addedPlates[k], addedIds[k]);
    record.editsTaken = true;
    return true;
}

// The second half: only the faces and box parts of the plates the face record's edit changed are written.
bool WriteTakenEdits(RebuildRecord& record, const structureData& data, const Mesh& cube) {
    record.editsTaken = false;
    std::shared_ptr<CollisionMesh> parts = PartsToWrite(data, record, false);
    if (!record.writer.WriteEdits(cube, record.faces, *data.meshFilter->mesh(), *parts)) return false;
    HandOverParts(data, record, std::move(parts), record.idOf.size());
    return true;
}

// Whether a rebuild may follow the log instead of reading every plate.
bool FollowsLog(const RebuildRecord& record, const Transform& root) {
    if (!record.written || !record.log.InStep(root)) return false;
    // Once taken, the edits are in the face record and the id map already.
    return record.editsTaken || (record.idOf.size() > 0 && record.idOf.size() + record.log.AddedCount() >
                                                                 record.log.RemovedPlates().size());
}

// Reads every plate: at registration, and whenever the plates changed in ways nobody reported.
void RebuildFromPlates(SceneObject* g, RebuildRecord& record, const structureData& data,
                       const std::shared_ptr<Mesh>& cube, const std::vector<Transform*>& plates,
                       const std::vector<PlatePose>& poses) {
    thread_local std::vector<uint8_t> hidden;
    record.faces.Update(poses, hidden);
    record.idOf.Clear(poses.size() + poses.size() / 4);
    for (size_t i = 0; i < plates.size(); ++i) record.idOf.Set(plates[i], record.faces.Ids()[i]);
    std::shared_ptr<Mesh> mesh = data.meshFilter->mesh();
    const PlateFaceCulling& faces = record.faces;
    // The writer fills the collider's box parts itself, into the collider's own mesh when nobody else holds it.
    std::shared_ptr<CollisionMesh> parts = PartsToWrite(data, record, true);
    record.written = record.writer.Write(*cube, poses, hidden, faces.Ids(), faces.RemovedIds(), faces.Generation(),
                                         *mesh, *parts);
    if (record.written) {
        HandOverParts(data, record, std::move(parts), poses.size());
        return;
    }
    parts.reset();
    // A cube mesh of another shape: combine copies of it, each without its hidden faces where it has them.
    thread_local BoxFaceVariants boxes;
    // Kept between rebuilds: a fresh list of this size would take page faults on every hit.
    thread_local std::vector<CombineInstance> combine;
    combine.clear();
    for (size_t i = 0; i < poses.size(); ++i)
        combine.push_back(
            {boxes.Get(cube, hidden[i]), Matrix4x4::TRS(poses[i].position, poses[i].rotation, poses[i].scale), -1});
    // Damage adds plates: room for a quarter more keeps the first rebuilds after a hit from moving megabytes.
    ReserveWithHeadroom(*mesh, poses.size() * cube->vertices.size(), poses.size() * cube->indices.size(),
                        poses.size());
    std::string error;
    if (!mesh->CombineMeshes(combine, true, true, error)) Log::Warning(error, g);
    combine.clear();  // keeps the room, lets go of the meshes
    data.meshCollider->SetMesh(mesh->boxParts.empty()
                                   ? CollisionMesh::FromTriangles(mesh->vertices, mesh->indices)
                                   : CollisionMesh::FromBoxParts(mesh->boxParts, data.meshCollider->sharedMesh()));
}
}  // namespace

void DestructionManager::OptimizeStructure(SceneObject* g, bool FirstTime) {
    structureData* data = FindStructure(g);
    if (!g || !g->IsAlive()) return;
    if (!data) {
        Log::Warning("Damage reached a structure that was never registered; it is left as it is", g);
        return;
    }
    if (FirstTime) StripAuthoredParts(g, *data);
    if (DeepDebug) Log::Info("Optimizing " + g->name, g);

    RebuildRecord& record = RecordOf(g);
    Transform& root = *g->transform();
    std::shared_ptr<Mesh> cube = CubeMesh();
    data->meshRenderer->SetSharedMaterial(data->mat);
    // Damage that reported all it did leaves only its own plates to read; with nothing reported nothing changed.
    const bool followed = !FirstTime && FollowsLog(record, root);
    const bool edited = followed && !record.log.Empty() && (record.editsTaken || TakeEdits(record)) &&
                        WriteTakenEdits(record, *data, *cube);
    record.editsTaken = false;  // a full rebuild reads the face record's plates afresh
    if (!followed || (!record.log.Empty() && !edited)) {
        thread_local std::vector<Transform*> plates;
        thread_local std::vector<PlatePose> poses;
        ReadPlates(root, plates, poses);
        if (poses.empty()) {
            record.log.Void();
            Destroy(g);
            return;
        }
        RebuildFromPlates(g, record, *data, cube, plates, poses);
    }
    record.log.Restart(root);

    ::DynamicStructure* dyn = data->DynamicStructure.get();
    if (UseLods && (!dyn || !dyn->IgnoreLod)) {
        LODGroup* lod = g->GetComponent<LODGroup>();
        if (!lod) lod = g->AddComponent<LODGroup>();
        lod->SetLODs({LOD(Structurelod, {Ref<Renderer>(data->meshRenderer.get())})});
        lod->RecalculateBounds();
    }
    if (Rigidbody* body = g->GetComponent<Rigidbody>(); body && !body->isKinematic) data->meshCollider->SetConvex(true);

    if (MatchMode::AiEnabled() && dyn) dyn->OnMeshChange();
}

bool DestructionManager::PrepareRebuild(SceneObject* g) {
    if (!g || !g->IsAlive() || !FindStructure(g)) return false;
    RebuildRecord& record = RecordOf(g);
    if (record.editsTaken || !FollowsLog(record, *g->transform())) return false;
    if (record.log.RemovedPlates().size() + record.log.AddedCount() < RebuildInTwoFrom) return false;
    return TakeEdits(record);
}

std::vector<SceneObject*> DestructionManager::PlateSphereOverlap(const Vector3& point, float radius,
                                                                 bool onlyFlamable) const {
    std::vector<SceneObject*> parents, out;
    PlateParents(point, radius, onlyFlamable, parents);
    std::vector<std::pair<const SceneObject*, PlateIndex>> indexes;  // each object's children are read once
    for (SceneObject* o : parents) {
        auto it = std::find_if(indexes.begin(), indexes.end(), [o](const auto& e) { return e.first == o; });
        if (it == indexes.end()) {
            indexes.emplace_back(o, PlateIndex(*o->transform()));
            it = std::prev(indexes.end());
        }
        it->second.Query(point, radius, out);
    }
    return out;
}

void DestructionManager::PlateParents(const Vector3& point, float radius, bool onlyFlamable,
                                      std::vector<SceneObject*>& out) const {
    static const std::string kRootTag = "QuadTreeParent";
    for (Collider* c : Physics::OverlapSphere(point, radius)) {
        SceneObject* o = c->gameObject();
        if (onlyFlamable && o->CompareTag(kRootTag)) {
            const structureData* data = FindStructure(o);
            if (!data || !data->Flamable()) continue;
        }
        out.push_back(o);
    }
}

void DestructionManager::DoDamage(const RaycastHit& info, float voxelSize, float damageRadius,
                                  const std::vector<RaycastHit>* infos, bool onlyflamable, bool NetHit) {
    if (DeepDebug) Log::Info("DoingDamage");
    if (DestructionThreadBusy) return;

    // Requests may come from the network: refuse what would never end or would poison the physics queries.
    if (!std::isfinite(voxelSize) || voxelSize <= 0) {
        Log::Warning("Damage request refused: the voxel size must be a finite number above zero");
        return;
    }
    if (!std::isfinite(damageRadius) || damageRadius < 0) {
        Log::Warning("Damage request refused: the damage radius must be a finite number, not negative");
        return;
    }
    if (!Session::RunningSingleplayer && ExtraPlates() > kMaxExtraPlates) {
        Log::Warning("Damage request refused: the structures already hold " + std::to_string(ExtraPlates()) +
                     " plates more than the map began with");
        return;
    }
    auto request = std::make_shared<DamageRequest>();
    request->info = info;
    if (infos && !infos->empty()) request->infos = *infos;
    // Cut at the points the other peers will decode (within half a millimetre of the hit), not near them.
    request->info.point = NetRayHit::OnWireGrid(request->info.point);
    for (RaycastHit& h : request->infos) h.point = NetRayHit::OnWireGrid(h.point);
    for (const Vector3& p : request->GetPoints())
        if (!FinitePoint(p)) {
            Log::Warning("Damage request refused: a point is not finite");
            return;
        }
    request->voxelSize = voxelSize;
    request->damageRadius = damageRadius;
    request->onlyflamable = onlyflamable;
    request->DebrisInstantiated = false;
    request->debrisId = 0;
    SendHits(request->GetPoints(), voxelSize, damageRadius, onlyflamable, NetHit);

    // Damageables and loose bodies near the points, each collider once.
    std::vector<Collider*> colliders;
    std::unordered_set<Collider*> seen;
    for (const Vector3& p : request->GetPoints())
        for (Collider* c : Physics::OverlapSphere(p, damageRadius))
            if (seen.insert(c).second) colliders.push_back(c);
    Camera* cam = Camera::main();
    Vector3 push = cam ? cam->transform()->forward() * 100.0f : Vector3::zero;
    std::vector<Ref<Collider>> refs(colliders.begin(), colliders.end());
    for (auto& ref : refs) {
        Collider* c = ref.get();
        if (!c) continue;  // a damage reaction removed it
        if (Damagable* d = c->gameObject()->GetComponentInParent<Damagable>())
            if (!d->OnlyDirectDamage && (!onlyflamable || d->DamagedByFire)) d->onDamaged.Invoke(info, damageRadius, 1.0f, nullptr);
        if (!ref) continue;
        if (cam)
            if (Rigidbody* body = c->gameObject()->GetComponent<Rigidbody>())
                body->AddForceAtPosition(push, info.point, ForceMode::Impulse);
    }

    auto hits = request->getHits(*this);
    request->plates = hits;
    for (auto& p : hits)
        if (p) request->BiggestPiece = std::max(request->BiggestPiece, GetVoxelSize(p->transform()->lossyScale()));
    if (request->BiggestPiece == 0) return;

    DestructionThreadBusy = true;
    if (DeepDebug) Log::Info("StartingPlatIteration");
    CoroutineHandle iteration = StartCoroutine(DamageRequest::IteratePlates(request, this));
    if (!iteration.IsRunning()) DestructionThreadBusy = false;  // the manager could not run it
}
