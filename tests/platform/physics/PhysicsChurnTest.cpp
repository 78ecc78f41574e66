/*
 * Runs 300 rounds of random edits on a growing set of objects and, after each one, queries the
 * physics world and checks that what comes back is alive and enabled. An edit may create, destroy,
 * toggle, re-parent, rescale or change components, or it may advance a frame. Most rounds do not
 * step the world, so the queries must cope with changes that no step has processed yet.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Random.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"
#include "support/EngineFixture.h"

namespace {
class PhysicsChurnTest : public EngineTest {};

// Objects made, moved, re-parented, switched off and destroyed between queries and steps, in a seeded order:
// queries must only ever return live colliders of active objects.
TEST_F(PhysicsChurnTest, QueriesNeverSeeDeadOrInactiveColliders) {
    SceneObject* ground = CreateObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {60, 1, 60};
    std::vector<Ref<SceneObject>> objects;
    // A fixed seed replays the same edits on every run. Adding or removing a draw anywhere shifts
    // all the later ones.
    uint32_t seed = 99;
    auto next = [&](int n) {
        // Unsigned overflow wraps, which the generator depends on. The low 8 bits are dropped
        // because they repeat with short periods; n must be above zero.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int round = 0; round < 300; ++round) {
        int op = next(9);
        // An empty list, or an entry that no longer gives an object, makes pick null. The first
        // branch takes that case, so the later ones can use pick freely.
        SceneObject* pick = objects.empty() ? nullptr : objects[size_t(next(int(objects.size())))].get();
        if (op <= 2 || !pick) {
            Transform* parent = pick && next(2) ? pick->transform() : nullptr;
            SceneObject* o = CreateObject("thing", parent);
            o->transform()->SetPosition({float(next(20) - 10), float(next(6)), float(next(20) - 10)});
            int kind = next(4);
            if (kind == 0) o->AddComponent<BoxCollider>();
            if (kind == 1) o->AddComponent<SphereCollider>()->isTrigger = next(3) == 0;
            if (kind == 2) {
                auto mesh = std::make_shared<CollisionMesh>();
                // The limit is drawn afresh on each pass. The first pass always succeeds and i = 4
                // never does, so a mesh gets one to four boxes.
                for (int i = 0; i < 1 + next(4); ++i) mesh->boxParts.push_back({{float(i), 0, 0}, {0.4f, 0.4f, 0.4f}, {}});
                // The parts were pushed in by hand, so the bounds must be worked out before the
                // collider gets the mesh.
                mesh->RecalculateBounds();
                o->AddComponent<MeshCollider>()->SetMesh(mesh);
            }
            if (kind == 3) o->AddComponent<WheelCollider>();
            if (next(2)) o->AddComponent<Rigidbody>()->isKinematic = next(4) == 0;
            objects.push_back(o);
        } else if (op == 3) {
            // The entry stays in objects, so later rounds can draw it again.
            Destroy(pick);
        } else if (op == 4) {
            pick->SetActive(!pick->activeSelf());
        } else if (op == 5) {
            SceneObject* other = objects[size_t(next(int(objects.size())))].get();
            if (other && other != pick) pick->transform()->SetParent(next(2) ? other->transform() : nullptr);
        } else if (op == 6) {
            // Takes the first that applies: remove the body, else clear the mesh, else add a body.
            // Repeated picks thus switch colliders between moving and static.
            if (auto* rb = pick->GetComponent<Rigidbody>()) Destroy(rb);
            else if (auto* mc = pick->GetComponent<MeshCollider>()) mc->SetMesh(nullptr);
            else pick->AddComponent<Rigidbody>();
        } else if (op == 7) {
            pick->transform()->SetLocalScale({1.0f + next(3), 1, 1});
            if (auto* rb = pick->GetComponent<Rigidbody>()) rb->AddExplosionForce(50, {0, 0, 0}, 20);
        } else {
            env.Frame(0.02f * float(1 + next(3)));
        }
        // Runs after every edit, with no frame in between unless the edit was one.
        for (Collider* c : Physics::OverlapSphere({0, 2, 0}, 15)) {
            ASSERT_TRUE(c->IsAlive());
            ASSERT_TRUE(c->isActiveAndEnabled());
        }
        for (const RaycastHit& h : Physics::RaycastAll({float(next(20) - 10), 20, 0}, Vector3::down, 40)) {
            ASSERT_TRUE(h.collider->IsAlive());
            ASSERT_TRUE(h.collider->isActiveAndEnabled());
            // A collider without a body reports none, so only a body that is present is checked.
            if (h.rigidbody) {
                ASSERT_TRUE(h.rigidbody->IsAlive());
            }
        }
    }
    env.Frames(5);
}
}  // namespace
