#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/SettingsManager.h"
#include "platform/physics/Rigidbody.h"
#include "structures/StructureFixture.h"

namespace {

// A plate whose every piece would end inside the radius may go at once; that must change nothing a player can
// tell: the plates left, their order and poses, and the physics step at which the iteration ends. Full debris
// marks every second deleted piece, so it always splits: it gives the reference outcome.
class WholePlateRemovalTest : public StructureTest {
protected:
    struct Case {
        const char* name;
        float plateSize;
        int across;
        std::vector<Vector3> points;
        float voxel, radius;
        Vector3 rootEuler{0, 0, 0};
        float rootScale = 1;
        bool body = false;   // a kinematic body on the root
        bool removesWhole;   // whether the fast way is expected to apply
    };
    struct Plate {
        std::string name;
        Vector3 position, scale;
    };
    struct Outcome {
        std::vector<Plate> plates;
        int steps = 0;
        long long created = 0;
        bool rootAlive = false;
    };

    static Outcome Run(const Case& c, int debrisQuality) {
        HeadlessEngine local;
        SettingsManager::DebrisQuality = debrisQuality;
        SceneObject* root = CreateObject("Wall");
        root->tag = "QuadTreeParent";
        root->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
        root->transform()->SetLocalEulerAngles(c.rootEuler);
        root->transform()->SetLocalScale(Vector3::one * c.rootScale);
        for (int i = 0; i < c.across; ++i)
            for (int j = 0; j < c.across; ++j) {
                SceneObject* p = CreateObject("plate", root->transform());
                p->tag = "QuadTreePlate";
                p->transform()->SetLocalPosition(
                    Vector3(0, (j - (c.across - 1) / 2.0f) * c.plateSize, (i - (c.across - 1) / 2.0f) * c.plateSize));
                p->transform()->SetLocalScale(Vector3(0.1f, c.plateSize, c.plateSize));
            }
        if (c.body) root->AddComponent<Rigidbody>()->isKinematic = true;
        Ref<SceneObject> rootRef(root);
        DestructionManager* m = CreateObject("DestructionManager")->AddComponent<DestructionManager>();
        local.engine().StepPhysicsOnly();

        std::vector<RaycastHit> hits;
        for (const Vector3& p : c.points) hits.push_back(HitAt(p));
        const long long created = DestructionManager::platesCreated;
        m->DoDamage(hits[0], c.voxel, c.radius, hits.size() > 1 ? &hits : nullptr, false, false);
        Outcome out;
        while (DestructionManager::DestructionThreadBusy && out.steps < 100) {
            local.engine().StepPhysicsOnly();
            ++out.steps;
        }
        out.created = DestructionManager::platesCreated - created;
        out.rootAlive = static_cast<bool>(rootRef);
        if (out.rootAlive)
            for (Transform* t : root->transform()->Children())
                if (t->IsAlive())
                    out.plates.push_back({t->gameObject()->name, t->localPosition(), t->localScale()});
        SettingsManager::DebrisQuality = 0;
        return out;
    }
};

TEST_F(WholePlateRemovalTest, LeavesTheSamePlatesInTheSameOrderAndEndsAtTheSameStep) {
    const Case cases[] = {
        {"rocket-like, several points", 1.0f, 8, {{0, 0.3f, 0.2f}, {0, -0.6f, 0.5f}, {0.05f, 0.4f, -0.8f}}, 0.2f, 1.6f,
         {}, 1, false, true},
        {"one point, three splits deep", 1.0f, 5, {{0, 0.1f, -0.2f}}, 0.15f, 1.3f, {}, 1, false, true},
        {"turned and scaled root", 0.5f, 6, {{0.2f, 0.3f, 0.1f}}, 0.1f, 1.0f, {30, 45, 10}, 1.5f, false, true},
        {"small radius, only deep pieces go whole", 1.0f, 3, {{0, 0.2f, 0.1f}}, 0.1f, 0.3f, {}, 1, false, true},
        {"whole structure inside the radius", 0.5f, 2, {{0, 0, 0}}, 0.1f, 3.0f, {}, 1, false, true},
        {"structure on a body", 1.0f, 4, {{0, 0.1f, 0.1f}}, 0.2f, 1.5f, {}, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome reference = Run(c, 2);
        const Outcome fast = Run(c, 0);
        EXPECT_EQ(fast.steps, reference.steps);
        EXPECT_EQ(fast.rootAlive, reference.rootAlive);
        ASSERT_EQ(fast.plates.size(), reference.plates.size());
        for (size_t k = 0; k < fast.plates.size(); ++k) {
            EXPECT_EQ(fast.plates[k].name, reference.plates[k].name) << "plate " << k;
            EXPECT_EQ(fast.plates[k].position, reference.plates[k].position) << "plate " << k;
            EXPECT_EQ(fast.plates[k].scale, reference.plates[k].scale) << "plate " << k;
        }
        if (c.removesWhole)
            EXPECT_LT(fast.created, reference.created) << "whole plates went without being split";
        else
            EXPECT_EQ(fast.created, reference.created);
    }
}

TEST_F(WholePlateRemovalTest, ReducedDebrisSplitsUntilItsOneEffectIsPlaced) {
    // The first deleted piece places the reduced effect; before that, pieces must be made to find it.
    const Case c{"", 1.0f, 6, {{0, 0.2f, 0.1f}}, 0.2f, 2.0f, {}, 1, false, true};
    const Outcome reference = Run(c, 2);
    const Outcome reduced = Run(c, 1);
    EXPECT_EQ(reduced.created, reference.created);
    EXPECT_EQ(reduced.steps, reference.steps);
    EXPECT_EQ(reduced.plates.size(), reference.plates.size());
}

}  // namespace
