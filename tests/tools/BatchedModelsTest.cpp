#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/content/Resources.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/render/StaticMeshBatch.h"
#include "support/EngineFixture.h"

class BatchedModelsTest : public EngineTest {};

// The posed figure's clothes hang under one batching object instead of their bones: each must still sit on
// the bone it dresses, wherever the figure stands.
TEST_F(BatchedModelsTest, PosedFigureClothesSitOnTheirBones) {
    auto tpl = Resources::Load("Ragdolls/RagdollStatic");
    ASSERT_TRUE(tpl && tpl->Root());
    SceneObject* body = Instantiate(*tpl, Vector3(3, 0.5f, 5), Quaternion::Euler(0, 70, 0));
    Transform* clothes = body->transform()->Find("Clothes");
    ASSERT_NE(clothes, nullptr);
    ASSERT_GT(clothes->childCount(), 0);
    const std::vector<BoxCollider*> bones = body->GetComponentsInChildren<BoxCollider>();
    for (Transform* part : clothes->Children()) {
        const Vector3 at = part->position();
        bool onABone = false;
        for (BoxCollider* box : bones) {
            Vector3 local = box->transform()->InverseTransformPoint(at) - box->center;
            bool inside = true;
            for (int a = 0; a < 3; ++a) inside = inside && std::fabs(local[a]) <= box->size[a] / 2 + 0.01f;
            onABone = onABone || inside;
        }
        EXPECT_TRUE(onABone) << part->name() << " at " << at.x << ", " << at.y << ", " << at.z;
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
