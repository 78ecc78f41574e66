/*
 * Lights fires in a simulated scene and checks when they go out, spread, do damage or refuse to be
 * lit. A typical test builds its walls, lights a fire beside them, runs simulated time to just
 * before or just past a tick, and looks at what still exists. Ticks are pinned to 5 seconds, and
 * rarity values make spreading and damage certain or next to impossible. The fire list and the
 * networking flag are static, so they outlive a test unless reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/content/Resources.h"
#include "platform/core/Quaternion.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "structures/Fire.h"
#include "structures/StructureFixture.h"

namespace {

// Walls of 1 m plates standing in the y-z plane (thickness along x), registered with the map's manager; fires are
// lit from the game's own "Effects/Fire".
class FireTest : public StructureTest {
protected:
    DestructionManager* manager = nullptr;

    void SetUp() override {
        StructureTest::SetUp();
        Networking::RunningSingleplayer = true;
        Fire::fireBalls.clear();
        manager = MakeManager();
        // A tick on the 5th second exactly, so a test knows when each fire looks around.
        manager->FireTickMin = manager->FireTickMax = 5;
        SceneObject* cam = CreateObject("MainCamera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();
    }
    void TearDown() override { Fire::fireBalls.clear(); }

    // Raises the plates half a metre above the root before registering them, so a fire on the root
    // and one at the centre of the wall's bounds stand at different points and FiresNear can tell
    // them apart.
    SceneObject* Wall(const std::string& name, const Vector3& at, std::shared_ptr<Material> material, int plates = 3) {
        SceneObject* root = MakeWall(name, at, 1, plates, material);
        for (Transform* p : root->transform()->Children()) p->SetLocalPosition(p->localPosition() + Vector3(0, 0.5f, 0));
        manager->InitStructure(root);
        Physics::SyncTransforms();
        return root;
    }

    // Create returns null when it refuses a fire. That is recorded as a failure here without
    // stopping the test, and the caller gets an empty Ref. A Ref turns false once its fire is
    // destroyed.
    Ref<Fire> Light(const Vector3& at) {
        SceneObject* o = Fire::Create(at);
        EXPECT_NE(o, nullptr);
        return o ? Ref<Fire>(o->GetComponent<Fire>()) : Ref<Fire>();
    }

    // Counts the fires in the scene rather than the entries of Fire::fireBalls, because that list
    // is emptied as soon as one fire goes out, while others still burn.
    static int FiresNear(const Vector3& p, float within) {
        int n = 0;
        for (Fire* f : Engine::current()->FindObjectsOfType<Fire>())
            if (Vector3::Distance(f->transform()->position(), p) < within) ++n;
        return n;
    }
};

struct GoesOutCase {
    const char* name;
    bool brickNearby;   // a brick wall beside the fire
    bool woodAtRoot;    // the fire stands on the root of the only wooden wall
};
void PrintTo(const GoesOutCase& c, std::ostream* os) { *os << c.name; }

class FireGoesOutTest : public FireTest, public ::testing::WithParamInterface<GoesOutCase> {};

TEST_P(FireGoesOutTest, AFireWithNothingItMayBurnGoesOutAtItsFirstTick) {
    const Vector3 at(0, 0.5f, 0);
    if (GetParam().brickNearby) Wall("Brick", at + Vector3(0.3f, 0, 0), brick);
    if (GetParam().woodAtRoot) Wall("Wood", at, wood);
    Ref<Fire> fire = Light(at);
    ASSERT_TRUE(fire);
    // Stops 0.1 s short of the tick at 5 s; the next run ends at 5.2 s, just past it.
    env.RunFor(4.9f, 0.1f);
    EXPECT_TRUE(fire) << "burns until its first tick";
    env.RunFor(0.3f, 0.1f);
    EXPECT_FALSE(fire);
    EXPECT_EQ(Fire::Burning(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FireGoesOutTest,
                         ::testing::Values(GoesOutCase{"NothingInReach", false, false},
                                           GoesOutCase{"OnlyBrickInReach", true, false},
                                           GoesOutCase{"ItsOwnPresenceOnTheRoot", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FireTest, AFireBesideWoodRenewsItsLifeAndBurnsOnPastItsLifetime) {
    // Such high rarities keep the fire from spreading or eating the wood, so renewal is the one
    // thing tested. The 60 s run covers twelve ticks.
    manager->FireSpreadRarity = 1000000;
    manager->FireDamageRarity = 1000000;
    Wall("Wood", Vector3(0, 0, 0), wood);
    Ref<Fire> fire = Light(Vector3(0.3f, 0.5f, 1.0f));
    env.RunFor(60, 0.1f);
    ASSERT_TRUE(fire) << "three times its longest lifetime, renewed at every tick";
    EXPECT_GT(fire->LifeTimeLeft, 0);
    // Renewal must set the remaining life anew, not add to it: a sum over twelve ticks would climb
    // past the maximum.
    EXPECT_LE(fire->LifeTimeLeft, manager->FireLifeTimeMax);
}

TEST_F(FireTest, AFireWhoseLifeRunsOutIsPutOutEvenBesideWood) {
    manager->FireTickMin = manager->FireTickMax = 30;  // no tick renews it in time
    Wall("Wood", Vector3(0, 0, 0), wood);
    Ref<Fire> fire = Light(Vector3(0.3f, 0.5f, 1.0f));
    env.RunFor(manager->FireLifeTimeMax + 0.5f, 0.1f);
    EXPECT_FALSE(fire);
}

TEST_F(FireTest, FireSpreadsToTheCentreOfASecondWoodenStructureInReach) {
    manager->FireSpreadRarity = 1;
    manager->FireDamageRarity = 1000000;
    SceneObject* first = Wall("First", Vector3(0, 0, 0), wood);
    // Three 1 m plates end at z 1.5 on the first wall, and this one begins at 3.2 - 1.5 = 1.7. A
    // fire at 1.6 is thus 0.1 m from both.
    SceneObject* second = Wall("Second", Vector3(0, 0, 3.2f), wood);
    // At the ends of both walls, between them.
    Light(Vector3(0.3f, 0.5f, 1.6f));
    // Long enough for the tick at 5 s, too short for the new fires to reach a tick of their own.
    env.RunFor(5.05f, 0.05f);
    for (SceneObject* s : {first, second}) {
        Vector3 centre = DestructionManager::FindStructure(s)->meshRenderer->bounds().center;
        EXPECT_EQ(FiresNear(centre, 0.01f), 1) << s->name << " caught fire at its centre";
    }
}

TEST_F(FireTest, NoFireIsLitOnAStructureWhoseRootAlreadyHasAFire) {
    manager->FireSpreadRarity = 1;
    manager->FireDamageRarity = 1000000;
    SceneObject* wall = Wall("Wood", Vector3(0, 0, 0), wood);
    Light(Vector3(0.3f, 0.5f, 1.0f));  // beside the wall, away from its root: it ticks first
    env.RunFor(1, 0.05f);
    Light(wall->transform()->position());  // on the root
    // The total is 5.05 s. The first fire has ticked at 5 s, but the one on the root, lit at 1 s,
    // would not tick before 6 s, so the outcome is the first fire's decision alone.
    env.RunFor(4.05f, 0.05f);
    Vector3 centre = DestructionManager::FindStructure(wall)->meshRenderer->bounds().center;
    EXPECT_EQ(FiresNear(centre, 0.01f), 0) << "the wall is not taken while its root burns";
}

TEST_F(FireTest, FireDamagesOnlyBurnableStructures) {
    manager->FireSpreadRarity = 1000000;
    manager->FireDamageRarity = 1;
    SceneObject* woodWall = Wall("Wood", Vector3(-0.3f, 0, 0), wood);
    SceneObject* brickWall = Wall("Brick", Vector3(0.3f, 0, 0), brick);
    // A wall that loses all its plates can take its root with it. The Ref is therefore tested
    // before PlateCount touches the raw pointer.
    Ref<SceneObject> woodRef = woodWall, brickRef = brickWall;
    Light(Vector3(0, 0, 1.0f));
    env.RunFor(5.05f, 0.05f);
    RunIteration();
    ASSERT_TRUE(brickRef);
    EXPECT_EQ(PlateCount(brickWall), 3) << "brick does not burn";
    EXPECT_TRUE(!woodRef || PlateCount(woodWall) != 3) << "the fire ate into the wood";
}

TEST_F(FireTest, AFireGoingOutMakesEveryFireForgetTheOthers) {
    SceneObject* lone = CreateObject("Spot");
    lone->transform()->SetPosition(Vector3(20, 0, 0));
    Ref<Fire> a = Light(Vector3(0, 0.5f, 0));
    Ref<Fire> b = Light(Vector3(20, 0, 0.1f));
    ASSERT_TRUE(Fire::HasFireNearby(lone->transform()));
    EXPECT_FALSE(Fire::HasFireNearby(nullptr));
    a->DestroyFire();
    env.Frame(0.02f);
    ASSERT_TRUE(b);
    EXPECT_FALSE(Fire::HasFireNearby(lone->transform())) << "the list is emptied when any fire goes out";
    // Lies 0.35 m from the spot but 0.45 m from b, which still burns, so Create does not refuse it
    // for being too close.
    Light(Vector3(20, 0, -0.35f));
    EXPECT_TRUE(Fire::HasFireNearby(lone->transform())) << "fires lit later are seen again";
}

TEST_F(FireTest, NoFireIsLitOnTopOfOneThatBurns) {
    ASSERT_TRUE(Light(Vector3(0, 0.5f, 0)));
    EXPECT_EQ(Fire::Create(Vector3(0.3f, 0.5f, 0)), nullptr) << "closer than a third of the radius";
    EXPECT_NE(Fire::Create(Vector3(0.5f, 0.5f, 0)), nullptr);
    EXPECT_EQ(Fire::Burning(), 2);
}

TEST_F(FireTest, TheHostKeepsNoMoreFiresThanTheCapAndSaysSoOnce) {
    // The 3 m spacing keeps neighbours from blocking one another, so the last five are refused by
    // the cap alone. Five refusals must still log a single message.
    for (int i = 0; i < Fire::kMaxFires + 5; ++i) Fire::Create(Vector3(static_cast<float>(i) * 3, 0.5f, 0));
    EXPECT_EQ(Fire::Burning(), Fire::kMaxFires);
    EXPECT_EQ(log().Count("Fire cap"), 1u);
    // One goes out: there is room for one more.
    Engine::current()->FindObjectsOfType<Fire>().front()->DestroyFire();
    env.Frame(0.02f);
    // Lies 50 m off the row, so a refusal could not come from a nearby fire.
    EXPECT_NE(Fire::Create(Vector3(0, 0.5f, 50)), nullptr);
    EXPECT_EQ(Fire::Burning(), Fire::kMaxFires);
}

TEST_F(FireTest, OnAClientAFireIsOnlyAnImage) {
    Networking::RunningSingleplayer = false;  // and this peer is no host
    std::shared_ptr<Template> tpl = Resources::Load("Effects/Fire");
    ASSERT_TRUE(tpl);
    // Instantiated straight from the template, without Fire::Create. The object must stay while
    // its Fire component goes and nothing enters the list.
    Ref<SceneObject> image = Instantiate(*tpl, Vector3::zero, Quaternion::identity);
    env.Frame(0.02f);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetComponent<Fire>(), nullptr);
    EXPECT_TRUE(Fire::fireBalls.empty());
    env.RunFor(25, 0.1f);
    EXPECT_TRUE(image) << "only the host puts it out";
    Networking::RunningSingleplayer = true;
}

}  // namespace
