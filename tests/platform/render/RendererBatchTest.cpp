/*
 * Compares what a RendererBatch puts on screen with what its member renderers draw alone, and
 * counts the draw calls each way. The fixture places four parts that share one material and hands
 * them to a batch. Tests run a frame, read its triangles through Drawn and set them against
 * OnTheirOwn, which draws a reference frame with the batch disabled. Both read the last frame
 * drawn, so the order of frames and readings matters. Further tests edit, move, hide, copy or
 * destroy members, or destroy the batch, and check that the picture still agrees.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/render/Camera.h"
#include "platform/render/LODGroup.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderService.h"
#include "platform/render/RendererBatch.h"
#include "support/DrawnTriangles.h"
#include "support/EngineFixture.h"

namespace {

class RendererBatchTest : public EngineTest {
protected:
    void SetUp() override {
        SceneObject* eye = CreateObject("Main Camera");
        eye->tag = "MainCamera";
        eye->AddComponent<Camera>();  // at the origin looking along +z
        // Turned and stretched, so the batch's own placing of vertices and normals is what is tested.
        const Vector3 at[] = {{-3, 0, 10}, {0, 1, 12}, {3, -1, 9}, {0, -2, 14}};
        for (int k = 0; k < 4; ++k) {
            SceneObject* o = CreateObject("Part " + std::to_string(k));
            o->transform()->SetPosition(at[k]);
            o->transform()->SetRotation(Quaternion::Euler(10.0f * k, 25.0f * k, 5));
            o->transform()->SetLocalScale({1 + 0.5f * k, 1, 0.5f + k});
            o->AddComponent<MeshFilter>()->SetMesh(k % 2 ? Mesh::CreateBox() : Mesh::CreateSphere(8, 6));
            auto* r = o->AddComponent<MeshRenderer>();
            r->SetSharedMaterial(material);
            parts.push_back(r);
        }
        // The order of parts is also the order of sub-meshes in the batch's mesh: parts[1] is
        // looked up as GetSubMesh(1). Reordering the list would break the tests that index both.
        batch = CreateObject("Batch")->AddComponent<RendererBatch>();
        batch->SetMembers(parts);
    }
    RenderService& renderer() { return *engine().GetService<RenderService>(); }
    // The triangles of the frame just drawn, from whichever renderer.
    std::vector<drawn::Triangle> Drawn() const {
        return drawn::OfFrame(RenderService::Current()->lastFrame(), [](const DrawItem&) { return true; });
    }
    // What the parts draw on their own, now.
    std::vector<drawn::Triangle> OnTheirOwn() {
        // Draws a whole frame with the batch off, so afterwards the last frame and its stats are
        // those of the unbatched parts. The batch is enabled again before returning, but it shows
        // up only in the next frame.
        batch->SetEnabled(false);
        env.Frame();
        auto out = Drawn();
        batch->SetEnabled(true);
        return out;
    }
    std::shared_ptr<Material> material = std::make_shared<Material>();
    std::vector<Renderer*> parts;
    RendererBatch* batch = nullptr;
};

TEST_F(RendererBatchTest, TheBatchDrawsWhatItsMembersDrewInOneCall) {
    const auto alone = OnTheirOwn();
    // These are the stats of the frame drawn inside OnTheirOwn, one call for each part.
    EXPECT_EQ(renderer().stats().drawCalls, 4);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 1);
    EXPECT_EQ(Drawn(), alone);
    // Normals turn as the lit shader turns them (the inverse transpose of the model matrix).
    const Mesh& mesh = *batch->DrawnMesh();
    // Part 2 is a sphere scaled by (2, 1, 2.5). With uneven scale the plain model matrix would
    // tilt the normals, so a batch that used it would fail here.
    const Mesh& own = *static_cast<MeshRenderer*>(parts[2])->DrawnMesh();
    const Matrix4x4 n = parts[2]->transform()->localToWorldMatrix().inverse().transpose();
    const uint32_t first = mesh.indices[mesh.GetSubMesh(2).indexStart];  // the copy of the part's first index
    EXPECT_LT(Vector3::Distance(mesh.normals[first], n.MultiplyVector(own.normals[own.indices[0]])), 1e-5f);
}

struct ChangeCase {
    std::string name;
    std::function<void(Renderer&)> change;
    bool refreshBringsItBack;  // an edit of the mesh is copied again; anything else leaves it to draw itself
};
// Lets GoogleTest print a case by its name in failure output.
std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

class RendererBatchChangeTest : public RendererBatchTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(RendererBatchChangeTest, AChangedMemberDrawsItselfInTheSameFrame) {
    env.Frame();
    Renderer& member = *parts[1];
    ASSERT_TRUE(batch->Covers(member));
    GetParam().change(member);
    env.Frame();
    // Kept before OnTheirOwn draws another frame. Refresh has not been called yet, so the batch
    // must have noticed the change by itself while drawing.
    const auto drawn = Drawn();
    EXPECT_EQ(drawn, OnTheirOwn()) << "neither missing nor drawn twice, nor drawn as it was";
    EXPECT_FALSE(batch->Covers(member));
    EXPECT_EQ(batch->Refresh(), GetParam().refreshBringsItBack ? 1 : 0);
    EXPECT_EQ(batch->HasLostMembers(), !GetParam().refreshBringsItBack);
    env.Frame();
    EXPECT_EQ(Drawn(), drawn);
    // The members around it still go in as few calls as the gap allows.
    EXPECT_LE(renderer().stats().drawCalls, GetParam().refreshBringsItBack ? 1 : 3);
}

// Writes straight into the vertex array, so MarkChanged has to announce the edit. Each part was
// given a mesh of its own, which keeps the change to this one renderer.
void Stretch(Renderer& r) {
    auto mesh = r.GetComponent<MeshFilter>()->sharedMesh;
    for (Vector3& v : mesh->vertices) v.y *= 2;
    mesh->MarkChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RendererBatchChangeTest,
    ::testing::Values(ChangeCase{"MeshEdited", Stretch, true},
                      ChangeCase{"MeshReplaced",
                                 [](Renderer& r) { r.GetComponent<MeshFilter>()->SetMesh(Mesh::CreateBox()); }, true},
                      ChangeCase{"Moved", [](Renderer& r) { r.transform()->SetPosition({1, 1, 20}); }, false},
                      ChangeCase{"Destroyed", [](Renderer& r) { Destroy(r.gameObject()); }, false},
                      ChangeCase{"SwitchedOff", [](Renderer& r) { r.SetEnabled(false); }, false},
                      ChangeCase{"OtherMaterial",
                                 [](Renderer& r) { r.SetSharedMaterial(std::make_shared<Material>()); }, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) { return i.param.name; });

TEST_F(RendererBatchTest, APoseSetToWhatItWasKeepsTheMemberInTheBatch) {
    env.Frame();
    // The setter runs but the pose stays equal, so a write alone must not push the member out.
    parts[0]->transform()->SetPosition(parts[0]->transform()->position());
    env.Frame();
    EXPECT_TRUE(batch->Covers(*parts[0]));
    EXPECT_EQ(renderer().stats().drawCalls, 1);
}

TEST_F(RendererBatchTest, AMemberItsLodGroupHidesIsLeftOut) {
    auto* lod = parts[3]->gameObject()->AddComponent<LODGroup>();
    lod->SetLODs({LOD(0.9f, {parts[3]})});  // hidden unless it fills nearly the whole screen
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 1) << "the last member: the other three still go in one call";
    const auto drawn = Drawn();
    EXPECT_EQ(drawn, OnTheirOwn());
}

TEST_F(RendererBatchTest, AnEditedMemberSendsOnlyItsOwnRuns) {
    env.Frame();
    // This reference is used through all four edits below, so Refresh has to update the same Mesh
    // object in place, even when it copies everything again.
    const Mesh& mesh = *batch->DrawnMesh();
    uint64_t before = mesh.version();
    Stretch(*parts[1]);
    ASSERT_EQ(batch->Refresh(), 1);
    MeshChanges runs;
    ASSERT_TRUE(mesh.ChangesSince(before, runs)) << "only the member's runs are sent";
    ASSERT_EQ(runs.indices.size(), 1u);
    const SubMesh own = mesh.GetSubMesh(1);
    EXPECT_EQ(runs.indices[0].begin, own.indexStart);
    EXPECT_EQ(runs.indices[0].end, own.indexStart + own.indexCount);
    ASSERT_EQ(runs.vertices.size(), 1u);
    EXPECT_LT(runs.vertices[0].end - runs.vertices[0].begin, mesh.vertices.size() / 2);
    env.Frame();
    EXPECT_EQ(Drawn(), OnTheirOwn());

    // Fewer triangles: still in place, and the indices after it move up.
    before = mesh.version();
    // A quad has two triangles, hence the 6 indices between the starts of sub-meshes 1 and 2
    // below. Everything from sub-mesh 1 to the end is sent, because the later indices have
    // shifted.
    parts[1]->GetComponent<MeshFilter>()->SetMesh(Mesh::CreateQuad());
    ASSERT_EQ(batch->Refresh(), 1);
    ASSERT_TRUE(mesh.ChangesSince(before, runs));
    ASSERT_EQ(runs.indices.size(), 1u);
    EXPECT_EQ(runs.indices[0].begin, mesh.GetSubMesh(1).indexStart);
    EXPECT_EQ(runs.indices[0].end, mesh.indices.size());
    EXPECT_EQ(mesh.GetSubMesh(2).indexStart, mesh.GetSubMesh(1).indexStart + 6);
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 1);
    EXPECT_EQ(Drawn(), OnTheirOwn());

    // A mesh that outgrows its room moves to new room at the end.
    before = mesh.version();
    // Taken before the refresh, so the new vertices must begin exactly at the old end. The indices
    // stay in member order, which is why one draw call is still enough.
    const size_t size = mesh.vertices.size();
    parts[1]->GetComponent<MeshFilter>()->SetMesh(Mesh::CreateSphere(24, 16));
    ASSERT_EQ(batch->Refresh(), 1);
    ASSERT_TRUE(mesh.ChangesSince(before, runs));
    ASSERT_EQ(runs.vertices.size(), 1u);
    EXPECT_EQ(runs.vertices[0].begin, size);
    EXPECT_EQ(runs.vertices[0].end, mesh.vertices.size());
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 1);
    EXPECT_EQ(Drawn(), OnTheirOwn());

    // Once the room left behind outweighs the room in use, every member is copied again.
    before = mesh.version();
    parts[1]->GetComponent<MeshFilter>()->SetMesh(Mesh::CreateSphere(48, 32));
    // The result counts the copied members, here all four. ChangesSince then returns false, as
    // there is no short list of runs that leads from the earlier version to this one.
    EXPECT_EQ(batch->Refresh(), 4);
    EXPECT_FALSE(mesh.ChangesSince(before, runs));
    env.Frame();
    EXPECT_EQ(renderer().stats().drawCalls, 1);
    EXPECT_EQ(Drawn(), OnTheirOwn());
}

TEST_F(RendererBatchTest, ACopyOfAMemberDrawsItself) {
    env.Frame();
    SceneObject* copy = Instantiate(*parts[0]->gameObject());
    copy->transform()->SetPosition({2, 2, 11});
    env.Frame();
    // One call for the batch and one for the copy, which must not pass for a member although it
    // was cloned from one.
    EXPECT_EQ(renderer().stats().drawCalls, 2);
    EXPECT_EQ(Drawn(), OnTheirOwn());
}

TEST_F(RendererBatchTest, ABatchThatDiesLetsItsMembersDrawThemselves) {
    env.Frame();
    // The reference has to be drawn while the batch exists, because OnTheirOwn uses the batch
    // pointer. After Destroy the members must have let go of it at once, before any frame runs.
    const auto alone = OnTheirOwn();
    Destroy(batch->gameObject());
    for (Renderer* r : parts) EXPECT_EQ(r->batch(), nullptr);
    env.Frame();
    EXPECT_EQ(Drawn(), alone);
    EXPECT_EQ(renderer().stats().drawCalls, 4);
}
}  // namespace
