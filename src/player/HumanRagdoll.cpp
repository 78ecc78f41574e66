/*
 * Reacts to damage on a human body by showing blood, hiding head parts, removing hands and playing
 * a hit sound. Awake subscribes onDamaged to the Damagable on the same object, and OnDestroy takes
 * the handler off again. Each hit is judged by one clamped radius around its point, used both for
 * the head parts and for the hand colliders. Which objects are active doubles as the record of
 * what is already lost, so the same part is not lost twice.
 */
#include "player/HumanRagdoll.h"

#include <algorithm>

#include "frontend/SettingsManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "structures/Damagable.h"
#include "structures/DestroyTimer.h"
#include "structures/DestructionManager.h"

namespace {
const auto reg = ComponentType<HumanRagdoll>("HumanRagdoll")
                     .Field("HeadCollider", &HumanRagdoll::HeadCollider)
                     .Field("BloodStream", &HumanRagdoll::BloodStream)
                     .Field("Transparent", &HumanRagdoll::Transparent)
                     .Field("LeftHandId", &HumanRagdoll::LeftHandId)
                     .Field("RightHandId", &HumanRagdoll::RightHandId)
                     .Field("RightHandBone", &HumanRagdoll::RightHandBone)
                     .Field("LeftHandBone", &HumanRagdoll::LeftHandBone)
                     .Field("RightHand", &HumanRagdoll::RightHand)
                     .Field("LeftHand", &HumanRagdoll::LeftHand)
                     .Field("Renderer", &HumanRagdoll::Renderer)
                     .Field("HeadParts", &HumanRagdoll::HeadParts)
                     .Field("HitSound", &HumanRagdoll::HitSound)
                     .Field("HitSoundDelay", &HumanRagdoll::HitSoundDelay)
                     .Field("Static", &HumanRagdoll::Static);

constexpr float kMinHitRadius = 0.2f;
constexpr float kMaxHitRadius = 0.4f;
constexpr float kPush = 100;
constexpr float kHitSoundSpacing = 0.3f;

// Does nothing for a missing part or one without a Rigidbody. The force acts at the hit point, so
// a hit off the centre of mass also turns the part.
void Push(Transform* part, const Vector3& force, const Vector3& at) {
    if (!part) return;
    if (auto* rb = part->gameObject()->GetComponent<Rigidbody>()) rb->AddForceAtPosition(force, at);
}

// Two equal points give no direction to look along, so the result is then no rotation. This
// happens when there is neither a camera nor a blood stream and both points are the hit itself.
Quaternion Facing(const Vector3& from, const Vector3& to) {
    Vector3 d = to - from;
    return d.sqrMagnitude() > 0 ? Quaternion::LookRotation(d) : Quaternion::identity;
}
}  // namespace

void HumanRagdoll::Awake() {
    // These objects start hidden because LoseHand takes an active one as a hand already lost. A
    // static body keeps the states it was set up with.
    if (!Static) {
        if (RightHandBone) RightHandBone->SetActive(false);
        if (LeftHandBone) LeftHandBone->SetActive(false);
    }
    damagable = GetComponent<Damagable>();
    if (damagable) {
        // The handler captures this object, so the id is kept for OnDestroy to remove it before
        // the object is gone.
        subscription = damagable->onDamaged.Add(
            [this](const RaycastHit& hit, float r, float f, Collider* c) { onDamaged(hit, r, f, c); });
    } else {
        Log::Warning("HumanRagdoll: no Damagable next to it, it cannot be hurt", gameObject());
    }
    if (BloodStream) BloodStream->SetActive(false);
}

void HumanRagdoll::Start() {
    // Read before the first frame rather than at creation: in a map loaded as the first scene, the map's own
    // settings manager applies the stored body time after the bodies placed before it were created.
    if (!Static && SettingsManager::BodyDespawnTime > 0 && !GetComponent<DestroyTimer>()) {
        // Reached only for a body without a timer of its own; a stored time of zero or less adds
        // none, and this component then leaves the body in place.
        auto* timer = gameObject()->AddComponent<DestroyTimer>();
        timer->seconds = SettingsManager::BodyDespawnTime;
    }
}

void HumanRagdoll::OnDestroy() {
    if (damagable && subscription) damagable->onDamaged.Remove(subscription);
    subscription = 0;
}

// Runs on below zero; onDamaged only asks whether the wait is over.
void HumanRagdoll::Update() { HitSoundDelay -= Time::deltaTime; }

// With gore off the whole reaction is skipped, including the timer reset and the sound. The force
// and the collider passed in are not used: lost parts are found by their distance from the hit
// point.
void HumanRagdoll::onDamaged(const RaycastHit& hit, float radius, float, Collider*) {
    if (!SettingsManager::Gore) return;
    // A body that keeps being hit does not disappear.
    if (auto* timer = GetComponent<DestroyTimer>()) timer->ResetTimer();

    Camera* cam = Camera::main();
    const Vector3 camPos = cam ? cam->transform()->position() : hit.point;
    const Vector3 camFwd = cam ? cam->transform()->forward() : Vector3::forward;

    if (auto blood = Resources::Load("Blood")) {
        Vector3 from = BloodStream ? BloodStream->transform()->position() : hit.point;
        Instantiate(*blood, hit.point, Facing(from, camPos));
    }

    // A radius of 0.05 becomes 0.2 and one of 1 becomes 0.4, so a narrow hit can still take a part
    // off and a wide one does not strip the whole body.
    const float r = std::clamp(radius, kMinHitRadius, kMaxHitRadius);
    const std::vector<Collider*> near = Physics::OverlapSphere(hit.point, r);

    bool headHit = false;
    for (auto& part : HeadParts) {
        // Parts already hidden are passed over, so headHit means that this very hit removed
        // something.
        if (!part || !part->gameObject()->activeSelf()) continue;
        // Measured to the part's origin, not to its surface.
        if ((part->position() - hit.point).magnitude() < r) {
            part->gameObject()->SetActive(false);
            headHit = true;
        }
    }
    if (headHit) {
        if (HeadCollider) Push(HeadCollider->transform(), camFwd * kPush, hit.point);
        // The stream is started and aimed at the camera once, with the first head part lost; later
        // hits leave its direction alone.
        if (BloodStream && !BloodStream->activeSelf()) {
            BloodStream->SetActive(true);
            Transform* bs = BloodStream->transform();
            bs->SetRotation(Facing(bs->position(), camPos));
        }
    }

    LoseHand(LeftHandBone, LeftHand, LeftHandId, near, hit.point);
    LoseHand(RightHandBone, RightHand, RightHandId, near, hit.point);

    if (HitSoundDelay <= 0) {
        // Hits closer together than 0.3 s share one sound: after one at 0 s, a hit at 0.1 s is
        // silent and one at 0.4 s is heard.
        HitSoundDelay = kHitSoundSpacing;
        if (DestructionManager* dm = DestructionManager::instance.get())
            dm->PlayClipPooled(HitSound, hit.point, 3, 0.6f, 1.6f);
    }
}

// Removes a hand if the hit reached it: the hand's own collider must be among those the sphere
// touched. The bone object is switched on first and marks the hand as lost, so later calls return
// at once.
void HumanRagdoll::LoseHand(Ref<SceneObject>& bone, Ref<Transform>& hand, int materialId,
                            const std::vector<Collider*>& near, const Vector3& point) {
    if (!bone || bone->activeSelf() || !hand) return;
    Collider* handCollider = hand->gameObject()->GetComponent<Collider>();
    if (!handCollider || std::find(near.begin(), near.end(), handCollider) == near.end()) return;
    bone->SetActive(true);
    if (Renderer) {
        // The list is copied, changed in one slot and assigned back as a whole. With three
        // materials, indices 0 to 2 are valid; 3 or -1 only logs a warning, and the hand still
        // counts as lost and is pushed.
        auto materials = Renderer->sharedMaterials;
        if (materialId >= 0 && materialId < static_cast<int>(materials.size())) {
            materials[materialId] = Transparent;
            Renderer->sharedMaterials = materials;
        } else {
            Log::Warning("HumanRagdoll: hand material index " + std::to_string(materialId) + " is not in the renderer",
                         gameObject());
        }
    }
    Camera* cam = Camera::main();
    Push(hand.get(), (cam ? cam->transform()->forward() : Vector3::forward) * kPush, point);
}
