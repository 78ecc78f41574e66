/*
 * Builds small scenes, runs a frame with env.Frame() and reads back what the render service
 * decided: which renderers are visible, how many draws were counted and what the frame record
 * holds. Scene changes show up in these results after the next frame, so each check follows a new
 * one. The counters describe the latest frame and do not add up over several. The scene lighting
 * test is the exception: it checks global settings straight after a load, without a frame.
 */
#include <gtest/gtest.h>

#include "platform/fx/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/render/LODGroup.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/SceneLighting.h"
#include "support/EngineFixture.h"

class RenderServiceTest : public EngineTest {
protected:
    RenderService& renderer() { return *engine().GetService<RenderService>(); }
    // Every cube uses the fixture's one mesh and one material, so editing either directly changes
    // all of them. The scene object owns the returned renderer; do not use the pointer after
    // destroying that object.
    MeshRenderer* Cube(const Vector3& pos, float scale = 1) {
        SceneObject* o = CreateObject("Cube");
        o->transform()->SetPosition(pos);
        o->transform()->SetLocalScale({scale, scale, scale});
        o->AddComponent<MeshFilter>()->SetMesh(box);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(material);
        return r;
    }
    Camera* MainCamera() {
        SceneObject* o = CreateObject("Main Camera");
        o->tag = "MainCamera";
        return o->AddComponent<Camera>();  // at the origin looking along +z
    }
    std::shared_ptr<Mesh> box = Mesh::CreateBox();
    std::shared_ptr<Material> material = std::make_shared<Material>();
};

TEST_F(RenderServiceTest, FrustumCullsWhatTheCameraCannotSee) {
    MainCamera();
    MeshRenderer* ahead = Cube({0, 0, 10});
    MeshRenderer* behind = Cube({0, 0, -10});
    MeshRenderer* beside = Cube({50, 0, 10});
    // Straight ahead like the first cube, so only its distance can rule it out.
    MeshRenderer* tooFar = Cube({0, 0, 2000});
    // With a half angle of 30 degrees the view reaches x = 5.77 at z = 10 and x = 6.06 at z =
    // 10.5. The centre at 6.2 is outside, but the far left edge of the unit box, at x = 5.7 and z
    // = 10.5, is inside. A test of centres alone would drop it.
    MeshRenderer* edge = Cube({6.2f, 0, 10});  // centre outside a 60 degree view, corner inside
    env.Frame();
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_FALSE(behind->isVisible());
    EXPECT_FALSE(beside->isVisible());
    EXPECT_FALSE(tooFar->isVisible());
    EXPECT_TRUE(edge->isVisible());
    EXPECT_EQ(renderer().stats().culledByFrustum, 3);
    // The two visible cubes share mesh and material and are still not merged into one call.
    EXPECT_EQ(renderer().stats().drawCalls, 2);  // one per drawn renderer
    // Takes the two visible cubes out in different ways, one disabled and one destroyed. The other
    // three are still culled, so nothing is left to draw.
    ahead->SetEnabled(false);
    Destroy(edge->gameObject());
    env.Frame();
    EXPECT_EQ(renderer().stats().renderersDrawn, 0);
}

TEST_F(RenderServiceTest, LodGroupHidesItsRendererBelowTheScreenHeight) {
    MainCamera();
    MeshRenderer* r = Cube({0, 0, 10}, 2);
    auto* lod = r->gameObject()->AddComponent<LODGroup>();
    // The group has a single level, so below its threshold of 0.1 no level applies and the
    // renderer is hidden.
    lod->SetLODs({LOD(0.1f, {r})});
    // The bounds come from the renderers in the levels, so this has to follow SetLODs.
    lod->RecalculateBounds();
    EXPECT_FLOAT_EQ(lod->size, 1);  // in the group's own space: a unit cube scaled by 2
    // Relative height = size / (2 * distance * tan(30 degrees)): 2 / (2 * d * 0.577) >= 0.1 until d = 17.3.
    struct Case {
        float distance;
        bool visible;
    } cases[] = {{10, true}, {17, true}, {17.5f, false}, {100, false}};
    // The distances 17 and 17.5 bracket the limit: their relative heights are about 0.102 and
    // 0.099.
    for (const Case& c : cases) {
        r->transform()->SetPosition({0, 0, c.distance});
        env.Frame();
        EXPECT_EQ(r->isVisible(), c.visible) << c.distance;
    }
    // Two of the cases hid the cube, but the count is 1 because it covers only the last frame, at
    // distance 100.
    EXPECT_EQ(renderer().stats().culledByLod, 1);
    // Without the group the cube is drawn again at distance 100, where the camera's view still
    // contains it.
    lod->SetEnabled(false);
    env.Frame();
    EXPECT_TRUE(r->isVisible());
}

TEST_F(RenderServiceTest, MaterialInstancesAndPostSettingsReachTheFrame) {
    MainCamera();
    MeshRenderer* a = Cube({0, 0, 10});
    MeshRenderer* b = Cube({1, 0, 10});
    a->material()->color = Color::red;  // only a's own copy changes
    // Checked both through the other renderer and through the fixture's pointer, so a write to the
    // shared material would show.
    EXPECT_EQ(b->sharedMaterial()->color, Color::white);
    EXPECT_EQ(material->color, Color::white);
    auto* ca = CreateObject("ColorAdj")->AddComponent<ColorAdjustments>();
    ca->SetSaturation(-150);
    env.Frame();
    const RenderFrame& f = renderer().lastFrame();
    EXPECT_TRUE(f.colorAdjust);
    EXPECT_FLOAT_EQ(f.saturation, -100);  // limited to its range
    ca->gameObject()->SetActive(false);
    env.Frame();
    EXPECT_FALSE(renderer().lastFrame().colorAdjust);
}

TEST_F(RenderServiceTest, SceneLightingAppliesOnLoadAndResetsWithTheNextScene) {
    // In nlohmann::json a braced list of pairs that start with a string becomes an object, and
    // other lists become arrays. The extra brace level makes "objects" and "components" arrays of
    // one element.
    nlohmann::json night = {{"objects",
                             {{{"name", "Lighting"},
                               {"components", {{{"type", "SceneLighting"}, {"fog", true}, {"fogColor", "#102030"}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(night));
    EXPECT_TRUE(RenderSettings::fog);
    // The fog setting is static and outlives the first scene. This scene has no SceneLighting, so
    // the value can only go back to false through the reset during loading.
    ASSERT_TRUE(env.LoadSceneJson({{"objects", nlohmann::json::array()}}, "Day"));
    EXPECT_FALSE(RenderSettings::fog);
}

TEST_F(RenderServiceTest, EachParticleSystemIsOneBillboardBatch) {
    MainCamera();
    for (int i = 0; i < 2; ++i) {
        SceneObject* o = CreateObject("Sparks");
        o->transform()->SetPosition({static_cast<float>(i), 0, 10});
        auto* ps = o->AddComponent<ParticleSystem>();
        // Stops continuous emission, so the frame holds exactly the 25 particles emitted by hand.
        ps->rateOverTime = 0;
        ps->Emit(25);
    }
    env.Frame();
    const RenderFrame& f = renderer().lastFrame();
    ASSERT_EQ(f.billboards.size(), 2u);
    EXPECT_EQ(f.billboards[0].particles.size(), 25u);
    // Billboards are counted per particle, 2 x 25 = 50, while draw calls are counted per system.
    EXPECT_EQ(renderer().stats().billboards, 50);
    EXPECT_EQ(renderer().stats().drawCalls, 2);
}

// Neighbouring sub-meshes with one material are drawn in one call, as long as their index ranges adjoin.
TEST_F(RenderServiceTest, NeighbouringSubMeshesOfOneMaterialShareADraw) {
    MainCamera();
    auto other = std::make_shared<Material>();
    auto three = std::make_shared<Mesh>();
    std::string error;
    // The first flag is false so that each box keeps its own sub-mesh; merged into one, there
    // would be no neighbours to test.
    ASSERT_TRUE(three->CombineMeshes({{box, Matrix4x4::TRS({-1, 0, 0}, Quaternion::identity, Vector3::one)},
                                      {box, Matrix4x4::identity},
                                      {box, Matrix4x4::TRS({1, 0, 0}, Quaternion::identity, Vector3::one)}},
                                     false, true, error))
        << error;
    // The same triangles with the first part's range listed last: only the first two sub-meshes adjoin.
    auto gap = std::make_shared<Mesh>(*three);
    const uint32_t n = three->GetSubMesh(0).indexCount;
    // Each entry is a start and a count. The ranges are n to 2n, 2n to 3n and 0 to n, so the
    // second ends at 3n while the third starts at 0. The offsets hold because all three parts are
    // the same box with n indices.
    gap->subMeshes = {{n, n}, {2 * n, n}, {0, n}};
    gap->MarkChanged();
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        std::vector<std::shared_ptr<Material>> materials;
        int drawCalls;
    } cases[] = {
        {"all alike", three, {material, material, material}, 1},
        {"last differs", three, {material, material, other}, 2},
        {"middle differs", three, {material, other, material}, 3},
        {"first and last alike, not neighbours", three, {other, material, other}, 3},
        {"alike, the last apart in the index list", gap, {material, material, material}, 2},
        {"alike, the first two apart", gap, {other, material, material}, 3},
    };
    // Sharing a draw takes equal materials, neighbouring positions in the list and adjoining
    // ranges, all at once. In the last case the first pair adjoins but differs in material, and
    // the second pair matches but lies apart, so three calls remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRenderer* r = Cube({0, 0, 10});
        r->GetComponent<MeshFilter>()->SetMesh(c.mesh);
        // One material per sub-mesh, in sub-mesh order, replacing the single one set by Cube.
        r->sharedMaterials = c.materials;
        env.Frame();
        EXPECT_EQ(renderer().stats().drawCalls, c.drawCalls);
        // The cube must be gone before the next case, or its draws would be added to that case's
        // count.
        Destroy(r->gameObject());
        env.Frame();
    }
}
