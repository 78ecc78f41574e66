// Owns the registry of destructible structures, their material classes and every damage request made to them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Behaviour.h"
#include "structures/StructureMaterial.h"
#include "structures/structureData.h"

class Transform;

class DestructionManager final : public Behaviour {
public:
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

    void InitStructure(SceneObject* structure);
    static void ReloadAllStructures();
    static Transform* FindStructureRoot(const SceneObject* childObject);
    static float GetVoxelSize(const Vector3& lossyScale);
    static bool VoxelSizeAllowed(const Vector3& lossyScale, float voxelScale);

    void OptimizeStructure(SceneObject* g, bool FirstTime);

    // One damage request: damage events and pushes at once, then one pass of plate splitting per physics step.
    // For a multi-point request pass the first element of `infos` as `info`.
    void DoDamage(const RaycastHit& info, float voxelSize, float damageRadius, const std::vector<RaycastHit>* infos,
                  bool onlyflamable, bool NetHit);

    std::vector<SceneObject*> PlateSphereOverlap(const Vector3& point, float radius, bool onlyFlamable) const;

    // Plays a one-shot at a world position on the least recently used pooled source.
    void PlayClipPooled(const std::shared_ptr<AudioClip>& audioClip, const Vector3& position, float volume,
                        float minPitch, float MaxPitch);
    // The break sounds of the touched structures at one point, each clip at most once.
    void PlayDestructionSound(const std::vector<Ref<Transform>>& strs, const Vector3& point);
    const std::vector<Ref<AudioSource>>& AudioSourcePool() const { return audioSourcePool; }

    // Totals of this peer, for the demo summary and benchmarks.
    static thread_local long long platesCreated;
    static thread_local long long platesDeleted;

private:
    std::vector<Ref<AudioSource>> audioSourcePool;  // next to play first

    void Awake() override;
    void BuildAudioPool();
    void OnDestroy() override;
    std::shared_ptr<Mesh> CubeMesh();
};
