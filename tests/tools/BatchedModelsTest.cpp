#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/content/Resources.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/StaticMeshBatch.h"
#include "support/EngineFixture.h"

class BatchedModelsTest : public EngineTest {};

// A ragdoll's clothes and boots are boxes of its skinned body mesh: each box must sit on the bone that carries
// it, wherever the body stands, and the whole body but the head must draw in one call.
TEST_F(BatchedModelsTest, RagdollClothesRideTheirBonesAndTheBodyIsOneDraw) {
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();  // at the origin looking along +z
    for (const char* path : {"Ragdolls/Ragdoll", "Ragdolls/RagdollStatic"}) {
        SCOPED_TRACE(path);
        auto tpl = Resources::Load(path);
        ASSERT_TRUE(tpl && tpl->Root());
        SceneObject* body = Instantiate(*tpl, Vector3(0.5f, -1, 6), Quaternion::Euler(0, 70, 0));
        auto* skinned = body->GetComponent<SkinnedMeshRenderer>();
        ASSERT_TRUE(skinned && skinned->sharedMesh);
        const Mesh& mesh = *skinned->sharedMesh;
        ASSERT_EQ(mesh.subMeshCount(), 3);  // left hand, right hand, clothes
        ASSERT_EQ(mesh.colors.size(), mesh.vertices.size());
        const std::vector<Matrix4x4> bones = skinned->BoneMatrices();
        const SubMesh clothes = mesh.GetSubMesh(2);
        ASSERT_GT(clothes.indexCount, 0u);
        // Box by box (36 indices each): its centre in the world, inside the collider of the bone it follows.
        for (uint32_t k = clothes.indexStart; k < clothes.indexStart + clothes.indexCount; k += 36) {
            Vector3 lo = mesh.vertices[mesh.indices[k]], hi = lo;
            const uint8_t bone = mesh.boneIndices[mesh.indices[k]];
            for (uint32_t i = k; i < k + 36; ++i) {
                lo = Vector3::Min(lo, mesh.vertices[mesh.indices[i]]);
                hi = Vector3::Max(hi, mesh.vertices[mesh.indices[i]]);
                ASSERT_EQ(mesh.boneIndices[mesh.indices[i]], bone);
            }
            ASSERT_LT(bone, bones.size());
            ASSERT_TRUE(skinned->bones[bone]);
            auto* box = skinned->bones[bone]->GetComponent<BoxCollider>();
            ASSERT_NE(box, nullptr) << skinned->bones[bone]->name();
            const Vector3 at = bones[bone].MultiplyPoint3x4((lo + hi) * 0.5f);
            const Vector3 local = box->transform()->InverseTransformPoint(at) - box->center;
            for (int a = 0; a < 3; ++a)
                EXPECT_LE(std::fabs(local[a]), box->size[a] / 2 + 0.01f) << skinned->bones[bone]->name() << " axis " << a;
        }
        env.Frame();
        EXPECT_EQ(engine().GetService<RenderService>()->stats().drawCalls, 2);  // the body and the head
        Destroy(body);
        env.Frame();
    }
}

// Models marked for batching keep every part's shape: the batch covers the same box the parts did.
TEST_F(BatchedModelsTest, BatchedTemplatesDrawTheirPartsInFewerCalls) {
    for (const char* path : {"Props/SupplyCrate", "Ragdolls/RagdollStatic"}) {
        SCOPED_TRACE(path);
        auto tpl = Resources::Load(path);
        ASSERT_TRUE(tpl && tpl->Root());
        SceneObject* o = Instantiate(*tpl, Vector3(0, 0, 0), Quaternion::identity);
        Bounds parts;
        bool any = false;
        int partCount = 0;
        for (auto* r : o->GetComponentsInChildren<MeshRenderer>()) {
            Bounds b = r->bounds();
            if (any) parts.Encapsulate(b);
            else parts = b;
            any = true;
            ++partCount;
        }
        env.Frame();
        Bounds batched;
        bool anyBatched = false;
        int drawn = 0;
        for (auto* r : o->GetComponentsInChildren<MeshRenderer>()) {
            if (!r->enabled()) continue;
            ++drawn;
            Bounds b = r->bounds();
            if (anyBatched) batched.Encapsulate(b);
            else batched = b;
            anyBatched = true;
        }
        ASSERT_TRUE(any && anyBatched);
        EXPECT_LT(drawn, partCount);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(batched.min()[a], parts.min()[a], 1e-3f) << a;
            EXPECT_NEAR(batched.max()[a], parts.max()[a], 1e-3f) << a;
        }
    }
}
