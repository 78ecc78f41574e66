/*
 * Checks what a damage request does to a single plate: split it into quarters, delete it at the
 * voxel size, or delete it and throw debris. The fixture builds a brick root with one tagged plate
 * and feeds it to IterateQuadPlate, and the tests then read the result from the root's children
 * and from the particle systems in the engine. The manager has to exist before the plate is built,
 * because only then is the root registered as a structure. The last test takes the effect pool on
 * its own and pins how it reuses its copies.
 */
#include <gtest/gtest.h>

#include "platform/content/Resources.h"
#include "frontend/SettingsManager.h"
#include "platform/render/ParticleSystemRenderer.h"
#include "structures/DamageRequest.h"
#include "structures/EffectPool.h"
#include "structures/StructureFixture.h"

namespace {

class PlateSplitTest : public StructureTest {
protected:
    DamageRequest request;

    // The root is registered only if a manager is already there, so tests call MakeManager first.
    // The plate is childed and scaled before InitStructure, which therefore finds the structure
    // complete.
    SceneObject* SinglePlate(const Vector3& scale) {
        SceneObject* root = CreateObject("Root");
        root->tag = "QuadTreeParent";
        root->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
        SceneObject* plate = CreateObject("plate", root->transform());
        plate->tag = "QuadTreePlate";
        plate->transform()->SetLocalScale(scale);
        if (DestructionManager* m = DestructionManager::instance.get()) m->InitStructure(root);
        return plate;
    }
};

TEST_F(PlateSplitTest, ASplitMakesFourQuartersInOrderWithTheKeptAxis) {
    struct Case {
        Vector3 scale;
        Vector3 childScale;
        float offset;  // along forward and up
    };
    // In each case the offset is half the child's z scale: 0.5 / 2 = 0.25 in the first two, 1 / 2
    // = 0.5 in the third. The third case keeps z at 1 and halves x and y, whereas the others keep
    // x.
    for (const Case& c : {Case{Vector3(0.2f, 1, 1), Vector3(0.2f, 0.5f, 0.5f), 0.25f},
                          Case{Vector3(1, 1, 1), Vector3(1, 0.5f, 0.5f), 0.25f},
                          Case{Vector3(0.2f, 0.5f, 1), Vector3(0.1f, 0.25f, 1), 0.5f}}) {
        HeadlessEngine local;
        MakeManager();
        SceneObject* plate = SinglePlate(c.scale);
        // Taken before the split, since afterwards the plate is no longer among the root's
        // children.
        Transform* root = plate->transform()->parent();
        // Below the y and z sizes of every case, so the plate is split and not deleted.
        request.voxelSize = 0.1f;
        SceneObject* returned = request.IterateQuadPlate(plate);
        EXPECT_EQ(returned, root->gameObject());
        ASSERT_EQ(root->childCount(), 4);
        // The order of the children is part of the check: in (y, z) signs it runs (+,+), (-,+),
        // (-,-), (+,-).
        const Vector3 expected[4] = {Vector3(0, c.offset, c.offset), Vector3(0, -c.offset, c.offset),
                                     Vector3(0, -c.offset, -c.offset), Vector3(0, c.offset, -c.offset)};
        for (int k = 0; k < 4; ++k) {
            Transform* child = root->GetChild(k);
            EXPECT_EQ(child->gameObject()->name, "plate" + std::to_string(k));
            EXPECT_EQ(child->gameObject()->tag, "QuadTreePlate");
            EXPECT_EQ(child->gameObject()->Components().size(), 1u) << "no renderer or collider on split plates";
            Vector3 p = child->localPosition(), s = child->localScale();
            EXPECT_NEAR(p.y, expected[k].y, 1e-5);
            EXPECT_NEAR(p.z, expected[k].z, 1e-5);
            EXPECT_NEAR(s.x, c.childScale.x, 1e-6);
            EXPECT_NEAR(s.y, c.childScale.y, 1e-6);
            EXPECT_NEAR(s.z, c.childScale.z, 1e-6);
        }
    }
}

// Pins the boundary: y and z equal the voxel size exactly (0.25 has no rounding in binary), and
// equality already deletes the plate instead of splitting it.
TEST_F(PlateSplitTest, APlateOfTheVoxelSizeIsDeleted) {
    MakeManager();
    SceneObject* plate = SinglePlate(Vector3(0.2f, 0.25f, 0.25f));
    Transform* root = plate->transform()->parent();
    Ref<SceneObject> ref = plate;
    request.voxelSize = 0.25f;
    request.IterateQuadPlate(plate);
    EXPECT_FALSE(ref);
    EXPECT_EQ(root->childCount(), 0);
}

TEST_F(PlateSplitTest, DebrisFollowsTheQualitySetting) {
    // A pool with a "Debris" effect built in code; "DebrisHQ" comes from the shipped resource.
    auto debris = Resources::Load("Effects/Debris");
    ASSERT_TRUE(debris);
    auto* poolObject = CreateObject("Pool");
    // Kept inactive until effects is filled, so that activation finds the list ready.
    poolObject->SetActive(false);
    auto* pool = poolObject->AddComponent<EffectPool>();
    pool->effects = {debris};
    poolObject->SetActive(true);
    MakeManager();
    struct Case {
        DebrisLevel quality;
        size_t debrisHQ;
        int pooledPlaying;
    };
    // Ten broken plates give no debris at None, one playing pool copy at Reduced, and five
    // separate DebrisHQ objects at Full, where the pool is not used.
    for (Case c : {Case{DebrisLevel::None, 0, 0}, Case{DebrisLevel::Reduced, 0, 1}, Case{DebrisLevel::Full, 5, 0}}) {
        SettingsManager::DebrisQuality = c.quality;
        DamageRequest r;
        r.voxelSize = 0.25f;
        // Counted anew for each case, so only systems that appear during its ten deletions are
        // compared.
        size_t before = engine().FindObjectsOfType<ParticleSystem>().size();
        for (int i = 0; i < 10; ++i) r.IterateQuadPlate(SinglePlate(Vector3(0.2f, 0.25f, 0.25f)));
        size_t created = engine().FindObjectsOfType<ParticleSystem>().size() - before;
        EXPECT_EQ(created, c.debrisHQ + static_cast<size_t>(c.pooledPlaying)) << "quality " << static_cast<int>(c.quality);
        for (auto* r : engine().FindObjectsOfType<ParticleSystemRenderer>())
            EXPECT_EQ(r->sharedMaterial, brick) << "debris takes the broken structure's material";
        // Clears this case's effects: DebrisHQ objects are destroyed, pool copies are only
        // switched off because the pool hands them out again. The frame at the end runs before the
        // next case counts.
        for (auto* o : engine().FindGameObjectsWithTag("Untagged"))
            if (o->name == "DebrisHQ") Destroy(o);
        for (auto* ps : engine().FindObjectsOfType<ParticleSystem>())
            if (ps->gameObject()->transform()->parent() == poolObject->transform()) ps->gameObject()->SetActive(false);
        env.Frame(0.02f);
    }
}

TEST_F(PlateSplitTest, EffectPoolHandsOutCopiesInTurnAndWarnsOnUnknownNames) {
    auto debris = Resources::Load("Effects/Debris");
    ASSERT_TRUE(debris);
    SceneObject* o = CreateObject("Pool");
    o->SetActive(false);
    auto* pool = o->AddComponent<EffectPool>();
    pool->effects = {debris};
    o->SetActive(true);
    // Remembered as the start of the round: the next four requests must each give something else,
    // and the one after them this copy again.
    ParticleSystem* first = pool->getEffect("Debris");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetComponent<ParticleSystemRenderer>(), nullptr) << "debris is drawn with a material";
    EXPECT_TRUE(first->gameObject()->activeSelf());
    for (int i = 0; i < 4; ++i) EXPECT_NE(pool->getEffect("Debris"), first);
    EXPECT_EQ(pool->getEffect("Debris"), first) << "budget 5: the sixth request reuses the first copy";
    EXPECT_EQ(pool->getEffect("Sparks"), nullptr);
    EXPECT_TRUE(log().Contains("Effect Sparks was not found", LogLevel::Warning));
}

}  // namespace
