#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "multiplayer/NetGameContent.h"
#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/content/Resources.h"
#include "platform/content/SceneLoader.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/net/NetworkObject.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "structures/Damagable.h"
#include "support/EngineFixture.h"
#include "support/PeerGroup.h"

namespace {

bool Playing(const Ref<ParticleSystem>& ps) { return ps && ps->isPlaying(); }

SceneObject* Child(NetworkPlayer* body, const std::string& name) {
    Transform* t = body->transform()->Find(name);
    return t ? t->gameObject() : nullptr;
}

// Starts the host with its network game and connects clients 1..n one by one.
void StartGame(PeerGroup& g, int clients) {
    ASSERT_TRUE(g.StartHost());
    g.RunOn(0, [&] { SpawnNetworkGame(); });
    for (int c = 1; c <= clients; ++c) {
        g.StartClient(c);
        ASSERT_TRUE(g.WaitUntil([&] { return g.Get(c, [&] { return g.Manager(c).IsConnectedClient(); }); }));
    }
}

TEST(NetworkPlayerTest, ShotsWeaponsAndOwnerOnlyCallsAcrossPeers) {
    PeerGroup g(2, MultiplayerSetup());
    StartGame(g, 1);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || (FindBody(0) && FindBody(1)); }));
    g.RunOn(1, [&] { FindBody(1)->holdingWeapon.SetValue("Pistol"); });
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        return p == 2 || (FindBody(1)->SelectedWeapon() && FindBody(1)->SelectedWeapon()->WeaponName == "Pistol");
    }));

    // A late joiner sees the weapon already held.
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindBody(0) && FindBody(1) && FindBody(2); }));
    g.RunOn(2, [&] {
        NetworkPlayer* b = FindBody(1);
        ASSERT_TRUE(b->SelectedWeapon());
        EXPECT_EQ(b->SelectedWeapon()->WeaponName, "Pistol");
        EXPECT_TRUE(Child(b, "Pistol")->activeSelf());
        EXPECT_FALSE(Child(b, "Knife")->activeSelf());
    });

    // A non-owner's owner-only call goes nowhere.
    g.RunOn(2, [&] { FindBody(1)->OnShoot_ServerRpc(); });
    g.Frames(10);
    g.RunOn(2, [&] { EXPECT_TRUE(g.Log(2).Contains("Only the owner can invoke a ServerRpc that requires ownership!")); });
    for (int p = 0; p <= 2; ++p) g.RunOn(p, [&] { EXPECT_FALSE(Playing(FindBody(1)->MuzzleFlash)) << "peer " << p; });

    // Client 1 shoots: every other peer animates its body, the shooter does not.
    g.RunOn(1, [&] { FindBody(1)->OnShoot_ServerRpc(); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 1 || Playing(FindBody(1)->MuzzleFlash); }));
    g.Frames(10);
    g.RunOn(1, [&] { EXPECT_FALSE(Playing(FindBody(1)->MuzzleFlash)); });

    // The host's own shot reaches every peer, the host included.
    g.RunOn(0, [&] { FindBody(0)->holdingWeapon.SetValue("Pistol"); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindBody(0)->SelectedWeapon().has_value(); }));
    g.RunOn(0, [&] { FindBody(0)->OnShoot_ClientRpc(); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Playing(FindBody(0)->MuzzleFlash); }));

    // Flames asked for by a client play everywhere.
    g.RunOn(2, [&] { FindBody(2)->FlamethrowerFlames_ServerRpc(); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Playing(FindBody(2)->Flames); }));
}

TEST(NetworkPlayerTest, TheHostJudgesHitsOnOtherBodies) {
    PeerGroup g(1, MultiplayerSetup());
    StartGame(g, 1);
    ASSERT_TRUE(g.WaitUntil([&](int) { return FindBody(0) && FindBody(1); }));
    const char* noLocalPlayer = "arrived with no local player";

    // A hit the host finds on its own body sends nothing; the effects still play everywhere.
    g.RunOn(0, [&] { FindBody(0)->GetComponent<Damagable>()->Damage(RaycastHit{}, 0, 10, nullptr); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return Playing(FindBody(0)->Blood); }));
    g.Frames(10);
    g.RunOn(1, [&] { EXPECT_EQ(g.Log(1).Count(noLocalPlayer), 0u); });

    // A hit the client finds on the host's body changes nothing anywhere.
    g.RunOn(1, [&] { FindBody(0)->Blood->Stop(true, true); });
    g.RunOn(0, [&] { FindBody(0)->Blood->Stop(true, true); });
    g.RunOn(1, [&] { FindBody(0)->GetComponent<Damagable>()->Damage(RaycastHit{}, 0, 10, nullptr); });
    g.Frames(10);
    g.RunOn(0, [&] { EXPECT_FALSE(Playing(FindBody(0)->Blood)); });

    // A hit the host finds on the client's body: exactly one message to its owner.
    g.RunOn(0, [&] { FindBody(1)->GetComponent<Damagable>()->Damage(RaycastHit{}, 0, 25, nullptr); });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 0 || g.Log(1).Count(noLocalPlayer) > 0; }));
    g.Frames(10);
    g.RunOn(1, [&] {
        EXPECT_EQ(g.Log(1).Count(noLocalPlayer), 1u);
        EXPECT_TRUE(Playing(FindBody(1)->Blood));
    });

    // The damage call reaching the host only logs.
    g.RunOn(0, [&] {
        FindBody(0)->DamagedOnServer_ClientRpc(5, ClientRpcParams{std::vector<uint64_t>{0}});
        EXPECT_TRUE(g.Log(0).Contains("Called on host!", LogLevel::Error));
        EXPECT_EQ(g.Log(0).Count(noLocalPlayer), 0u);
    });
}

class NetworkPlayerLocalTest : public EngineTest {
protected:
    NetworkPlayer* MakeBody() {
        std::string error;
        auto tpl = SceneLoader::LoadTemplateFromJson(NetBodyJson(), "Test/NetBody", error);
        EXPECT_TRUE(tpl) << error;
        SceneObject* go = Instantiate(*tpl);
        auto* anim = go->AddComponent<Animator>();
        anim->controller = AnimatorController::FromJson(
            nlohmann::json::parse(R"({"parameters": [{"name": "HoldingType", "type": "int"},
                                                      {"name": "Forward", "type": "float"},
                                                      {"name": "Shoot", "type": "trigger"}],
                                      "defaultState": "Idle", "states": [{"name": "Idle", "length": 1}]})"),
            error);
        EXPECT_TRUE(anim->controller) << error;
        // The body takes its animator at creation; this one came later, so make a fresh body around it.
        NetworkPlayer* first = go->GetComponent<NetworkPlayer>();
        std::vector<NetPlayerWeapon> weapons = first->weapons;
        Destroy(first);
        auto* fresh = go->AddComponent<NetworkPlayer>();
        fresh->weapons = weapons;
        return fresh;
    }
};

TEST_F(NetworkPlayerLocalTest, AWeaponWithNoModelHidesAllAndKeepsTheLastChoice) {
    NetworkPlayer* body = MakeBody();
    auto* anim = body->GetComponent<Animator>();
    body->WeaponChanged("", "Knife");
    EXPECT_EQ(anim->GetInteger("HoldingType"), 3);
    EXPECT_TRUE(Child(body, "Knife")->activeSelf());
    EXPECT_FALSE(Child(body, "Pistol")->activeSelf());

    body->WeaponChanged("Knife", "Rocket launcher");
    EXPECT_EQ(anim->GetInteger("HoldingType"), 0);
    EXPECT_FALSE(Child(body, "Knife")->activeSelf());
    EXPECT_FALSE(Child(body, "Pistol")->activeSelf());
    ASSERT_TRUE(body->SelectedWeapon());
    EXPECT_EQ(body->SelectedWeapon()->WeaponName, "Knife");
}

TEST_F(NetworkPlayerLocalTest, NamePlateFadesBetweenThreeAndFourUnits) {
    std::string error;
    auto tpl = SceneLoader::LoadTemplateFromJson(NetBodyJson(), "Test/NetBody", error);
    NetworkPlayer* body = Instantiate(*tpl)->GetComponent<NetworkPlayer>();
    ASSERT_NE(body->NickText(), nullptr);
    EXPECT_EQ(body->NickText()->text, "") << "the plate is empty until a record is attached";
    body->SetData(PlayerData("Ann", 3, "0"));
    EXPECT_EQ(body->NickText()->text, "Ann");

    SceneObject* eye = CreateObject("Eye");
    eye->tag = "MainCamera";
    eye->AddComponent<Camera>();
    const Vector3 plate = body->NicknamePlate->position();
    const struct {
        float distance, alpha;
    } cases[] = {{2, 2}, {3, 1}, {3.5f, 0.5f}, {4, 0}, {6, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        eye->transform()->SetPosition(plate + Vector3(0, 0, c.distance));
        env.Frame();
        EXPECT_NEAR(body->NickText()->color.a, c.alpha, 1e-4);
        EXPECT_EQ(body->NickText()->color.r, 1);
        // The plate turns to face the camera.
        EXPECT_NEAR(Vector3::Dot(body->NicknamePlate->forward(), Vector3(0, 0, 1)), 1, 1e-4);
    }
}

}  // namespace

namespace {

TEST_F(NetworkPlayerLocalTest, SpinePitchAndWalkSpeedIgnoreValuesThatAreNotFinite) {
    std::string error;
    auto tpl = SceneLoader::LoadTemplateFromJson(NetBodyJson(), "Test/NetBody", error);
    NetworkPlayer* body = Instantiate(*tpl)->GetComponent<NetworkPlayer>();
    body->SpineRotation.SetValue(30);
    body->Velocity.SetValue(Vector3(0, 0, 4));
    env.Frame();
    EXPECT_NEAR(body->spine->localEulerAngles().x, 40, 1e-3) << "pitch plus the template's offset";
    float accel = body->Accel();
    EXPECT_NEAR(accel, 0.2f, 1e-5) << "one frame of smoothing towards the speed";

    body->SpineRotation.SetValue(std::nanf(""));
    body->Velocity.SetValue(Vector3(std::numeric_limits<float>::infinity(), 0, 0));
    env.Frames(3);
    EXPECT_NEAR(body->spine->localEulerAngles().x, 40, 1e-3);
    EXPECT_FLOAT_EQ(body->Accel(), accel);
    EXPECT_EQ(log().Count("non-finite"), 1u);
}

// Each change of the walk speed or pitch is a message to every other player: the owner leaves out what no one
// could see (speed is only shown smoothed, pitch on the spine), and always sends a stop.
TEST_F(NetworkPlayerLocalTest, WalkSpeedAndPitchChangeOnlyByWhatOthersCouldSee) {
    struct Step {
        Vector3 velocity;
        float pitch;
        Vector3 carried;
        float carriedPitch;
    };
    const Step steps[] = {
        {{0, 0, 3}, 10, {0, 0, 3}, 10},
        {{0.1f, 0, 3.05f}, 10.3f, {0, 0, 3}, 10},       // a wavering thumb, a steady aim
        {{0, 0, 2.7f}, 10.6f, {0, 0, 2.7f}, 10.6f},     // slower, and looking down a little further
        {{0, 0, 2.55f}, 10.6f, {0, 0, 2.7f}, 10.6f},
        {{0, 0, 0}, 10.6f, {0, 0, 0}, 10.6f},           // a stop goes at once
        {{0, 0, 0.1f}, 359.9f, {0, 0, 0}, 359.9f},      // looking up: the angle wraps
        {{0, 0, 0.1f}, 0.2f, {0, 0, 0}, 359.9f},        // three tenths of a degree across the wrap
        {{2.9f, 0, 0.1f}, 1.0f, {2.9f, 0, 0.1f}, 1.0f},
    };
    NetworkPlayer* body = MakeBody();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "speed " << s.velocity.magnitude() << ", pitch " << s.pitch);
        body->SetMotion(s.velocity, s.pitch);
        EXPECT_EQ(body->Velocity.Value(), s.carried);
        EXPECT_FLOAT_EQ(body->SpineRotation.Value(), s.carriedPitch);
    }
}

}  // namespace

namespace {

// The game's own body template carries everything the body needs at creation.
TEST_F(NetworkPlayerLocalTest, TheGamesBodyTemplateIsComplete) {
    auto tpl = Resources::Load("Network/Player");
    ASSERT_TRUE(tpl);
    SceneObject* go = Instantiate(*tpl);
    auto* body = go->GetComponent<NetworkPlayer>();
    ASSERT_NE(body, nullptr);
    EXPECT_NE(go->GetComponent<NetworkObject>(), nullptr);
    EXPECT_NE(go->GetComponent<Damagable>(), nullptr);
    EXPECT_NE(body->NickText(), nullptr);
    ASSERT_FALSE(body->weapons.empty());
    for (const auto& w : body->weapons) EXPECT_TRUE(w.WeaponInHands) << w.WeaponName;
    body->WeaponChanged("", body->weapons.back().WeaponName);
    EXPECT_TRUE(body->weapons.back().WeaponInHands->activeSelf());
    EXPECT_EQ(body->GetComponent<Animator>()->GetInteger("HoldingType"), body->weapons.back().HoldTypeAnimId);
}

}  // namespace
