/*
 * Drives structure damage on one local scene and checks plates, combined mesh, collider boxes,
 * damage events and sounds. Walls are built before the manager, because creating it is what
 * registers them. A valid request that reaches plates only starts an iteration: the static busy
 * flag stays set until RunIteration has carried the cutting through, so results are read after
 * that call. Requests that are refused, or that reach no plates, leave the flag clear. The tests
 * that send damage or cast rays step a frame after the setup first.
 */
#include <gtest/gtest.h>

#include <deque>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LODGroup.h"
#include "platform/render/MeshFilter.h"
#include "structures/Damagable.h"
#include "structures/DynamicStructure.h"
#include "structures/PlatePoses.h"
#include "structures/StructureFixture.h"

namespace {

TEST_F(StructureTest, RegistrationStripsAuthoredPlatesAndBuildsOneCombinedMesh) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 1, 3, brick);
    // Every plate gets its own mesh, renderer and collider before the manager exists, so the null
    // checks after registration show that these were taken away and not merely absent.
    for (auto* c : root->transform()->Children()) {
        c->gameObject()->AddComponent<MeshFilter>()->sharedMesh = Mesh::CreateBox();
        c->gameObject()->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
        c->gameObject()->AddComponent<BoxCollider>();
    }
    MakeManager();
    structureData* data = DestructionManager::FindStructure(root);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->mat, brick);
    for (auto* c : root->transform()->Children()) {
        EXPECT_EQ(c->gameObject()->GetComponent<MeshRenderer>(), nullptr);
        EXPECT_EQ(c->gameObject()->GetComponent<MeshFilter>(), nullptr);
        EXPECT_EQ(c->gameObject()->GetComponent<Collider>(), nullptr);
    }
    auto mesh = data->meshFilter->mesh();
    EXPECT_EQ(mesh->subMeshCount(), 1);
    ASSERT_TRUE(data->meshCollider->sharedMesh());
    // Drawing and collision are combined differently: the three plates share one submesh, but the
    // collider keeps a separate box for each of them.
    EXPECT_EQ(data->meshCollider->sharedMesh()->boxParts.size(), 3u);
    EXPECT_NE(root->GetComponent<LODGroup>(), nullptr);

    // Registering the same root twice must be reported as an error, since MakeManager has already
    // done it for this wall.
    DestructionManager::instance->InitStructure(root);
    EXPECT_TRUE(log().Contains("Structure is already initialized", LogLevel::Error));
}

// The physics world reads the box parts it took until it takes the next ones, and a slow reader may hold older ones:
// a rebuild fills again only parts that nobody else holds, and the collider always gets parts of the plates now.
TEST_F(StructureTest, RebuildsNeverRefillBoxPartsThatAnotherHolderStillReads) {
    const size_t keeps[] = {1, 2, 4};  // how many of the latest parts the other holder keeps
    std::vector<SceneObject*> walls;
    for (size_t k = 0; k < std::size(keeps); ++k)
        walls.push_back(MakeWall("Wall", Vector3(0, 0, 10.0f * float(k)), 0.5f, 6, brick));
    DestructionManager* m = MakeManager();
    auto centres = [](const CollisionMesh& mesh) {
        // The centres are copied out by value. Comparing a held mesh with itself would prove
        // nothing, as a refill would change both sides alike.
        std::vector<Vector3> out;
        for (const BoxPart& b : mesh.boxParts) out.push_back(b.center);
        return out;
    };
    for (size_t k = 0; k < std::size(keeps); ++k) {
        SCOPED_TRACE(keeps[k]);
        SceneObject* root = walls[k];
        const structureData* data = DestructionManager::FindStructure(root);
        std::deque<std::pair<std::shared_ptr<const CollisionMesh>, std::vector<Vector3>>> held;
        for (int round = 0; round < 8; ++round) {
            const std::shared_ptr<const CollisionMesh>& now = data->meshCollider->sharedMesh();
            // The shared pointer makes this test a second owner of the parts, and the copied
            // centres record what they contained when taken.
            held.emplace_back(now, centres(*now));
            // Keeps a sliding window of owners. With a limit of 2, round 2 adds the third parts
            // and lets go of those from round 0, which a later rebuild may then fill again; the
            // two still held must stay as they were.
            if (held.size() > keeps[k]) held.pop_front();
            // One plate goes and two come, each round somewhere else.
            engine().DestroyImmediate(root->transform()->GetChild(0)->gameObject());
            // The wall grows by one plate a round, from 6 to 14 after eight rounds, so both the
            // count and the centres change. The old plate is destroyed immediately because the
            // rebuild and the child list below are read in the same round, with no frame between.
            for (int added = 0; added < 2; ++added) {
                SceneObject* plate = CreateObject("plate", root->transform());
                plate->tag = "QuadTreePlate";
                // The height follows the round number, so plates added in different rounds never
                // share a centre and a wrongly refilled part cannot match by chance.
                plate->transform()->SetLocalPosition(Vector3(0, 1.0f + float(round), 0.5f * float(added)));
                plate->transform()->SetLocalScale(Vector3(0.1f, 0.5f, 0.5f));
            }
            m->OptimizeStructure(root, false);

            std::vector<Vector3> plates;
            for (auto* c : root->transform()->Children()) plates.push_back(c->localPosition());
            // The vectors are compared in order, so box i must belong to child i; a missing, stale
            // or reordered box fails here.
            EXPECT_EQ(centres(*data->meshCollider->sharedMesh()), plates) << "round " << round;
            for (const auto& [mesh, before] : held) EXPECT_EQ(centres(*mesh), before) << "round " << round;
        }
    }
}

TEST_F(StructureTest, RootsWithoutRenderersAreIgnoredAndTheOuterRootCounts) {
    SceneObject* bare = CreateObject("Bare");
    bare->tag = "QuadTreeParent";
    SceneObject* outer = MakeWall("Outer", Vector3::zero, 1, 1, brick);
    SceneObject* inner = MakeWall("Inner", Vector3::zero, 1, 1, brick);
    // The plate now has two wall roots above it. The lookup must not stop at the nearest one, or a
    // nested wall would be treated as a structure of its own.
    inner->transform()->SetParent(outer->transform());
    SceneObject* plate = inner->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(DestructionManager::FindStructureRoot(plate), outer->transform());
    EXPECT_EQ(DestructionManager::FindStructureRoot(CreateObject("Loose")), nullptr);
    MakeManager();
    EXPECT_EQ(DestructionManager::FindStructure(bare), nullptr);
}

TEST_F(StructureTest, MaterialClassesResolveToTheEarlierEntry) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 1, 1, brick);
    DestructionManager* m = MakeManager();
    StructureMaterial again;
    again.MaterialName = "Also brick";
    again.Materials = {brick};
    // Brick now belongs to two classes. The flag is set only on the later one, so picking the
    // wrong entry would show in Flamable as well as in the name.
    again.IsFlamable = true;
    m->materials.push_back(again);
    const structureData* data = DestructionManager::FindStructure(root);
    ASSERT_NE(data->GetStructureMaterial(), nullptr);
    EXPECT_EQ(data->GetStructureMaterial()->MaterialName, "Brick");
    EXPECT_FALSE(data->Flamable());
}

TEST_F(StructureTest, AHitCutsAHoleOfTheSelectedPiecesThatARayPassesThrough) {
    SceneObject* root = MakeWall("Wall", Vector3(0, 1, 5), 1, 1, brick);
    MakeManager();
    env.Frame(0.02f);
    const Vector3 hit(0, 1, 5);
    ASSERT_TRUE(Physics::Raycast(Vector3(-3, 1, 5), Vector3::right, 10)) << "the wall blocks before the hit";

    DestructionManager::instance->DoDamage(HitAt(hit), 0.1f, 0.3f, nullptr, false, false);
    // DoDamage returns with the work still pending, so the wall must not be examined for its hole
    // yet.
    EXPECT_TRUE(DestructionManager::DestructionThreadBusy);
    RunIteration();
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);

    // No remaining voxel-sized piece has its centre within radius + size of the point.
    int pieces = 0;
    for (auto* c : root->transform()->Children()) {
        float size = DestructionManager::GetVoxelSize(c->lossyScale());
        if (size <= 0.1f + 1e-6f) {
            ++pieces;
            // The limit depends on the piece: one of size 0.08 must lie at least 0.38 from the
            // hit. Larger pieces are left out because they were not split to the final size. The
            // small tolerances absorb float rounding.
            EXPECT_GE(Vector3::Distance(c->position(), hit), 0.3f + size - 1e-4f);
        }
    }
    EXPECT_GT(pieces, 0) << "the plate was split down to the voxel size around the hole";
    EXPECT_FALSE(Physics::Raycast(Vector3(-3, 1, 5), Vector3::right, 10)) << "a ray through the hole passes";
    // This ray is offset 0.45 in both y and z, about 0.64 from the hit. That is beyond the 0.3
    // radius plus a 0.1 voxel, yet still 0.05 inside the edges of the 1 m plate.
    EXPECT_TRUE(Physics::Raycast(Vector3(-3, 1.45f, 5.45f), Vector3::right, 10)) << "one beside it stops";
    const structureData* data = DestructionManager::FindStructure(root);
    EXPECT_EQ(data->meshCollider->sharedMesh()->boxParts.size(), static_cast<size_t>(PlateCount(root)));
    // The rebuilt mesh shows the hole: the same rays against its triangles, in the root's space.
    const Mesh& mesh = *data->meshFilter->mesh();
    auto local = [&](const Vector3& p) { return root->transform()->InverseTransformPoint(p); };
    const Vector3 along = root->transform()->InverseTransformDirection(Vector3::right);
    EXPECT_FALSE(platetest::FirstHit(mesh, local(Vector3(-3, 1, 5)), along)) << "the mesh has a hole there";
    EXPECT_TRUE(platetest::FirstHit(mesh, local(Vector3(-3, 1.45f, 5.45f)), along)) << "and is solid beside it";
}

TEST_F(StructureTest, ASecondRequestDuringAnIterationDoesNothing) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 1, 1, brick);
    MakeManager();
    auto* body = CreateObject("Target")->AddComponent<Damagable>();
    // The body sits 0.2 from the hit, inside the 0.3 radius, so its event count tells whether a
    // request was acted on at all.
    body->transform()->SetPosition(Vector3(0, 0, 0.2f));
    body->gameObject()->AddComponent<BoxCollider>();
    int events = 0;
    body->onDamaged.Add([&](const RaycastHit&, float, float, Collider*) { ++events; });
    env.Frame(0.02f);

    DestructionManager::instance->DoDamage(HitAt(Vector3::zero), 0.25f, 0.3f, nullptr, false, false);
    EXPECT_EQ(events, 1);
    int platesBefore = PlateCount(root);
    // An identical request must return before it raises events or touches plates; it is dropped,
    // and the first iteration still has to finish and clear the flag.
    DestructionManager::instance->DoDamage(HitAt(Vector3::zero), 0.25f, 0.3f, nullptr, false, false);
    EXPECT_EQ(events, 1) << "no damage event while busy";
    EXPECT_EQ(PlateCount(root), platesBefore);
    RunIteration();
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

TEST_F(StructureTest, DamageNearBodiesButNoPlatesRaisesEventsWithoutAnIteration) {
    MakeManager();
    struct Case {
        bool onlyFlamable, directOnly, byFire;
        int expected;
    };
    // In order: a plain request reaches a plain body; a body that takes only direct damage ignores
    // the area hit; a burning-only request skips a body that fire does not hurt, and reaches one
    // that it does.
    for (Case c : {Case{false, false, false, 1}, Case{false, true, false, 0}, Case{true, false, false, 0},
                   Case{true, false, true, 1}}) {
        auto* d = CreateObject("Body")->AddComponent<Damagable>();
        d->gameObject()->AddComponent<BoxCollider>();
        d->OnlyDirectDamage = c.directOnly;
        d->DamagedByFire = c.byFire;
        int events = 0;
        d->onDamaged.Add([&](const RaycastHit&, float radius, float force, Collider* col) {
            ++events;
            EXPECT_FLOAT_EQ(radius, 0.5f);
            EXPECT_FLOAT_EQ(force, 1);
            EXPECT_EQ(col, nullptr);
        });
        env.Frame(0.02f);
        DestructionManager::instance->DoDamage(HitAt(Vector3::zero), 0.1f, 0.5f, nullptr, c.onlyFlamable, false);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
        // The body has to be gone before the next case, otherwise it would be hit again and its
        // handler would use a reference to an events counter whose scope has ended.
        Destroy(d->gameObject());
        env.Frame(0.02f);
    }
}

TEST_F(StructureTest, OnlyBurnableRequestsSkipStructuresThatDoNotBurn) {
    SceneObject* stone = MakeWall("Stone", Vector3::zero, 1, 1, brick);
    // The walls stand 3 m apart and the queries reach 0.3 m, so each query can find plates of one
    // wall only.
    SceneObject* timber = MakeWall("Timber", Vector3(0, 0, 3), 1, 1, wood);
    MakeManager();
    env.Frame(0.02f);
    EXPECT_TRUE(DestructionManager::instance->PlateSphereOverlap(Vector3::zero, 0.3f, true).empty());
    EXPECT_EQ(DestructionManager::instance->PlateSphereOverlap(Vector3::zero, 0.3f, false).size(), 1u);
    EXPECT_EQ(DestructionManager::instance->PlateSphereOverlap(Vector3(0, 0, 3), 0.3f, true).size(), 1u);
    (void)stone;
    (void)timber;
}

TEST_F(StructureTest, RefusedRequestsAndCutShortIterationsNeverLeaveTheFlagSet) {
    MakeWall("Wall", Vector3::zero, 1, 1, brick);
    DestructionManager* m = MakeManager();
    env.Frame(0.02f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN is listed separately because every ordered comparison with it is false, so a check such
    // as voxel <= 0 alone would let it through.
    for (float voxel : {0.0f, -1.0f, nan, inf}) {
        m->DoDamage(HitAt(Vector3::zero), voxel, 0.3f, nullptr, false, false);
        EXPECT_FALSE(DestructionManager::DestructionThreadBusy) << voxel;
    }
    m->DoDamage(HitAt(Vector3(nan, 0, 0)), 0.1f, 0.3f, nullptr, false, false);
    m->DoDamage(HitAt(Vector3::zero), 0.1f, inf, nullptr, false, false);
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
    // Four voxel sizes, one point and one radius make the six refusals.
    EXPECT_GE(log().Count("Damage request refused"), 6u);

    m->DoDamage(HitAt(Vector3::zero), 0.1f, 0.3f, nullptr, false, false);
    ASSERT_TRUE(DestructionManager::DestructionThreadBusy);
    // The flag is static and outlives the manager, so destroying the manager has to clear it; left
    // set, it would turn away all damage on the next map.
    Destroy(m->gameObject());  // the map is left mid-iteration
    env.Frame(0.02f);
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

TEST_F(StructureTest, ATinyVoxelSizeStopsAtThePlateBudget) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 8, 1, brick);
    MakeManager();
    env.Frame(0.02f);
    // The radius ends inside the plate: pieces along its edge keep splitting (a plate wholly inside would go at once).
    DestructionManager::instance->DoDamage(HitAt(Vector3::zero), 1e-6f, 2.0f, nullptr, false, false);
    RunIteration(100);
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
    // The bound leaves a slack of four plates, so the count may end slightly above the budget.
    EXPECT_LE(PlateCount(root), DestructionManager::kPlateBudget + 4);
    EXPECT_TRUE(log().Contains("budget", LogLevel::Warning));
}

TEST_F(StructureTest, ALastPlateGoneRemovesTheRoot) {
    SceneObject* root = MakeWall("Wall", Vector3::zero, 0.1f, 1, brick);
    // A child that is not a plate, added to show that such leftovers do not keep an empty
    // structure alive.
    CreateObject("Frame", root->transform());
    // A Ref turns false once its object is destroyed, whereas the raw root pointer must not be
    // used after the iteration.
    Ref<SceneObject> ref = root;
    MakeManager();
    env.Frame(0.02f);
    DestructionManager::instance->DoDamage(HitAt(Vector3::zero), 0.1f, 0.3f, nullptr, false, false);
    RunIteration();
    EXPECT_FALSE(ref) << "the root and its other children are removed";
}

TEST_F(StructureTest, AudioPoolReusesTheLeastRecentSourceAndSoundsPlayOncePerClip) {
    DestructionManager* m = MakeManager();
    ASSERT_EQ(m->AudioSourcePool().size(), 10u);
    auto clip = AudioClip::Create("thud", std::vector<float>(100, 0.5f), 1, 44100);
    AudioSource* first = m->AudioSourcePool().front().get();
    // Sounds 0 to 9 use up the ten sources, each moving to the back of the pool when used. Sound
    // 10 then finds the first source at the front again and places it at x = 10.
    for (int i = 0; i < 11; ++i) m->PlayClipPooled(clip, Vector3(static_cast<float>(i), 0, 0), 1, 1, 1);
    EXPECT_EQ(first->transform()->position(), Vector3(10, 0, 0)) << "the eleventh sound moves the first source";
    EXPECT_EQ(m->AudioSourcePool().back().get(), first);
    m->PlayClipPooled(nullptr, Vector3::zero, 1, 1, 1);
    EXPECT_EQ(m->AudioSourcePool().back().get(), first) << "no clip, nothing happens";
}

}  // namespace

namespace {

TEST_F(StructureTest, BreakSoundsPlayOncePerClipAndAClassWithoutSoundsEndsTheLoop) {
    auto crack = AudioClip::Create("crack", std::vector<float>(4410, 0.5f), 1, 44100);
    auto splinter = AudioClip::Create("splinter", std::vector<float>(4410, 0.5f), 1, 44100);
    auto silent = std::make_shared<Material>();
    std::vector<Ref<Transform>> roots;
    std::vector<SceneObject*> walls;
    // The order matters: indices 0 to 2 share the brick class, 3 is the class without sounds and 4
    // is wood.
    for (auto mat : {brick, brick, brick, silent, wood}) {
        walls.push_back(MakeWall("W", Vector3(static_cast<float>(walls.size()) * 3, 0, 0), 1, 1, mat));
        roots.emplace_back(walls.back()->transform());
    }
    DestructionManager* m = MakeManager();
    m->materials[0].BreakSounds = {crack};
    m->materials[1].BreakSounds = {splinter};
    StructureMaterial quiet;
    quiet.Materials = {silent};
    m->materials.push_back(quiet);
    // No frame is stepped between the calls below, so the counts add up: a source started by an
    // earlier call is still included.
    auto playing = [&] {
        int n = 0;
        for (auto& s : m->AudioSourcePool()) n += s->isPlaying();
        return n;
    };
    m->PlayDestructionSound({roots[0], roots[1], roots[2]}, Vector3::zero);
    EXPECT_EQ(playing(), 1) << "three brick walls, one crack";
    // The silent wall comes first on purpose: it stops the loop instead of being skipped, so the
    // count stays at 1.
    m->PlayDestructionSound({roots[3], roots[4]}, Vector3::zero);
    EXPECT_EQ(playing(), 1) << "the silent class ends the loop before the wood";
    // Wood alone does play, which shows that its silence above came from the order of the roots
    // and not from its clip.
    m->PlayDestructionSound({roots[4]}, Vector3::zero);
    EXPECT_EQ(playing(), 2);
}

}  // namespace
