/*
 * Checks how a StaticMeshBatch merges the mesh renderers below its object into one mesh per
 * material and switches the originals off. The fixture supplies shared meshes and two materials
 * that cannot be merged with each other, and Part hangs a renderer under a parent. Tests build a
 * small hierarchy, add the batch and run a frame, since the merging is checked only after a frame
 * with the object active. They then look at the merged renderers, the state of the original parts
 * and the number of draw calls. Moving, hiding, copying and colour-only material differences are
 * each tried in turn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/LODGroup.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/StaticMeshBatch.h"
#include "support/EngineFixture.h"

class StaticMeshBatchTest : public EngineTest {
protected:
    void SetUp() override {
        SceneObject* cam = CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();  // at the origin looking along +z
        red->color = Color(0.8f, 0.1f, 0.1f, 1);
        blue->mainTexture = Texture::Solid(Color(0.2f, 0.3f, 0.9f, 1));  // textured: never merged with red
        std::string error;
        // Two boxes side by side, one sub-mesh each: a part drawn with two materials.
        ASSERT_TRUE(twoPart->CombineMeshes({{box, Matrix4x4::TRS({-0.5f, 0, 0}, Quaternion::identity, Vector3::one)},
                                            {box, Matrix4x4::TRS({0.5f, 0, 0}, Quaternion::identity, Vector3::one)}},
                                           false, true, error))
            << error;
    }
    RenderService& renderer() { return *engine().GetService<RenderService>(); }
    // Position and scale are in the parent's space. The materials are listed one per sub-mesh, so
    // twoPart needs two of them, and without a mesh the part gets the shared box.
    MeshRenderer* Part(const std::string& name, Transform* parent, const Vector3& pos, const Vector3& scale,
                       std::vector<std::shared_ptr<Material>> mats, std::shared_ptr<Mesh> mesh = nullptr) {
        SceneObject* o = CreateObject(name);
        o->transform()->SetParent(parent, false);
        o->transform()->SetLocalPosition(pos);
        o->transform()->SetLocalScale(scale);
        o->AddComponent<MeshFilter>()->SetMesh(mesh ? mesh : box);
        auto* r = o->AddComponent<MeshRenderer>();
        r->sharedMaterials = std::move(mats);
        return r;
    }
    std::shared_ptr<Mesh> box = Mesh::CreateBox();
    std::shared_ptr<Mesh> sphere = Mesh::CreateSphere();
    std::shared_ptr<Mesh> twoPart = std::make_shared<Mesh>();
    std::shared_ptr<Material> red = std::make_shared<Material>();
    std::shared_ptr<Material> blue = std::make_shared<Material>();
};

TEST_F(StaticMeshBatchTest, MergesPartsIntoOneMeshPerMaterialWithTheSameShape) {
    SceneObject* root = CreateObject("Crate");
    root->transform()->SetPosition({2, 1, 20});
    // A quarter turn keeps boxes lined up with the world axes, so the parts' world bounds add up
    // to the bounds of the merged mesh. At a slanted angle each part's bounds would grow and the
    // comparison below could fail.
    root->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    std::vector<MeshRenderer*> parts = {
        Part("A", root->transform(), {1, 0, 0}, {2, 1, 1}, {red}),
        Part("C", root->transform(), {-1, 0, 0}, {1, 1, 1}, {blue}),
        Part("D", root->transform(), {0, 0, 2}, {1, 1, 1}, {red}, sphere),
        Part("E", root->transform(), {0, -2, 0}, {1, 1, 1}, {red, blue}, twoPart),
    };
    // B hangs below A rather than the root, so A's transform has to be applied as well: its x
    // scale is 0.5 * 2 = 1 and it sits at (1, 1, 0) in the root's space.
    parts.push_back(Part("B", parts[0]->transform(), {0, 1, 0}, {0.5f, 1, 1}, {red}));
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 6);  // unbatched: one per part, two for E

    // What each material should cover: vertices and world bounds of the parts (and sub-meshes) it draws.
    std::map<const Material*, std::pair<size_t, Bounds>> expected;
    // The first entry for a material stores its vertices and bounds; later ones add to both. Red
    // collects A, B, the sphere D and half of E; blue collects C and the other half of E, 24 + 24
    // = 48 vertices.
    auto add = [&](const Material* m, size_t verts, const Bounds& b) {
        auto [it, fresh] = expected.try_emplace(m, verts, b);
        if (!fresh) {
            it->second.first += verts;
            it->second.second.Encapsulate(b);
        }
    };
    for (MeshRenderer* r : parts) {
        const Mesh* mesh = r->DrawnMesh();
        if (mesh == twoPart.get()) {
            // E's two halves go to different materials, so the bounds of the whole renderer would
            // be too wide for either. Each half is a unit box of 24 vertices, still unit-sized
            // after the quarter turn.
            Transform* t = r->transform();
            add(red.get(), 24, Bounds(t->TransformPoint({-0.5f, 0, 0}), Vector3::one));  // centre and size
            add(blue.get(), 24, Bounds(t->TransformPoint({0.5f, 0, 0}), Vector3::one));
        } else {
            add(r->sharedMaterial().get(), mesh->vertices.size(), r->bounds());
        }
    }

    root->AddComponent<StaticMeshBatch>();
    env.Frame();
    auto* batch = root->GetComponent<StaticMeshBatch>();
    // Counts renderers, not sub-meshes: E goes into two merged meshes but is one part.
    EXPECT_EQ(batch->mergedPartCount(), 5);
    ASSERT_EQ(batch->BatchRenderers().size(), 2u);
    for (const auto& ref : batch->BatchRenderers()) {
        ASSERT_TRUE(ref);
        const auto& [verts, bounds] = expected.at(ref->sharedMaterial().get());
        EXPECT_EQ(ref->DrawnMesh()->vertices.size(), verts);
        EXPECT_EQ(ref->DrawnMesh()->subMeshCount(), 1);
        Bounds got = ref->bounds();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(got.min()[axis], bounds.min()[axis], 1e-4f) << axis;
            EXPECT_NEAR(got.max()[axis], bounds.max()[axis], 1e-4f) << axis;
        }
        EXPECT_TRUE(ref->gameObject()->transform()->IsChildOf(root->transform()));
    }
    // Only the renderers are switched off. Deactivating A's object would take its child B out of
    // the hierarchy too.
    for (MeshRenderer* r : parts) {
        EXPECT_FALSE(r->enabled()) << r->name();
        EXPECT_TRUE(r->gameObject()->activeInHierarchy()) << r->name();
    }
    EXPECT_EQ(renderer().stats().drawCalls, 2);

    // The batch moves with its object, like the parts would have.
    Bounds before = batch->BatchRenderers()[0]->bounds();
    // Height goes from 1 to 4, which is the 3 added to the centre below. The merged mesh must
    // follow through its transform.
    root->transform()->SetPosition({2, 4, 20});
    env.Frame();
    EXPECT_NEAR(batch->BatchRenderers()[0]->bounds().center.y, before.center.y + 3, 1e-4f);
}

TEST_F(StaticMeshBatchTest, LeavesPartsThatMoveOrHideOnTheirOwn) {
    SceneObject* root = CreateObject("Weapon");
    root->transform()->SetPosition({0, 0, 10});
    MeshRenderer* kept = Part("Body", root->transform(), {}, Vector3::one, {red});
    MeshRenderer* inactive = Part("Flash", root->transform(), {0, 0, 1}, Vector3::one, {red});
    inactive->gameObject()->SetActive(false);
    // Already disabled before the batch exists. It must not be merged, which would make it appear,
    // nor be switched on later.
    MeshRenderer* off = Part("Off", root->transform(), {0, 0, 2}, Vector3::one, {red});
    off->SetEnabled(false);

    struct Case {
        const char* name;
        std::function<void(SceneObject*)> mark;
    } cases[] = {
        {"nested batch", [](SceneObject* o) { o->AddComponent<StaticMeshBatch>(); }},
        {"rigidbody", [](SceneObject* o) { o->AddComponent<Rigidbody>()->isKinematic = true; }},
        {"animator", [](SceneObject* o) { o->AddComponent<Animator>(); }},
        {"skinned", [](SceneObject* o) { o->AddComponent<SkinnedMeshRenderer>(); }},
        {"lod group", [](SceneObject* o) { o->AddComponent<LODGroup>(); }},
    };
    std::vector<std::pair<const char*, MeshRenderer*>> below;
    for (const Case& c : cases) {
        SceneObject* holder = CreateObject(c.name, root->transform());
        c.mark(holder);
        // Blue, while the one part that should merge is red: a part taken in by mistake would add
        // a second merged renderer. Deep hangs below Own to show that the rule reaches the whole
        // subtree and not just the direct children of the marked object.
        MeshRenderer* own = Part("Own", holder->transform(), {}, Vector3::one, {blue});
        below.emplace_back(c.name, Part("Deep", own->transform(), {0, 1, 0}, Vector3::one, {blue}));
    }
    root->AddComponent<StaticMeshBatch>();
    env.Frame();

    auto* batch = root->GetComponent<StaticMeshBatch>();
    EXPECT_EQ(batch->mergedPartCount(), 1);
    ASSERT_EQ(batch->BatchRenderers().size(), 1u);
    // Exactly one box, the Body. The inactive part is red as well and would show up here as extra
    // vertices.
    EXPECT_EQ(batch->BatchRenderers()[0]->DrawnMesh()->vertices.size(), box->vertices.size());
    EXPECT_FALSE(kept->enabled());
    // Its enabled flag is left alone, so activating the object is enough to make it draw.
    EXPECT_TRUE(inactive->enabled());
    inactive->gameObject()->SetActive(true);  // shown later: drawn on its own, not by the batch
    EXPECT_FALSE(off->enabled());
    for (auto [name, r] : below) {
        if (std::string(name) == "nested batch") {
            EXPECT_FALSE(r->enabled()) << name;  // merged by its own batch
            // The nearest batch above these parts is the nested one, which merges Own and Deep.
            // The root's count of 1 shows that it did not take them as well.
            EXPECT_EQ(r->GetComponentInParent<StaticMeshBatch>()->mergedPartCount(), 2);
        } else {
            EXPECT_TRUE(r->enabled()) << name;
        }
    }
    env.Frame();
    EXPECT_TRUE(inactive->isVisible());
}

TEST_F(StaticMeshBatchTest, HidingTheBatchOrAMergedPartHidesItsDrawing) {
    SceneObject* root = CreateObject("Head");
    root->transform()->SetPosition({0, 0, 10});
    std::vector<MeshRenderer*> parts;
    // Even numbers are blue and odd ones red, three of each. The steps further down hide parts 0,
    // 2 and 4, which are the blue ones.
    for (int i = 0; i < 6; ++i)
        parts.push_back(Part("Side", root->transform(), {0, float(i) * 0.2f, 0}, Vector3::one, {i % 2 ? red : blue}));
    root->AddComponent<StaticMeshBatch>();
    env.Frame();
    auto* batch = root->GetComponent<StaticMeshBatch>();
    EXPECT_EQ(renderer().stats().drawCalls, 2);
    root->SetActive(false);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 0);
    root->SetActive(true);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 2);
    ASSERT_EQ(batch->BatchRenderers().size(), 2u);  // not rebuilt

    // Gives 0 both when no merged renderer uses blue any more and when its mesh has become empty,
    // so the steps accept either way of dropping a material.
    auto blueVertices = [&] {
        for (const auto& r : batch->BatchRenderers())
            if (r->sharedMaterial() == blue) return r->DrawnMesh()->vertices.size();
        // Spelled as size_t because the returns of a lambda must agree on one type.
        return size_t{0};
    };
    const size_t perPart = box->vertices.size();
    EXPECT_EQ(blueVertices(), 3 * perPart);
    // Parts knocked off one by one leave the batch in the same frame, until their material draws nothing.
    struct Step {
        int part;
        bool active;
        size_t blue;
        int drawCalls;
    } steps[] = {{0, false, 2 * perPart, 2}, {2, false, perPart, 2}, {4, false, 0, 1}, {2, true, perPart, 2}};
    // The steps build on each other: blue goes from 3 boxes to 2, 1 and 0, then back to 1 when
    // part 2 returns while 0 and 4 stay hidden. The draw calls drop only when the last blue box
    // goes, so the vertex count is what shows the earlier steps.
    for (const Step& s : steps) {
        parts[static_cast<size_t>(s.part)]->gameObject()->SetActive(s.active);
        env.Frame();
        EXPECT_EQ(blueVertices(), s.blue) << s.part;
        EXPECT_EQ(renderer().stats().drawCalls, s.drawCalls) << s.part;
        // Holds for the part that comes back too: it returns through the merged mesh, and its own
        // renderer stays off.
        EXPECT_FALSE(parts[static_cast<size_t>(s.part)]->enabled());  // never drawn twice
    }
}

// A held weapon's model stays hidden until it is drawn: its batch is built when it is first shown.
TEST_F(StaticMeshBatchTest, ABatchHiddenAtLoadBuildsWhenFirstShown) {
    SceneObject* hand = CreateObject("Hand");
    hand->transform()->SetPosition({0, 0, 10});
    SceneObject* weapon = CreateObject("Rifle", hand->transform());
    // Added before there are any parts below it, so merging at this moment would find nothing. The
    // object is then hidden before the first frame, and the batch has to wait until it is active.
    weapon->AddComponent<StaticMeshBatch>();
    Part("Receiver", weapon->transform(), {}, Vector3::one, {red});
    Part("Stock", weapon->transform(), {0, 0, -1}, Vector3::one, {red});
    Part("Magazine", weapon->transform(), {0, -1, 0}, Vector3::one, {blue});
    weapon->SetActive(false);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 0);
    EXPECT_TRUE(weapon->GetComponent<StaticMeshBatch>()->BatchRenderers().empty());
    weapon->SetActive(true);
    env.Frame();
    // Receiver and Stock share the red draw, and Magazine is the blue one.
    EXPECT_EQ(renderer().stats().drawCalls, 2);
    EXPECT_EQ(weapon->GetComponent<StaticMeshBatch>()->mergedPartCount(), 3);
}

TEST_F(StaticMeshBatchTest, CopiesOfATemplateEachBatchOnce) {
    SceneObject* proto = CreateObject("Proto");
    Part("Left", proto->transform(), {-1, 0, 0}, Vector3::one, {red});
    Part("Right", proto->transform(), {1, 0, 0}, Vector3::one, {red});
    proto->AddComponent<StaticMeshBatch>();
    proto->transform()->SetPosition({0, 0, 10});
    env.Frame();
    // Copied after the original has merged, so the parts being cloned are already switched off and
    // a merged renderer belongs to the same hierarchy. The copy has to end up with one working
    // batch from that state.
    SceneObject* copy = Instantiate(*proto, Vector3(0, 0, 12), Quaternion::identity);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 2);  // one batch each
    ASSERT_EQ(copy->GetComponent<StaticMeshBatch>()->BatchRenderers().size(), 1u);
    // Two boxes again. If the cloned merged mesh were taken for another part, there would be more.
    EXPECT_EQ(copy->GetComponent<StaticMeshBatch>()->BatchRenderers()[0]->DrawnMesh()->vertices.size(),
              2 * box->vertices.size());
}

// Materials that differ only in colour draw as one mesh whose vertices carry each part's colour, under a white
// copy of the material; anything else that changes the look keeps its own draw and its material as it is.
TEST_F(StaticMeshBatchTest, ColourOnlyDifferencesShareOneDrawWithTheColourInTheVertices) {
    const Color green(0.1f, 0.7f, 0.2f, 0.5f);
    struct Case {
        const char* name;
        std::function<void(Material&)> change;
        bool merges;
    } cases[] = {
        {"colour and alpha", [&](Material& m) { m.color = green; }, true},
        {"texture", [](Material& m) { m.mainTexture = Texture::Solid(Color::white); }, false},
        {"texture scale", [](Material& m) { m.textureScale = {2, 2}; }, false},
        {"unlit", [](Material& m) { m.lit = false; }, false},
        {"cutout", [](Material& m) { m.renderMode = RenderMode::Cutout; }, false},
        {"emission", [](Material& m) { m.emission = Color(0.5f, 0, 0, 1); }, false},
        {"render queue", [](Material& m) { m.renderQueue = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = red->Clone();
        // Every case starts from a clone of red in another colour, so the two materials always
        // differ in colour. Where they do not merge, the one further property changed by the case
        // is the reason.
        other->color = green;
        c.change(*other);
        SceneObject* root = CreateObject("Crate");
        root->transform()->SetPosition({0, 0, 10});
        Part("A", root->transform(), {-1, 0, 0}, Vector3::one, {red});
        Part("B", root->transform(), {1, 0, 0}, Vector3::one, {other});
        // The materials are in the opposite order to A and B, so the colour must be picked per
        // sub-mesh. One colour for the whole renderer would be wrong for half of C.
        Part("C", root->transform(), {0, 1, 0}, Vector3::one, {other, red}, twoPart);
        auto* batch = root->AddComponent<StaticMeshBatch>();
        env.Frame();
        const auto renderers = batch->BatchRenderers();
        if (!c.merges) {
            ASSERT_EQ(renderers.size(), 2u);
            // Each material draws two boxes, red A and the second half of C, the other one B and
            // the first half of C. Without vertex colours, the tint comes from the material alone.
            for (const auto& r : renderers) {
                EXPECT_TRUE(r->sharedMaterial() == red || r->sharedMaterial() == other);
                EXPECT_TRUE(r->DrawnMesh()->colors.empty());
            }
            EXPECT_EQ(renderer().stats().drawCalls, 2);
        } else {
            ASSERT_EQ(renderers.size(), 1u);
            const std::shared_ptr<Material> drawn = renderers[0]->sharedMaterial();
            ASSERT_TRUE(drawn && drawn != red && drawn != other);
            // White leaves the vertex colours as they are; if the merged material kept a colour,
            // the parts would be tinted twice.
            EXPECT_EQ(drawn->color, Color::white);
            EXPECT_EQ(red->color, Color(0.8f, 0.1f, 0.1f, 1));  // the shared assets are untouched
            EXPECT_EQ(other->color, green);
            const Mesh* mesh = renderers[0]->DrawnMesh();
            // In part order: A, B, then C's two sub-meshes, one box each.
            const Color expected[4] = {red->color, green, green, red->color};
            ASSERT_EQ(mesh->vertices.size(), 4 * box->vertices.size());
            ASSERT_EQ(mesh->colors.size(), mesh->vertices.size());
            // Dividing by the vertices of one box gives the box a vertex belongs to. With 24 per
            // box, vertex 50 is in box 2, the first half of C, and must be green.
            for (size_t v = 0; v < mesh->colors.size(); ++v)
                ASSERT_EQ(mesh->colors[v], expected[v / box->vertices.size()]) << v;
            EXPECT_EQ(renderer().stats().drawCalls, 1);
        }
        // Clears the scene and runs a frame so that the next case counts only its own draws.
        Destroy(root);
        env.Frame();
    }
}
