#include <gtest/gtest.h>

#include "StructureFixture.h"

namespace {

// A structure is solid exactly where its plates are, whatever mix of plate sizes it holds, before and after damage.
class StructureSolidityTest : public StructureTest {
protected:
    struct Plate {
        float size, z;  // face size; centre along z (bottom edge on the ground)
    };

    static bool Solid(float y, float z) { return Physics::Raycast(Vector3(-5, y, z), Vector3::right, 10.0f); }

    // Rays just inside and just outside every edge of a plate of `size` centred at (cy, cz), gaps around it.
    static void ExpectExactly(float cy, float cz, float size, const char* what) {
        const float h = size / 2, e = 0.01f;
        SCOPED_TRACE(testing::Message() << what << " plate of " << size << " at y " << cy << ", z " << cz);
        EXPECT_TRUE(Solid(cy + h - e, cz + h - e));
        EXPECT_TRUE(Solid(cy - h + e, cz - h + e));
        EXPECT_FALSE(Solid(cy + h + e, cz));
        EXPECT_FALSE(Solid(cy, cz + h + e));
        EXPECT_FALSE(Solid(cy, cz - h - e));
    }
};

TEST_F(StructureSolidityTest, PlatesOfMixedSizesCollideWithTheirOwnExtentsBeforeAndAfterAHit) {
    // Sizes repeat out of order, so equal boxes are met again after others.
    const Plate plates[] = {{1.0f, 0}, {0.5f, 2}, {1.0f, 4}, {0.25f, 6}, {0.5f, 8}, {1.0f, 10}, {0.125f, 12}};
    SceneObject* root = CreateObject("Mixed Wall");
    root->tag = "QuadTreeParent";
    root->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
    for (const Plate& p : plates) {
        SceneObject* o = CreateObject("plate", root->transform());
        o->tag = "QuadTreePlate";
        o->transform()->SetLocalPosition(Vector3(0, p.size / 2, p.z));
        o->transform()->SetLocalScale(Vector3(0.1f, p.size, p.size));
    }
    MakeManager();
    env.Frame(0.02f);
    for (const Plate& p : plates) ExpectExactly(p.size / 2, p.z, p.size, "authored");

    // A hit at the lower front corner of the first plate: one split, then its lower front quarter is cut further.
    DestructionManager::instance->DoDamage(HitAt(Vector3(0, 0.05f, 0.45f)), 0.25f, 0.05f, nullptr, false, false);
    RunIteration();
    env.Frame(0.02f);
    EXPECT_FALSE(Solid(0.1f, 0.4f)) << "the hole";
    EXPECT_TRUE(Solid(0.75f, -0.25f)) << "the far quarter stays whole";
    EXPECT_TRUE(Solid(0.99f, 0.01f)) << "the upper front quarter reaches the plate's top";
    for (size_t k = 1; k < std::size(plates); ++k) ExpectExactly(plates[k].size / 2, plates[k].z, plates[k].size, "untouched");
}

}  // namespace
