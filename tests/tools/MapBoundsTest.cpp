// The shipped maps do not end where a player can see or walk: the ground reaches the far plane of the view from
// every spawn point, and invisible walls keep a walking player inside while shots pass them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Layers.h"
#include "player/PlayerController.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

// Walks like the player's body: the horizontal velocity set every physics step, gravity does the rest.
class BoundsWalker final : public Behaviour {
public:
    // Horizontal unit vector; its y is ignored.
    Vector3 direction;

protected:
    void FixedUpdate() override {
        if (auto* rb = GetComponent<Rigidbody>()) {
            Vector3 v = rb->velocity();
            // Keeps the vertical speed, so gravity can build up. Setting the rest anew each step
            // makes the body go on pushing after a wall has stopped it.
            rb->SetVelocity(Vector3(direction.x * 3, v.y, direction.z * 3));
        }
    }
};

struct MapCase {
    std::string map;
};
// GoogleTest prints parameters through this operator, so failures show the map's name.
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.map; }

class MapBoundsTest : public EngineTest, public ::testing::WithParamInterface<MapCase> {
protected:
    void SetUp() override {
        // The flag is static, so a value left by an earlier test in this process would otherwise
        // carry over.
        DestructionManager::DestructionThreadBusy = false;
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        const int index = engine().Scenes().IndexFromName(GetParam().map);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
        env.Frame(0.02f);
        // Brings the physics side up to date with the transforms before a test reads collider
        // bounds or casts rays.
        Physics::SyncTransforms();
    }
    std::vector<Vector3> Spawns() {
        std::vector<Vector3> out;
        for (SceneObject* s : engine().FindGameObjectsWithTag("Spawnpoint")) out.push_back(s->transform()->position());
        return out;
    }
};

// Measured separately along x and z from each spawn point: with a far plane of 300 and a spawn at
// x = 20, the ground must span at least -280 to 320 in x.
TEST_P(MapBoundsTest, TheGroundReachesTheFarPlaneFromEverySpawnPoint) {
    ASSERT_TRUE(PlayerController::instance && PlayerController::instance->Camera);
    const float far = PlayerController::instance->Camera->farClipPlane;
    SceneObject* ground = engine().Find("Far Ground");
    ASSERT_NE(ground, nullptr);
    auto* renderer = ground->GetComponent<Renderer>();
    ASSERT_NE(renderer, nullptr);
    const Bounds b = renderer->bounds();
    const std::vector<Vector3> spawns = Spawns();
    ASSERT_FALSE(spawns.empty());
    for (const Vector3& s : spawns) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.z);
        EXPECT_GE(b.max().x - s.x, far);
        EXPECT_GE(s.x - b.min().x, far);
        EXPECT_GE(b.max().z - s.z, far);
        EXPECT_GE(s.z - b.min().z, far);
    }
}

TEST_P(MapBoundsTest, InvisibleWallsKeepAWalkingPlayerInsideAndLetShotsThrough) {
    std::vector<SceneObject*> bounds = engine().FindGameObjectsWithTag("Bound");
    ASSERT_EQ(bounds.size(), 4u) << "one wall on every side";
    for (SceneObject* wall : bounds) {
        SCOPED_TRACE(wall->name);
        EXPECT_EQ(wall->GetComponent<Renderer>(), nullptr) << "invisible";
        auto* collider = wall->GetComponent<Collider>();
        ASSERT_NE(collider, nullptr);
        const Bounds box = collider->bounds();
        // Outward: from the middle of the map through the middle of this wall.
        const Vector3 centre = box.center;
        // A wall is thin along the axis it blocks: extents of 0.5 in x and 50 in z mean the player
        // walks into it along x.
        const bool alongX = box.extents.x < box.extents.z;
        // The middle of the map is taken as x = 0, z = 10, so the side in z is decided against 10,
        // not 0. The start positions below use the same middle.
        Vector3 out = alongX ? Vector3(centre.x > 0 ? 1.0f : -1.0f, 0, 0) : Vector3(0, 0, centre.z > 10 ? 1.0f : -1.0f);
        // Starts 6 m inside the wall's centre: for a wall at x = 60, at x = 54. The height of 1.05
        // leaves 5 cm under a capsule 2 m tall centred there.
        Vector3 start = alongX ? Vector3(centre.x - out.x * 6, 1.05f, 10) : Vector3(0, 1.05f, centre.z - out.z * 6);

        SceneObject* body = CreateObject("Walker");
        body->layer = Layers::NameToLayer("Player");
        body->transform()->SetPosition(start);
        auto* rb = body->AddComponent<Rigidbody>();
        rb->mass = 70;
        // Keeps the capsule upright; otherwise it could tip over while pushing against the wall.
        rb->constraints = FreezeRotation;
        auto* capsule = body->AddComponent<CapsuleCollider>();
        capsule->height = 2;
        capsule->radius = 0.4f;
        body->AddComponent<BoundsWalker>()->direction = out;
        Physics::SyncTransforms();
        env.RunFor(5, 0.02f);  // 15 m of walking, more than twice the way to the wall
        const Vector3 end = body->transform()->position();
        // Signed distance beyond the wall's inner face, negative while still inside. With the
        // centre at x = -60, an extent of 0.5 and out.x = -1, the face is at -59.5; a body stopped
        // at -59.1 gives -0.4, its own radius short of the face.
        const float past = alongX ? (end.x - (centre.x - out.x * box.extents.x)) * out.x
                                  : (end.z - (centre.z - out.z * box.extents.z)) * out.z;
        EXPECT_LT(past, 0) << "the player walked through the wall";
        EXPECT_GT(end.y, 0.5f) << "the player stays on the ground";
        Destroy(body);
        // Lets the walker disappear first, since it stands in the path of the ray and could be hit
        // before the wall.
        env.Frame(0.02f);

        RaycastHit hit;
        // The ray is 12 m long from 6 m before the wall's centre, so it reaches 6 m past it.
        const bool blocked = Physics::Raycast(start, out, hit, 12) && hit.collider == collider;
        EXPECT_FALSE(blocked) << "shots and view rays pass the wall";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, MapBoundsTest, ::testing::Values(MapCase{"ProvingGround"}, MapCase{"Town"}),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.map; });

}  // namespace
