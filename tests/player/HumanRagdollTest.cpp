#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "../structures/StructureFixture.h"
#include "frontend/SettingsManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "player/HumanRagdoll.h"
#include "structures/Damagable.h"
#include "structures/DestroyTimer.h"

namespace {

// A body at z = 5 in front of the camera: head parts above its root, hands to the sides.
class HumanRagdollTest : public StructureTest {
protected:
    // The hit sounds play on this manager's pool of audio sources, which is where HitSoundsPlaying
    // looks for them.
    DestructionManager* manager = nullptr;
    SceneObject* body = nullptr;
    HumanRagdoll* ragdoll = nullptr;
    Damagable* damagable = nullptr;
    // Two separate materials, so that comparing pointers shows which slots of the renderer were
    // replaced.
    std::shared_ptr<Material> skin = std::make_shared<Material>();
    std::shared_ptr<Material> glass = std::make_shared<Material>();
    // Turns false once the body is destroyed. The plain pointers beside it do not, so tests that
    // let the timer run out ask this one first.
    Ref<SceneObject> bodyRef;

    static constexpr float kBodyZ = 5;

    void SetUp() override {
        StructureTest::SetUp();
        SettingsManager::Gore = true;
        SettingsManager::BodyDespawnTime = 0;
        manager = MakeManager();
        // The camera is left at the origin. That is why the head test expects the push along +z,
        // away from it, and the jet to face the zero point.
        SceneObject* cam = CreateObject("MainCamera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();
    }
    void TearDown() override {
        SettingsManager::Gore = true;
        SettingsManager::BodyDespawnTime = 0;
    }

    SceneObject* Part(const std::string& name, const Vector3& local, bool physical) {
        SceneObject* o = CreateObject(name, body->transform());
        o->transform()->SetLocalPosition(local);
        if (physical) {
            o->AddComponent<BoxCollider>()->SetSize({0.1f, 0.1f, 0.1f});
            // Without gravity the parts stay where they were put, so a velocity seen later comes
            // from the hit.
            o->AddComponent<Rigidbody>()->useGravity = false;
        }
        return o;
    }

    // `headParts` are offsets of head parts from the head at (0, 1.6, 0) of the body.
    void MakeBody(bool isStatic, const std::vector<Vector3>& headParts = {{0, 0, 0}}) {
        body = CreateObject("Ragdoll");
        bodyRef = body;
        body->SetActive(false);  // fields first, then the creation logic
        body->transform()->SetPosition({0, 0, kBodyZ});
        damagable = body->AddComponent<Damagable>();
        ragdoll = body->AddComponent<HumanRagdoll>();
        ragdoll->Static = isStatic;
        ragdoll->HeadCollider = Part("Head", {0, 1.6f, 0}, true);
        for (size_t i = 0; i < headParts.size(); ++i)
            ragdoll->HeadParts.push_back(Part("HeadPart" + std::to_string(i), Vector3(0, 1.6f, 0) + headParts[i], false)->transform());
        ragdoll->BloodStream = Part("BloodStream", {0, 1.4f, 0}, false);
        // The hands are one metre to the side and 0.6 below the head, about 1.17 m from it. That
        // is beyond the largest reach of 0.4 m, so a hit on the head cannot touch a hand and the
        // other way round.
        ragdoll->LeftHand = Part("LeftHand", {-1, 1, 0}, true)->transform();
        ragdoll->RightHand = Part("RightHand", {1, 1, 0}, true)->transform();
        ragdoll->LeftHandBone = Part("LeftHandBone", {-1, 1, 0}, false);
        ragdoll->RightHandBone = Part("RightHandBone", {1, 1, 0}, false);
        auto* renderer = body->AddComponent<SkinnedMeshRenderer>();
        // One material for each slot: 1 and 2 are the hands, as the ids below say, and slot 0 is
        // the rest of the body.
        renderer->sharedMaterials = {skin, skin, skin};
        ragdoll->Renderer = renderer;
        ragdoll->LeftHandId = 1;
        ragdoll->RightHandId = 2;
        ragdoll->Transparent = glass;
        ragdoll->HitSound = AudioClip::Create("hit", std::vector<float>(2000, 0.1f), 1, 1000);  // two seconds
        body->SetActive(true);
        // Hands the new positions to physics at once, as a test may hit the body before the first
        // frame.
        Physics::SyncTransforms();
    }

    // Only the point of the hit is filled in. The default radius of 0.02 is under the lower limit
    // of the reach, so an ordinary hit takes effect within 0.2 m.
    void Hit(const Vector3& worldPoint, float radius = 0.02f) {
        RaycastHit h;
        h.point = worldPoint;
        damagable->Damage(h, radius, 1, nullptr);
    }
    Vector3 Head() const { return {0, 1.6f, kBodyZ}; }

    // Counts voices that are still sounding. As the clip lasts two seconds, sounds started a few
    // tenths apart are counted together. Empty places in the pool are skipped.
    size_t HitSoundsPlaying() const {
        size_t n = 0;
        for (const auto& s : manager->AudioSourcePool())
            if (s) n += s->VoiceCount();
        return n;
    }
    size_t BloodEffects() {
        size_t n = 0;
        // The names must match exactly, so the BloodStream part of the body does not count as an
        // effect.
        for (SceneObject* o : engine().AllObjects(true)) n += o->name == "Blood";
        return n;
    }
};

TEST_F(HumanRagdollTest, StartsWholeWithBonePiecesAndBloodHidden) {
    MakeBody(false);
    EXPECT_FALSE(ragdoll->LeftHandBone->activeSelf());
    EXPECT_FALSE(ragdoll->RightHandBone->activeSelf());
    EXPECT_FALSE(ragdoll->BloodStream->activeSelf());
    EXPECT_EQ(body->GetComponent<DestroyTimer>(), nullptr) << "a body time of 0 keeps the body";
}

TEST_F(HumanRagdollTest, WithGoreOffAHitChangesNothing) {
    // Switched off before the body wakes, so the setting holds during its creation as well as for
    // the hits.
    SettingsManager::Gore = false;
    MakeBody(false);
    Hit(Head());
    Hit(ragdoll->LeftHand->position());
    EXPECT_TRUE(ragdoll->HeadParts[0]->gameObject()->activeSelf());
    EXPECT_FALSE(ragdoll->LeftHandBone->activeSelf());
    EXPECT_FALSE(ragdoll->BloodStream->activeSelf());
    EXPECT_EQ(BloodEffects(), 0u);
    EXPECT_EQ(HitSoundsPlaying(), 0u);
}

TEST_F(HumanRagdollTest, AHeadHitRemovesThePartPushesTheHeadAndStartsTheBloodJet) {
    MakeBody(false);
    Hit(Head());
    EXPECT_FALSE(ragdoll->HeadParts[0]->gameObject()->activeSelf());
    EXPECT_TRUE(ragdoll->BloodStream->activeSelf());
    Vector3 toCamera = (Vector3::zero - ragdoll->BloodStream->transform()->position()).normalized();
    // A cosine above 0.999 allows the jet to be about 2.5 degrees off the line to the camera.
    EXPECT_GT(Vector3::Dot(ragdoll->BloodStream->transform()->forward(), toCamera), 0.999f);
    EXPECT_EQ(BloodEffects(), 1u);
    EXPECT_EQ(HitSoundsPlaying(), 1u);
    // The push shows up as a velocity only after a physics step, so one frame has to run first.
    env.Frame(0.02f);
    EXPECT_GT(ragdoll->HeadCollider->GetComponent<Rigidbody>()->velocity().z, 0) << "pushed along the view";
}

struct RadiusCase {
    float radius;    // of the damage
    float distance;  // from the hit to the head part
    bool lost;
};
void PrintTo(const RadiusCase& c, std::ostream* os) { *os << "radius " << c.radius << " at " << c.distance << " m"; }

class RagdollRadiusTest : public HumanRagdollTest, public ::testing::WithParamInterface<RadiusCase> {};

// The reach is the radius held between 0.2 and 0.4. A radius of 0.02 counts as 0.2, so a part at
// 0.15 is lost and one at 0.25 stays; 5 counts as 0.4, which splits 0.35 from 0.45; 0.3 is used as
// it is and splits 0.25 from 0.35.
TEST_P(RagdollRadiusTest, TheReachIsTheRadiusClampedToTwentyToFortyCentimetres) {
    const RadiusCase& c = GetParam();
    MakeBody(false, {{0, c.distance, 0}});
    Hit(Head(), c.radius);
    EXPECT_EQ(!ragdoll->HeadParts[0]->gameObject()->activeSelf(), c.lost);
    // The jet starts only if a part was really lost; a hit near the head that misses them all
    // leaves it off.
    EXPECT_EQ(ragdoll->BloodStream->activeSelf(), c.lost);
}

INSTANTIATE_TEST_SUITE_P(Table, RagdollRadiusTest,
                         ::testing::Values(RadiusCase{0.02f, 0.15f, true}, RadiusCase{0.02f, 0.25f, false},
                                           RadiusCase{5, 0.35f, true}, RadiusCase{5, 0.45f, false},
                                           RadiusCase{0.3f, 0.25f, true}, RadiusCase{0.3f, 0.35f, false}));

TEST_F(HumanRagdollTest, AHandHitShowsTheBoneAndHidesOnlyThatHandsMaterial) {
    MakeBody(false);
    // A little in front of the hand, 0.1 m towards the camera, which is still within the smallest
    // reach of 0.2 m.
    Hit(ragdoll->LeftHand->position() + Vector3(0, 0, -0.1f));
    EXPECT_TRUE(ragdoll->LeftHandBone->activeSelf());
    EXPECT_FALSE(ragdoll->RightHandBone->activeSelf());
    auto* renderer = body->GetComponent<SkinnedMeshRenderer>();
    // The whole list is compared, so the test also fails if the body's slot or the other hand's
    // changes.
    EXPECT_EQ(renderer->sharedMaterials, (std::vector<std::shared_ptr<Material>>{skin, glass, skin}));
    EXPECT_TRUE(ragdoll->HeadParts[0]->gameObject()->activeSelf());
    EXPECT_FALSE(ragdoll->BloodStream->activeSelf()) << "only a head hit starts the jet";
}

// The second hit comes 0.1 s after the first and stays silent. The third comes 0.4 s after the
// first, which is past the gap of 0.3 s, and by then the first sound is still playing, hence two
// voices.
TEST_F(HumanRagdollTest, HitSoundsAreSpacedAtLeastThreeTenthsOfASecond) {
    MakeBody(false);
    Hit(Head());
    env.RunFor(0.1f, 0.02f);
    Hit(Head());
    EXPECT_EQ(HitSoundsPlaying(), 1u) << "0.1 s after the first";
    env.RunFor(0.3f, 0.02f);
    Hit(Head());
    EXPECT_EQ(HitSoundsPlaying(), 2u) << "0.4 s after the first";
}

struct TimerCase {
    bool gore;
    bool aliveAfterHits;  // hit every 10 s for 50 s with a body time of 30 s
};
void PrintTo(const TimerCase& c, std::ostream* os) { *os << (c.gore ? "gore on" : "gore off"); }

class RagdollTimerTest : public HumanRagdollTest, public ::testing::WithParamInterface<TimerCase> {};

// With gore the hits at 10, 20, 30, 40 and 50 s each start the 30 s again, so the body is alive
// after the last one and goes about 80 s in. Without gore nothing restarts the timer and the body
// is gone after about 30 s.
TEST_P(RagdollTimerTest, HitsRestartTheBodyTimerOnlyWithGore) {
    SettingsManager::Gore = GetParam().gore;
    SettingsManager::BodyDespawnTime = 30;
    MakeBody(false);
    for (int i = 0; i < 5; ++i) {
        env.RunFor(10, 0.1f);
        // Once the body has been removed, the damagable that Hit uses is gone with it, so later
        // hits are left out.
        if (bodyRef) Hit(Head());
    }
    ASSERT_EQ(static_cast<bool>(bodyRef), GetParam().aliveAfterHits);
    if (!GetParam().aliveAfterHits) return;
    env.RunFor(29, 0.1f);
    EXPECT_TRUE(bodyRef) << "29 s after the last hit";
    env.RunFor(2, 0.1f);
    EXPECT_FALSE(bodyRef) << "31 s after the last hit";
}

INSTANTIATE_TEST_SUITE_P(Table, RagdollTimerTest,
                         ::testing::Values(TimerCase{true, true}, TimerCase{false, false}));

// A map loaded as the first scene: its bodies are created before the map's settings manager applies the stored
// body time, which happens before anything's first frame.
TEST_F(HumanRagdollTest, ABodyCreatedBeforeTheSettingsAreAppliedStillGetsItsTimer) {
    MakeBody(false);
    // Set after the body woke but before its first frame. A ragdoll that read the body time only
    // on waking would have seen 0 and stayed for good.
    SettingsManager::BodyDespawnTime = 30;
    env.Frame(0.02f);
    auto* timer = body->GetComponent<DestroyTimer>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->seconds, 30);
    env.RunFor(31, 0.1f);
    EXPECT_FALSE(bodyRef);
}

TEST_F(HumanRagdollTest, AStaticFigureKeepsItsBonePiecesAndIsNeverRemoved) {
    // The ten seconds run below are twice this body time, so an ordinary body would be gone by the
    // end.
    SettingsManager::BodyDespawnTime = 5;
    MakeBody(true);
    EXPECT_TRUE(ragdoll->LeftHandBone->activeSelf());
    EXPECT_TRUE(ragdoll->RightHandBone->activeSelf());
    env.RunFor(10, 0.1f);
    EXPECT_TRUE(bodyRef);
}

}  // namespace
