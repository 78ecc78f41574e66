/*
 * Checks that shot sounds and projectile requests reach the right place when the weapon controller
 * runs as a spawned network object. The fixture tests use one offline host, where calling an RPC
 * takes effect in the same process, and count playing voices on the manager's pooled sources
 * against the controller's own source. The last test starts a group of connected peers, loads the
 * same scene on them, fires on peer 1 and compares the voice counts peer by peer. Each peer has
 * its own engine and instances, so its state is read inside a call run on that peer.
 */
#include <gtest/gtest.h>

#include <string>

#include "WeaponTestRig.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkSceneManager.h"
#include "support/PeerGroup.h"

namespace {

// A host that nobody can join: the RPCs of the controller are delivered locally.
class WeaponHostTest : public WeaponRigTest {
protected:
    NetworkManager* net = nullptr;
    // 2000 samples at 1000 Hz last two seconds, so a voice started by a shot is still playing when
    // it is counted a frame later.
    std::shared_ptr<AudioClip> bang = AudioClip::Create("bang", std::vector<float>(2000, 0.1f), 1, 1000);

    // The base SetUp switches single player on, so it has to run before the flag is cleared here.
    // The base TearDown sets the flag again. Offline must be set before StartHost, which starts
    // the transport.
    void SetUp() override {
        WeaponRigTest::SetUp();
        net = CreateObject("NetworkManager")->AddComponent<NetworkManager>();
        net->Transport.Offline = true;
        ASSERT_TRUE(net->StartHost());
        Networking::RunningSingleplayer = false;
    }

    void MakeNetworkedRig(const std::vector<std::shared_ptr<WeaponData>>& list) {
        MakeRig(list, 10, 0);
        // Placed in the scene like the map's rig, so it is spawned without a template.
        auto* identity = weapons->gameObject()->AddComponent<NetworkObject>();
        identity->MarkSceneObject(NetworkManager::SceneObjectHash(*weapons->gameObject()));
        identity->Spawn();
        ASSERT_TRUE(weapons->IsSpawned());
        // Moved off the origin so that the position check means something: a pooled source left at
        // the origin would be about 2 units away from the hands.
        weapons->transform()->SetPosition({2, 0, 0});
    }

    // Sums the voices over the manager's pool, skipping empty slots. The controller's own source
    // is not part of this count.
    size_t PooledVoices() const {
        size_t n = 0;
        for (const auto& s : manager->AudioSourcePool())
            if (s) n += s->VoiceCount();
        return n;
    }

    static std::shared_ptr<Template> RocketTemplate() {
        std::string error;
        auto tpl = SceneLoader::LoadTemplateFromJson(
            {{"name", "NetRocket"}, {"components", {{{"type", "NetworkObject"}}}}}, "Test/NetRocket", error);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. A failed load therefore continues and returns null.
        EXPECT_TRUE(tpl) << error;
        if (tpl) tpl->path = "Test/NetRocket";  // as loading it by resource path would
        return tpl;
    }
};

TEST_F(WeaponHostTest, TheHostHearsItsOwnShotOnceThroughThePooledSourceAtItsPosition) {
    auto pistol = Ranged("Pistol", 2, 10);
    pistol->HitSound = bang;
    MakeNetworkedRig({pistol});
    SettleHands();
    weapons->OnShootButtonDown();
    env.Frame(0.02f);
    weapons->OnShootButtonUp();
    ASSERT_EQ(shots, 1);
    EXPECT_EQ(weapons->audioSource->VoiceCount(), 0u) << "not on its own source";
    EXPECT_EQ(PooledVoices(), 1u);
    const AudioSource* played = nullptr;
    for (const auto& s : manager->AudioSourcePool())
        if (s && s->VoiceCount() > 0) played = s.get();
    ASSERT_NE(played, nullptr);
    EXPECT_NEAR((played->transform()->position() - weapons->audioSource->transform()->position()).magnitude(), 0, 1e-5f);
    EXPECT_FLOAT_EQ(played->pitch, weapons->audioSource->pitch);
}

// The number is a position in the weapon list, not the Weaponid: the pistol has Weaponid 2 but
// answers to 0, and 1 is already past the end of a list of one. The final call with 0 shows that
// the silence before it came from the numbers and not from a missing clip or pool.
TEST_F(WeaponHostTest, AShotSoundForAnUnknownWeaponNumberPlaysNothing) {
    auto pistol = Ranged("Pistol", 2, 10);
    pistol->HitSound = bang;
    MakeNetworkedRig({pistol});
    for (int32_t id : {-1, 1, 1000}) weapons->PlayWeaponShotSoundNetworked_ClientRpc(id, Vector3::zero, 1.0f);
    EXPECT_EQ(PooledVoices(), 0u);
    weapons->PlayWeaponShotSoundNetworked_ClientRpc(0, Vector3::zero, 1.0f);
    EXPECT_EQ(PooledVoices(), 1u);
}

TEST_F(WeaponHostTest, AProjectileRequestIsServedOnlyForAWeaponWithAProjectile) {
    auto pistol = Ranged("Pistol", 2, 10);
    auto launcher = Ranged("Launcher", 7, 1);
    launcher->Projectile = RocketTemplate();
    MakeNetworkedRig({pistol, launcher});
    // With two weapons in the list, -1 and 2 are out of range and give the first warning, while 0
    // is the pistol, which exists but has no projectile.
    for (int32_t id : {-1, 0, 2}) weapons->SpawnProjectile_ServerRpc(id, Vector3::zero, Vector3::forward);
    EXPECT_EQ(engine().Find("NetRocket"), nullptr);
    EXPECT_TRUE(log().Contains("unknown weapon", LogLevel::Warning));
    EXPECT_TRUE(log().Contains("has no projectile", LogLevel::Warning));
    // Neither the position nor the direction is a default value, so a rocket spawned without
    // applying them fails the checks below.
    weapons->SpawnProjectile_ServerRpc(1, Vector3(0, 1, 2), Vector3(0, 0, -1));
    SceneObject* rocket = engine().Find("NetRocket");
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->GetComponent<NetworkObject>()->IsSpawned()) << "the host spawns it for every peer";
    EXPECT_EQ(rocket->GetComponent<NetworkObject>()->TemplatePath, "Test/NetRocket") << "clients copy the same resource";
    EXPECT_NEAR((rocket->transform()->position() - Vector3(0, 1, 2)).magnitude(), 0, 1e-5f);
    EXPECT_NEAR((rocket->transform()->forward() - Vector3(0, 0, -1)).magnitude(), 0, 1e-5f);
}

}  // namespace

namespace {

// The map scene of every peer: the structure manager (pooled sounds) and a rig with the weapon controller.
nlohmann::json RangeScene() {
    return {{"objects",
             {{{"name", "DestructionManager"}, {"components", {{{"type", "DestructionManager"}}}}},
              {{"name", "Rig"},
               {"components",
                {{{"type", "NetworkObject"}},
                 {{"type", "WeaponController"}, {"weapons", {{{"name", "Pistol"}, {"MaxAmmo", 10}}}}}}},
               {"children", {{{"name", "Hands"}, {"components", {{{"type", "AudioSource"}, {"playOnAwake", false}}}}}}}}}}};
}

// Counts for the peer it runs on, and gives 0 when that peer has no manager yet.
size_t PooledVoicesHere() {
    size_t n = 0;
    if (DestructionManager* dm = DestructionManager::instance.get())
        for (const auto& s : dm->AudioSourcePool())
            if (s) n += s->VoiceCount();
    return n;
}

// A client's shot is heard once by itself on its own source and once by every other peer at its position.
TEST(WeaponShotSoundTest, AClientsShotIsHeardOnceOnEveryPeer) {
    PeerGroup g(2, [](int, NetworkManager& nm) {
        nm.PlayerTemplate.clear();
        Networking::RunningSingleplayer = false;
        // Builds the scene from RangeScene for whatever name is requested, in the engine of the
        // peer that is loading, so no scene file is needed.
        NetworkSceneManager::SetSceneLoader([](const std::string& name) {
            Engine::current()->Scenes().LoadSceneFromJson(RangeScene(), name);
        });
    });
    ASSERT_TRUE(g.Start());
    g.RunOn(0, [&] { EXPECT_TRUE(g.Manager(0).SceneManager().LoadScene("Range")); });
    // The instance is null until the scene has been loaded, and the controller must be spawned
    // before its RPCs can travel between peers.
    ASSERT_TRUE(g.WaitUntil([](int) {
        WeaponController* w = WeaponController::instance.get();
        return Engine::current()->Scenes().GetActiveScene().name == "Range" && w && w->IsSpawned();
    }));
    for (int p = 0; p < g.Count(); ++p)
        g.RunOn(p, [] {
            WeaponController* w = WeaponController::instance.get();
            w->audioSource = Engine::current()->Find("Hands")->GetComponent<AudioSource>();
            // 60000 samples at 1000 Hz last a minute, so no voice runs out while the peers are
            // being waited for and counted.
            w->weapons[0]->HitSound = AudioClip::Create("bang", std::vector<float>(60000, 0.1f), 1, 1000);
            CreateObject("Inventory")->AddComponent<PlayerInventory>();
        });
    g.RunOn(1, [] { WeaponController::instance->OnHit(); });
    // Host and the other client through the pooled sources; the shooter on its own source only.
    auto heard = [](int p) {
        WeaponController* w = WeaponController::instance.get();
        size_t own = w->audioSource->VoiceCount();
        size_t pooled = PooledVoicesHere();
        return p == 1 ? own == 1 && pooled == 0 : own == 0 && pooled == 1;
    };
    ASSERT_TRUE(g.WaitUntil(heard));
    // A second playback could arrive late, for instance the shot relayed back to its shooter, so
    // the exact counts are checked again after more frames.
    g.Frames(10);
    for (int p = 0; p < g.Count(); ++p) g.RunOn(p, [&] { EXPECT_TRUE(heard(p)) << "peer " << p << " heard it again"; });
    // A plain TEST has no fixture TearDown to put this flag back.
    for (int p = 0; p < g.Count(); ++p) g.RunOn(p, [] { Networking::RunningSingleplayer = true; });
}

}  // namespace
