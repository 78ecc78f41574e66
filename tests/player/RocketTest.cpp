/*
 * Fires rockets built from an in-memory template and checks when they explode, what the blast does
 * to a wall and to loose bodies, and what becomes of the smoke trail. The fixture supplies the
 * destruction manager and a camera; Fire instantiates the template, and SecondsUntilGone steps
 * frames until the rocket's reference turns empty. The last two tests clear the static
 * RunningSingleplayer flag before firing, because a client's rocket is only an image moved by the
 * network.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Quaternion.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "player/Rocket.h"
#include "structures/DestroyTimer.h"
#include "structures/StructureFixture.h"

namespace {

// Cases fill this by position, so {10, 0.5f, false, false} means speed 10, fuse 0.5 s and both
// flags off. Reordering the fields would silently change the table below.
struct RocketSpec {
    float velocity = 10;
    float fuse = 6;
    bool onlyWithFuse = false;
    bool staticFromStart = false;
};

// A rocket flying along +x (templates fly along their negative forward axis) from the origin, a brick wall of
// 1 m plates across its path 3 m ahead, and the map's manager; the explosion is the game's own effect.
class RocketTest : public StructureTest {
protected:
    DestructionManager* manager = nullptr;
    SceneObject* camera = nullptr;

    void SetUp() override {
        StructureTest::SetUp();
        Networking::RunningSingleplayer = true;
        manager = MakeManager();
        camera = CreateObject("MainCamera");
        camera->tag = "MainCamera";
        camera->AddComponent<Camera>();
        // Looking straight down: the damage request's own push of loose bodies goes along the view.
        camera->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    }
    // The flag is static and the client tests clear it; restoring it keeps the next test from
    // running as a client.
    void TearDown() override { Networking::RunningSingleplayer = true; }

    SceneObject* MakeTargetWall() {
        // One column of three plates; the launch test later compares the plate count with this 3
        // to detect damage.
        SceneObject* wall = MakeWall("Wall", Vector3(3, 1.5f, 0), 1, 3, brick, 0.2f);
        manager->InitStructure(wall);
        // Hands the new plates' positions to physics before a rocket is fired at them.
        Physics::SyncTransforms();
        return wall;
    }

    static std::shared_ptr<Template> RocketTemplate(const RocketSpec& s) {
        // The thruster field refers to the child by its id, not its name. That child sits at z =
        // 0.3, the end of the 0.6 m long body, which is the tail because the rocket flies along
        // its negative forward axis.
        nlohmann::json doc = {
            {"name", "TestRocket"},
            {"layer", "Ignore Raycast"},
            {"components",
             {{{"type", "Rigidbody"}, {"mass", 1}, {"useGravity", false}},
              {{"type", "BoxCollider"}, {"size", {0.1, 0.1, 0.6}}},
              {{"type", "Rocket"},
               {"thruster", {{"ref", "thruster"}}},
               {"Velocity", s.velocity},
               {"Fuse", s.fuse},
               {"ExplodeOnlyWithFuse", s.onlyWithFuse},
               {"StaticFromStart", s.staticFromStart},
               {"ExplosionRadius", 4},
               {"VoxelSize", 0.25}}}},
            {"children",
             {{{"name", "Thruster"},
               {"id", "thruster"},
               {"position", {0, 0, 0.3}},
               {"children", {{{"name", "Trail"}, {"components", {{{"type", "ParticleSystem"}}}}}}}}}}};
        std::string error;
        auto tpl = SceneLoader::LoadTemplateFromJson(doc, "Test/Rocket", error);
        EXPECT_TRUE(tpl) << error;
        return tpl;
    }

    Ref<SceneObject> Fire(const RocketSpec& s, const Vector3& at = Vector3(0, 1.5f, 0)) {
        auto tpl = RocketTemplate(s);
        // Forward is turned to -x, so the negative forward axis, the direction of flight, becomes
        // +x.
        return Instantiate(*tpl, at, Quaternion::LookRotation(Vector3(-1, 0, 0)));
    }

    // Seconds of 20 ms frames until the rocket is gone; -1 if it outlives `limit`.
    float SecondsUntilGone(const Ref<SceneObject>& rocket, float limit) {
        // Time is counted in whole frames, so the result can lie up to one 0.02 s step after the
        // real moment; the bounds in the tests leave room for that.
        float t = 0;
        while (rocket && t < limit) {
            env.Frame(0.02f);
            t += 0.02f;
        }
        return rocket ? -1 : t;
    }
};

struct LaunchCase {
    const char* name;
    RocketSpec spec;
    bool wall;
    float goneAfterMin, goneAfterMax;  // seconds
    bool moves;
    bool damagesWall;
};
// GoogleTest finds this overload by its name and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base class.
class RocketLaunchTest : public RocketTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(RocketLaunchTest, ExplodesOnContactOrByItsFuseAsItsSettingsSay) {
    const LaunchCase& c = GetParam();
    // Held by reference because the blast may remove the whole wall, which the check at the end
    // counts as damage.
    Ref<SceneObject> wall = c.wall ? Ref<SceneObject>(MakeTargetWall()) : Ref<SceneObject>();
    Ref<SceneObject> rocket = Fire(c.spec);
    ASSERT_TRUE(rocket);
    Ref<Rocket> logic = rocket->GetComponent<Rocket>();
    ASSERT_TRUE(logic);
    env.Frame(0.02f);
    env.Frame(0.02f);
    float x = rocket ? rocket->transform()->position().x : 0;
    // At 10 m/s two frames cover up to 0.4 m, so 0.05 m clearly separates a flying rocket from one
    // that stays put.
    EXPECT_EQ(x > 0.05f, c.moves) << "after two frames it stands at x = " << x;
    float gone = SecondsUntilGone(rocket, 8);
    ASSERT_GE(gone, 0) << "never exploded";
    // Adds the two 0.02 s frames run before the counting began, so the limits are measured from
    // the launch.
    gone += 0.04f;
    EXPECT_GE(gone, c.goneAfterMin);
    EXPECT_LE(gone, c.goneAfterMax);
    EXPECT_NE(engine().Find("Explosion"), nullptr) << "the explosion effect is shown";
    if (c.wall) {
        // The damage must be worked through before the plates are counted.
        RunIteration();
        EXPECT_EQ(!wall || PlateCount(wall.get()) != 3, c.damagesWall);
    }
}

// The time windows start at or near the expected moment and leave slack for whole frames: a 0.5 s
// fuse may end between 0.5 and 0.6 s. The lambda turns each case's name into the test's suffix, so
// names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, RocketLaunchTest,
    ::testing::Values(
        // 10 m/s to a wall 3 m ahead: contact after about 0.25 s.
        LaunchCase{"ContactWithAWall", {10, 6, false, false}, true, 0.15f, 0.45f, true, true},
        LaunchCase{"FuseInOpenAir", {10, 0.5f, false, false}, false, 0.5f, 0.6f, true, false},
        // Slow enough to reach the wall and sit against it before the fuse.
        LaunchCase{"OnlyTheFuseSetsItOff", {10, 1.0f, true, false}, true, 1.0f, 1.1f, true, true},
        LaunchCase{"StaticFromStartStaysPut", {10, 0.5f, true, true}, false, 0.5f, 0.6f, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RocketTest, TheExplosionPushesBodiesLessWithDistanceAndNotBeyondItsRadius) {
    // Bodies along +x at 1, 2, 3 and 5 m from a rocket that explodes where it was put; the radius is 4 m.
    std::vector<Ref<Rigidbody>> balls;
    for (float d : {1.0f, 2.0f, 3.0f, 5.0f}) {
        SceneObject* ball = CreateObject("Ball");
        ball->transform()->SetPosition(Vector3(d, 20, 0));
        ball->AddComponent<SphereCollider>()->radius = 0.2f;
        auto* rb = ball->AddComponent<Rigidbody>();
        // With no gravity and equal masses, the speeds differ only by the push each ball received.
        rb->useGravity = false;
        rb->mass = 1;
        balls.emplace_back(rb);
    }
    Physics::SyncTransforms();
    // Speed 0, static and fuse only: the rocket goes off at x = 0 after 0.05 s. The farthest ball
    // has a radius of 0.2 m, so its near side is at 4.8 m, still outside the 4 m radius.
    Ref<SceneObject> rocket = Fire({0, 0.05f, true, true}, Vector3(0, 20, 0));
    ASSERT_GE(SecondsUntilGone(rocket, 1), 0);
    env.Frame(0.02f);
    std::vector<float> away;
    for (auto& rb : balls) away.push_back(rb->velocity().x);
    SCOPED_TRACE(::testing::Message() << away[0] << " " << away[1] << " " << away[2] << " " << away[3]);
    EXPECT_GT(away[0], away[1]);
    EXPECT_GT(away[1], away[2]);
    EXPECT_GT(away[2], 0);
    EXPECT_NEAR(away[3], 0, 1e-4f) << "beyond the radius";
}

TEST_F(RocketTest, TheSmokeTrailStaysInTheAirAndFadesAfterTheExplosion) {
    Ref<SceneObject> rocket = Fire({10, 0.3f, false, false});
    // Taken before the explosion, since the way to the trail through the rocket is lost with it.
    Ref<SceneObject> trail = rocket->transform()->Find("Thruster")->GetChild(0)->gameObject();
    env.RunFor(0.2f, 0.02f);
    ASSERT_TRUE(rocket->transform()->Find("Thruster")->gameObject()->activeSelf()) << "shown 0.1 s after launch";
    ASSERT_GE(SecondsUntilGone(rocket, 1), 0);
    ASSERT_TRUE(trail) << "left behind";
    // No longer a child, so removing the rocket does not remove the trail as well.
    EXPECT_EQ(trail->transform()->parent(), nullptr);
    auto* timer = trail->GetComponent<DestroyTimer>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->seconds, 5);
    EXPECT_FALSE(trail->GetComponent<ParticleSystem>()->emissionEnabled);
    // Slightly longer than the timer's 5 s, so the trail must be gone afterwards.
    env.RunFor(5.2f, 0.1f);
    EXPECT_FALSE(trail);
}

TEST_F(RocketTest, AClientNeverSimulatesOrExplodesItsImageOfARocket) {
    MakeTargetWall();
    Networking::RunningSingleplayer = false;  // a multiplayer game in which this peer is not the host
    Ref<SceneObject> rocket = Fire({10, 0.2f, false, false});
    env.Frame(0.02f);
    ASSERT_TRUE(rocket);
    EXPECT_EQ(rocket->GetComponent<Rocket>(), nullptr);
    EXPECT_TRUE(rocket->GetComponent<Rigidbody>()->isKinematic) << "the network moves it";
    // Ten times the 0.2 s fuse, and long enough for a flying rocket to reach the wall, so neither
    // trigger may act on a client.
    env.RunFor(2, 0.02f);
    EXPECT_TRUE(rocket) << "only the host removes it";
    EXPECT_EQ(engine().Find("Explosion"), nullptr);
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

TEST_F(RocketTest, OnAClientTheTrailFollowsTheImageAndFadesInTheAirAfterIt) {
    Networking::RunningSingleplayer = false;  // not the host
    Ref<SceneObject> image = Fire({10, 6, false, false});
    // Searched by name because the trail is already detached; no frame has run yet, so that must
    // happen while the image is being created.
    Ref<SceneObject> trail = engine().Find("Trail");
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->transform()->parent(), nullptr) << "its own object, so the image's removal leaves it";
    image->transform()->SetPosition(Vector3(4, 1.5f, 0));  // the network moved the image
    env.Frame(0.02f);
    // The trail is compared with the thruster's world position, not the image's origin, because
    // the smoke leaves at the tail.
    EXPECT_NEAR(Vector3::Distance(trail->transform()->position(), image->transform()->Find("Thruster")->position()), 0,
                1e-4f);
    Destroy(image.get());  // the host's removal arrives
    env.Frame(0.02f);
    ASSERT_TRUE(trail);
    EXPECT_FALSE(trail->GetComponent<ParticleSystem>()->emissionEnabled);
    env.RunFor(5.2f, 0.1f);
    EXPECT_FALSE(trail);
}

}  // namespace
