#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <random>

#include "StructureFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/MeshFilter.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateMeshWriter.h"

namespace {

// A rebuild after damage reads only the plates the damage made or removed. Whatever the hits, the structure must
// draw and collide exactly as a rebuild that reads every plate afresh.
struct Hit {
    float y, z;  // on the wall's face
    float voxel, radius;
    int points = 1;  // several: spread around (y, z) as a salvo lands
};

struct Sequence {
    const char* name;
    std::vector<Hit> hits;
    bool foreignEdit = false;  // between hits, code moves a plate without telling anybody
    bool inTwoSteps = false;   // every hit's rebuild is spread over two steps, as a large hit's is
};

std::ostream& operator<<(std::ostream& os, const Sequence& s) { return os << s.name; }

class IncrementalRebuildTest : public StructureTest, public testing::WithParamInterface<Sequence> {
protected:
    static constexpr int kFreshLayer = 9;
    SceneObject* wall = nullptr;
    SceneObject* twin = nullptr;  // on its own layer: the collider of a fresh rebuild

    // Rows of plates of 0.5 m: the wall's face spans y 0..3, z -1.5..1.5.
    void MakeGrid() {
        wall = CreateObject("Wall");
        wall->tag = "QuadTreeParent";
        wall->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                SceneObject* p = CreateObject("plate", wall->transform());
                p->tag = "QuadTreePlate";
                p->transform()->SetLocalPosition(Vector3(0, 0.25f + 0.5f * j, -1.25f + 0.5f * i));
                p->transform()->SetLocalScale(Vector3(0.2f, 0.5f, 0.5f));
            }
    }

    void Strike(const Hit& h) {
        std::vector<RaycastHit> points;
        for (int k = 0; k < h.points; ++k)
            points.push_back(HitAt(Vector3(0, h.y + 0.3f * float(k % 3 - 1), h.z + 0.3f * float(k / 3))));
        DestructionManager::instance->DoDamage(points[0], h.voxel, h.radius, h.points > 1 ? &points : nullptr, false,
                                               false);
        RunIteration();
        env.Frame(0.02f);
    }

    // The plates as they are now, read afresh, written by a writer and a face record that never saw them before.
    void ExpectAsFresh() {
        std::vector<PlatePose> poses;
        for (Transform* c : wall->transform()->Children())
            if (c->gameObject()->CompareTag("QuadTreePlate"))
                poses.push_back({c->localPosition(), c->localRotation(), c->localScale()});
        PlateFaceCulling faces;
        PlateMeshWriter writer;
        std::vector<uint8_t> masks;
        faces.Update(poses, masks);
        Mesh fresh;
        auto parts = std::make_shared<CollisionMesh>();
        ASSERT_TRUE(writer.Write(*Mesh::CreateBox(), poses, masks, faces.Ids(), faces.RemovedIds(),
                                 faces.Generation(), fresh, *parts));
        const structureData* data = DestructionManager::FindStructure(wall);
        ASSERT_NE(data, nullptr);
        const Mesh& live = *data->meshFilter->mesh();
        EXPECT_EQ(Quads(live), Quads(fresh)) << "the drawn faces";
        EXPECT_EQ(live.bounds().min(), fresh.bounds().min());
        EXPECT_EQ(live.bounds().max(), fresh.bounds().max());
        const auto& liveParts = data->meshCollider->sharedMesh();
        ASSERT_TRUE(liveParts);
        EXPECT_EQ(Parts(liveParts->boxParts), Parts(parts->boxParts)) << "the collider's boxes";

        // The physics world's compound, changed in place hit after hit, answers as one built from the fresh parts.
        if (!twin) {
            twin = CreateObject("fresh");
            twin->layer = kFreshLayer;
            twin->AddComponent<MeshCollider>();
        }
        twin->GetComponent<MeshCollider>()->SetMesh(parts);
        env.Frame(0.02f);
        const int wallMask = 1 << wall->layer, freshMask = 1 << kFreshLayer;
        for (float y = 0.03f; y < 3.0f; y += 0.0625f)
            for (float z = -1.47f; z < 1.5f; z += 0.0625f) {
                RaycastHit a, b;
                const bool hitA = Physics::Raycast(Vector3(-5, y, z), Vector3::right, a, 10.0f, wallMask);
                const bool hitB = Physics::Raycast(Vector3(-5, y, z), Vector3::right, b, 10.0f, freshMask);
                ASSERT_EQ(hitA, hitB) << "ray at y " << y << ", z " << z;
                if (hitA) {
                    ASSERT_EQ(a.distance, b.distance) << "ray at y " << y << ", z " << z;
                }
            }
    }

    // Quads of the drawn mesh as sets of rounded corners: the rebuilds order them differently.
    static std::vector<std::array<long, 12>> Quads(const Mesh& m) {
        std::vector<std::array<long, 12>> out;
        for (size_t q = 0; q + 3 < m.vertices.size(); q += 4) {
            std::array<std::array<long, 3>, 4> c;
            for (size_t k = 0; k < 4; ++k)
                c[k] = {std::lround(m.vertices[q + k].x * 4096), std::lround(m.vertices[q + k].y * 4096),
                        std::lround(m.vertices[q + k].z * 4096)};
            std::sort(c.begin(), c.end());
            std::array<long, 12> flat;
            for (size_t k = 0; k < 4; ++k)
                for (size_t a = 0; a < 3; ++a) flat[k * 3 + a] = c[k][a];
            out.push_back(flat);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::array<float, 10>> Parts(const std::vector<BoxPart>& parts) {
        std::vector<std::array<float, 10>> out;
        for (const BoxPart& p : parts)
            out.push_back({p.center.x, p.center.y, p.center.z, p.halfExtents.x, p.halfExtents.y, p.halfExtents.z,
                           p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(IncrementalRebuildTest, EveryHitLeavesTheMeshAndColliderOfAFreshRebuild) {
    MakeGrid();
    const Sequence& s = GetParam();
    if (s.inTwoSteps) MakeManager()->RebuildInTwoFrom = 1;
    else MakeManager();
    env.Frame(0.02f);
    ASSERT_NO_FATAL_FAILURE(ExpectAsFresh());
    const Ref<SceneObject> standing(wall);
    for (size_t k = 0; k < s.hits.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "after hit " << k);
        if (s.foreignEdit && k % 2 == 1) {
            Transform* t = wall->transform()->GetChild(int(k) % wall->transform()->childCount());
            t->SetLocalPosition(t->localPosition() + Vector3(0, 0, 0.01f));
            DestructionManager::instance->OptimizeStructure(wall, false);
        }
        Strike(s.hits[k]);
        if (!standing) return;  // no plates left: the rebuild removed the root
        ASSERT_NO_FATAL_FAILURE(ExpectAsFresh());
    }
}

// A hit that makes or removes many plates is rebuilt over two steps: the face record first, the mesh and collider
// in the next step. A plate moved by code that tells nobody, at whichever step of the hit, even between the two
// halves, must still leave the structure as a fresh rebuild of its plates.
class TwoStepRebuildTest : public IncrementalRebuildTest {};

TEST_F(TwoStepRebuildTest, APlateMovedByOthersAtAnyStepOfALargeHitEndsAsAFreshRebuild) {
    MakeManager()->RebuildInTwoFrom = 1;  // every hit of this small wall counts as large
    for (int at = 0; at < 8; ++at) {
        SCOPED_TRACE(testing::Message() << "a plate moved after step " << at);
        if (wall) Destroy(wall);
        MakeGrid();
        DestructionManager::instance->InitStructure(wall);
        env.Frame(0.02f);
        std::vector<RaycastHit> points;
        for (int k = 0; k < 6; ++k) points.push_back(HitAt(Vector3(0, 1.5f + 0.3f * float(k % 3 - 1), 0.3f * float(k / 3))));
        DestructionManager::instance->DoDamage(points[0], 0.0625f, 0.45f, &points, false, false);
        int steps = 0;
        while (DestructionManager::DestructionThreadBusy && steps < 50) {
            engine().StepPhysicsOnly();
            // Moved while the hit still runs: a plate moved after it ends waits for the next rebuild.
            if (steps++ == at && DestructionManager::DestructionThreadBusy && wall->transform()->childCount() > 0) {
                Transform* t = wall->transform()->GetChild(0);
                t->SetLocalPosition(t->localPosition() + Vector3(0, 0, 0.01f));
            }
        }
        ASSERT_FALSE(DestructionManager::DestructionThreadBusy);
        env.Frame(0.02f);
        ASSERT_NO_FATAL_FAILURE(ExpectAsFresh());
    }
}

const Hit kRifle{1.5f, 0.1f, 0.0625f, 0.1f};
INSTANTIATE_TEST_SUITE_P(
    Hits, IncrementalRebuildTest,
    testing::Values(
        Sequence{"one rifle shot", {kRifle}},
        Sequence{"shots one beside the other", {kRifle, {1.55f, 0.15f, 0.0625f, 0.1f}, {1.45f, 0.2f, 0.0625f, 0.1f}}},
        Sequence{"the same spot again", {kRifle, kRifle, kRifle}},
        // Plates on the edge of the wall go: its bounds shrink.
        Sequence{"corners and edges", {{0.1f, -1.45f, 0.25f, 0.4f}, {2.95f, 1.45f, 0.25f, 0.4f},
                                      {1.5f, -1.5f, 0.5f, 0.6f}, {0.0f, 0.0f, 0.5f, 0.7f}}},
        // Then the wall's last column is gone, down to the bounds.
        Sequence{"an edge column shot away", {{0.25f, 1.25f, 0.5f, 0.01f}, {1.75f, 1.25f, 0.5f, 0.01f}}},
        Sequence{"a salvo of six points", {{1.5f, -0.5f, 0.125f, 0.35f, 6}, {0.8f, 0.6f, 0.125f, 0.35f, 6}}},
        Sequence{"large holes joining", {{1.0f, -0.7f, 0.25f, 0.8f}, {1.0f, 0.3f, 0.25f, 0.8f},
                                        {2.0f, -0.2f, 0.25f, 0.8f}}},
        Sequence{"the whole wall away", {{1.5f, 0.0f, 0.5f, 3.0f}}},
        Sequence{"large holes joining, each rebuilt over two steps",
                 {{1.0f, -0.7f, 0.25f, 0.8f}, {1.0f, 0.3f, 0.25f, 0.8f}, kRifle, {2.0f, -0.2f, 0.25f, 0.8f}},
                 false,
                 true},
        Sequence{"plates moved between hits by nobody who says so", {kRifle, {1.0f, -0.6f, 0.125f, 0.3f}, kRifle,
                                                                    {2.2f, 0.9f, 0.125f, 0.3f}},
                 true}),
    [](const testing::TestParamInfo<Sequence>& info) {
        std::string n;
        for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

}  // namespace
