// A human body that bleeds, loses head parts and hands where it is hit, and goes away after the body time.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/Material.h"
#include "platform/scene/Behaviour.h"

class Collider;
class Damagable;
class SceneObject;
class SkinnedMeshRenderer;
class Transform;

class HumanRagdoll final : public Behaviour {
public:
    Ref<SceneObject> HeadCollider;     // pushed when the head is hit
    Ref<SceneObject> BloodStream;      // neck jet, shown once the head is hit
    std::shared_ptr<Material> Transparent;  // replaces a lost hand's material
    int LeftHandId = 0;                // material indices of the hands in the body renderer
    int RightHandId = 0;
    Ref<SceneObject> RightHandBone;    // exposed bone shown once the hand is lost
    Ref<SceneObject> LeftHandBone;
    Ref<Transform> RightHand;          // hand bones, each with a collider and a rigid body
    Ref<Transform> LeftHand;
    Ref<SkinnedMeshRenderer> Renderer;
    std::vector<Ref<Transform>> HeadParts;
    std::shared_ptr<AudioClip> HitSound;
    float HitSoundDelay = 0;           // seconds until the next hit sound may play; no lower bound
    bool Static = false;               // a posed figure: bone pieces as authored, never removed by the timer

    void onDamaged(const RaycastHit& hit, float radius, float force, Collider* c);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    uint64_t subscription = 0;
    Ref<Damagable> damagable;
    void LoseHand(Ref<SceneObject>& bone, Ref<Transform>& hand, int materialId, const std::vector<Collider*>& near,
                  const Vector3& point);
};
