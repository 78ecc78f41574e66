/*
 * Damages a square wall of plates once and demands the same result whichever debris quality is
 * set. Run builds, damages and records in an engine of its own and returns plain values, so two
 * outcomes can be compared after both engines are gone. The test takes quality 2 as the reference
 * for qualities 0 and 1. The quality is static and outlives an engine, so Run sets it at its start
 * and puts it to None at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/SettingsManager.h"
#include "platform/content/Resources.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/Rigidbody.h"
#include "structures/EffectPool.h"
#include "structures/StructureFixture.h"

namespace {

// A plate whose every piece would end inside the radius may go at once; that must change nothing a player can
// tell: the plates left, their order and poses, and the physics step at which the iteration ends. Full debris
// marks every second deleted piece, so it always splits: it gives the reference outcome. Reduced debris places its
// one effect at the first plate removed, whole or not.
class WholePlateRemovalTest : public StructureTest {
protected:
    // Rows are filled by position, so a row that sets removesWhole has to spell out every field
    // before it, and one that stops early would get false. The points are in world space, like the
    // debris positions they are compared with, and the radius is not multiplied by rootScale.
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
        std::vector<Vector3> debris;  // where the pooled effects play
    };

    static Outcome Run(const Case& c, int debrisQuality) {
        HeadlessEngine local;
        SettingsManager::DebrisQuality = static_cast<DebrisLevel>(debrisQuality);
        SceneObject* root = CreateObject("Wall");
        root->tag = "QuadTreeParent";
        root->AddComponent<MeshRenderer>()->SetSharedMaterial(std::make_shared<Material>());
        root->transform()->SetLocalEulerAngles(c.rootEuler);
        root->transform()->SetLocalScale(Vector3::one * c.rootScale);
        for (int i = 0; i < c.across; ++i)
            for (int j = 0; j < c.across; ++j) {
                SceneObject* p = CreateObject("plate", root->transform());
                p->tag = "QuadTreePlate";
                // Centres the grid on the root in its local YZ plane: 8 across at size 1 puts the
                // plate centres at -3.5 to 3.5, 5 across at -2 to 2.
                p->transform()->SetLocalPosition(
                    Vector3(0, (j - (c.across - 1) / 2.0f) * c.plateSize, (i - (c.across - 1) / 2.0f) * c.plateSize));
                p->transform()->SetLocalScale(Vector3(0.1f, c.plateSize, c.plateSize));
            }
        if (c.body) root->AddComponent<Rigidbody>()->isKinematic = true;
        SceneObject* poolObject = CreateObject("Pool");
        poolObject->SetActive(false);
        poolObject->AddComponent<EffectPool>()->effects = {Resources::Load("Effects/Debris")};
        poolObject->SetActive(true);
        Ref<SceneObject> rootRef(root);
        DestructionManager* m = CreateObject("DestructionManager")->AddComponent<DestructionManager>();
        // Comes before the hits and the counting, so this step is not part of out.steps.
        local.engine().StepPhysicsOnly();

        std::vector<RaycastHit> hits;
        for (const Vector3& p : c.points) hits.push_back(HitAt(p));
        const long long created = DestructionManager::platesCreated;
        m->DoDamage(hits[0], c.voxel, c.radius, hits.size() > 1 ? &hits : nullptr, false, false);
        Outcome out;
        // The cap lets a run whose damage never finishes end at 100 steps instead of hanging the
        // test.
        while (DestructionManager::DestructionThreadBusy && out.steps < 100) {
            local.engine().StepPhysicsOnly();
            ++out.steps;
        }
        out.created = DestructionManager::platesCreated - created;
        // Damage can take the root away with its last plate; the raw root pointer may be followed
        // only while the Ref still holds.
        out.rootAlive = static_cast<bool>(rootRef);
        if (out.rootAlive)
            for (Transform* t : root->transform()->Children())
                if (t->IsAlive())
                    out.plates.push_back({t->gameObject()->name, t->localPosition(), t->localScale()});
        for (ParticleSystem* ps : local.engine().FindObjectsOfType<ParticleSystem>())
            if (ps->isPlaying() && ps->transform()->parent() == poolObject->transform())
                out.debris.push_back(ps->transform()->position());
        SettingsManager::DebrisQuality = DebrisLevel::None;
        return out;
    }
};

TEST_F(WholePlateRemovalTest, LeavesTheSamePlatesInTheSameOrderAndEndsAtTheSameStep) {
    // In the small-radius case a plate of side 1 cannot lie within 0.3 of a point, as half its
    // side is already 0.5, so only pieces made by splitting can go whole. In the whole-structure
    // case the wall has side 1 and its corners lie about 0.71 from the point, well inside 3.
    const Case cases[] = {
        {"rocket-like, several points", 1.0f, 8, {{0, 0.3f, 0.2f}, {0, -0.6f, 0.5f}, {0.05f, 0.4f, -0.8f}}, 0.2f, 1.6f,
         {}, 1, false, true},
        {"one point, three splits deep", 1.0f, 5, {{0, 0.1f, -0.2f}}, 0.15f, 1.3f, {}, 1, false, true},
        {"turned and scaled root", 0.5f, 6, {{0.2f, 0.3f, 0.1f}}, 0.1f, 1.0f, {30, 45, 10}, 1.5f, false, true},
        {"small radius, only deep pieces go whole", 1.0f, 3, {{0, 0.2f, 0.1f}}, 0.1f, 0.3f, {}, 1, false, true},
        {"whole structure inside the radius", 0.5f, 2, {{0, 0, 0}}, 0.1f, 3.0f, {}, 1, false, true},
        {"structure on a body", 1.0f, 4, {{0, 0.1f, 0.1f}}, 0.2f, 1.5f, {}, 1, true, false},
    };
    for (const Case& c : cases)
        for (int quality : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", debris quality " + std::to_string(quality));
            const Outcome reference = Run(c, 2);
            const Outcome fast = Run(c, quality);
            EXPECT_EQ(fast.steps, reference.steps);
            EXPECT_EQ(fast.rootAlive, reference.rootAlive);
            ASSERT_EQ(fast.plates.size(), reference.plates.size());
            for (size_t k = 0; k < fast.plates.size(); ++k) {
                EXPECT_EQ(fast.plates[k].name, reference.plates[k].name) << "plate " << k;
                EXPECT_EQ(fast.plates[k].position, reference.plates[k].position) << "plate " << k;
                EXPECT_EQ(fast.plates[k].scale, reference.plates[k].scale) << "plate " << k;
            }
            // Equal outcomes do not show which way was taken. The number of plates created does,
            // since a plate removed whole makes no pieces.
            if (c.removesWhole)
                EXPECT_LT(fast.created, reference.created) << "whole plates went without being split";
            else
                EXPECT_EQ(fast.created, reference.created);
            // One reduced effect, in the hole: within reach of a point and inside the structure.
            ASSERT_EQ(fast.debris.size(), quality == 1 ? 1u : 0u);
            if (quality == 1) {
                const Vector3 at = fast.debris[0];
                // The slack over the radius is one plate side in world size: the turned case gives
                // 1.0 + 0.5 * 1.5 = 1.75.
                const float reach = c.radius + c.plateSize * c.rootScale;
                EXPECT_TRUE(std::any_of(c.points.begin(), c.points.end(),
                                        [&](const Vector3& p) { return Vector3::Distance(at, p) <= reach; }));
                // A loose bound of one full wall side from the centre: 8 in the first case, where
                // the corners lie about 5.7 out.
                EXPECT_LE(at.magnitude(), c.across * c.plateSize * c.rootScale);
            }
        }
}


}  // namespace
