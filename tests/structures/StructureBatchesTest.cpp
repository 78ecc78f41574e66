// Structures of one material in one street cell are drawn as one batch: in every frame, also the frame of a hit, a
// removal or a move, the structures' triangles on screen are exactly those the structures themselves would draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/GlTestEngine.h"
#include "platform/render/RendererBatch.h"
#include "structures/CoplanarFaceMerge.h"
#include "structures/StructureFaceMerging.h"
#include "StructureFixture.h"
#include "support/DrawnTriangles.h"

namespace {

class StructureBatchesTest : public StructureTest {
protected:
    void SetUp() override {
        StructureTest::SetUp();
        gl = std::make_unique<GlTestEngine>();
        if (!gl->ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl->error;
        glass->renderMode = RenderMode::Transparent;
        glass->color = Color(0.6f, 0.8f, 1, 0.4f);
        wood->color = Color(0.6f, 0.4f, 0.2f);
        // Three brick walls side by side, a wooden and a glass one in front: all in one cell.
        for (float z : {3.0f, 7.0f, 11.0f}) walls.push_back(MakeWall("Brick", Vector3(2, 0.5f, z), 0.5f, 6, brick));
        walls.push_back(MakeWall("Wood", Vector3(1, 1.5f, 7), 0.5f, 4, wood));
        walls.push_back(MakeWall("Glass", Vector3(0, 0.5f, 9), 0.5f, 3, glass));
        MakeManager();
        stage = DestructionManager::instance->GetComponent<StructureFaceMerging>();
        SceneObject* eye = CreateObject("Eye");
        eye->tag = "MainCamera";
        eye->AddComponent<Camera>()->fieldOfView = 80;
        eye->transform()->SetPosition({-5, 1, 7});
        eye->transform()->LookAt({2, 0.5f, 7});
        Frames(3);
    }
    void TearDown() override { gl.reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) gl->Frame();
    }
    // The structures' triangles in the frame just drawn.
    std::vector<drawn::Triangle> Drawn() const {
        return drawn::OfFrame(gl->renderer().lastFrame(), [this](const DrawItem& d) { return IsStructure(d); });
    }
    bool IsStructure(const DrawItem& d) const {
        return d.material == brick.get() || d.material == wood.get() || d.material == glass.get();
    }
    // What the structures draw themselves, as they are now.
    std::vector<drawn::Triangle> Own() const {
        std::vector<drawn::Triangle> out;
        for (auto& [token, data] : DestructionManager::structures())
            if (MeshRenderer* r = data.meshRenderer.get(); r && r->isActiveAndEnabled() && r->DrawnMesh())
                drawn::AddWhole(*r->DrawnMesh(), r->transform()->localToWorldMatrix(), out);
        std::sort(out.begin(), out.end());
        return out;
    }
    int StructureDraws() const {
        int n = 0;
        for (const auto* list : {&gl->renderer().lastFrame().opaque, &gl->renderer().lastFrame().transparent})
            for (const DrawItem& d : *list) n += IsStructure(d);
        return n;
    }
    MeshRenderer* RendererOf(SceneObject* root) { return DestructionManager::FindStructure(root)->meshRenderer.get(); }

    std::unique_ptr<GlTestEngine> gl;
    std::shared_ptr<Material> glass = std::make_shared<Material>();
    std::vector<SceneObject*> walls;
    StructureFaceMerging* stage = nullptr;
};

TEST_F(StructureBatchesTest, OneDrawPerMaterialAndCellShowsWhatTheStructuresShow) {
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->batchCount(), 2u) << "brick and wood; glass blends in its own order";
    EXPECT_EQ(StructureDraws(), 3);
    for (SceneObject* w : walls) {
        const bool seeThrough = w->name == "Glass";
        EXPECT_EQ(RendererOf(w)->batch() != nullptr, !seeThrough) << w->name;
        EXPECT_NE(RendererOf(w)->standIn(), nullptr) << w->name << ": batches draw the joined faces";
    }
    const auto batched = Drawn();
    ASSERT_EQ(batched, Own());
    const std::vector<uint8_t> picture = gl->pixels;

    // The same picture from each structure on its own.
    stage->Batching = false;
    Frames(1);
    EXPECT_EQ(StructureDraws(), 5);
    EXPECT_EQ(Drawn(), batched);
    int differ = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        differ += picture[i] != gl->pixels[i] || picture[i + 1] != gl->pixels[i + 1] || picture[i + 2] != gl->pixels[i + 2];
    EXPECT_LE(differ, static_cast<int>(picture.size() / 4 / 1000)) << "at most a few edge pixels";
    stage->Batching = true;
    Frames(1);
    EXPECT_EQ(StructureDraws(), 3);
}

// A structure too large to merge within a frame is merged on a worker: its plates draw until then (every frame
// shows it as it is), and what is shown at the end are the joined faces of its latest state, not of the state the
// worker read before the mesh changed again.
TEST_F(StructureBatchesTest, AWallMergedOnAWorkerShowsItsPlatesUntilTheJoinedFacesOfItsLatestStateAreReady) {
    stage->MergeInFrameFaces = 0;
    SceneObject* wall = walls[1];
    const Ref<MeshRenderer> renderer = RendererOf(wall);
    Mesh& own = *DestructionManager::FindStructure(wall)->meshFilter->sharedMesh;
    RaycastHit h;
    h.point = wall->transform()->position();
    DestructionManager::instance->DoDamage(h, 0.1f, 0.3f, nullptr, false, false);
    auto frame = [&](int f) {
        ASSERT_LT(f, 600);
        gl->Frame();
        ASSERT_EQ(Drawn(), Own()) << "frame " << f;
    };
    int f = 0;
    for (; DestructionManager::DestructionThreadBusy || !stage->Merging(wall); ++f) ASSERT_NO_FATAL_FAILURE(frame(f));
    // The mesh changes while the worker merges what it was: a corner of its first face moves, as an edit in place
    // would move it.
    own.vertices[0] += Vector3(0, 0.01f, 0);
    own.MarkChanged();
    for (; stage->Merging(wall) || !renderer->standIn() || !renderer->batch() || !renderer->batch()->Covers(*renderer); ++f)
        ASSERT_NO_FATAL_FAILURE(frame(f));
    Mesh fresh;
    ASSERT_TRUE(MergeCoplanarFaces(own, fresh));
    std::vector<drawn::Triangle> shown, expected;
    drawn::AddWhole(*renderer->standIn(), Matrix4x4::identity, shown);
    drawn::AddWhole(fresh, Matrix4x4::identity, expected);
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << "the joined faces are those of the wall as it is now";
}

struct ChangeCase {
    std::string name;
    std::function<void(StructureBatchesTest&, SceneObject* wall)> change;
    int framesAfter;
    bool backInBatch;  // at the end; otherwise it draws itself (or is gone)
};
std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

class StructureBatchesChangeTest : public StructureBatchesTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(StructureBatchesChangeTest, EveryFrameShowsTheStructuresAsTheyAre) {
    SceneObject* wall = walls[1];
    ASSERT_NE(RendererOf(wall)->batch(), nullptr);
    const Ref<MeshRenderer> renderer = RendererOf(wall);
    const auto before = Drawn();
    GetParam().change(*this, wall);
    for (int f = 0; f < GetParam().framesAfter || DestructionManager::DestructionThreadBusy; ++f) {
        ASSERT_LT(f, 300);
        gl->Frame();
        ASSERT_EQ(Drawn(), Own()) << "frame " << f << " after the change";
    }
    EXPECT_NE(Drawn(), before) << "the change shows";
    if (GetParam().backInBatch) {
        ASSERT_TRUE(renderer);
        EXPECT_TRUE(renderer->batch() && renderer->batch()->Covers(*renderer));
        EXPECT_EQ(StructureDraws(), 3);
    } else {
        EXPECT_TRUE(!renderer || !renderer->batch());
        EXPECT_EQ(StructureDraws(), renderer ? 4 : 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StructureBatchesChangeTest,
    ::testing::Values(
        ChangeCase{"Hit",
                   [](StructureBatchesTest&, SceneObject* w) {
                       RaycastHit hit;
                       hit.point = w->transform()->position();
                       DestructionManager::instance->DoDamage(hit, 0.1f, 0.3f, nullptr, false, false);
                   },
                   3, true},
        ChangeCase{"Removed", [](StructureBatchesTest&, SceneObject* w) { Destroy(w); }, 3, false},
        ChangeCase{"Moved", [](StructureBatchesTest&,
                               SceneObject* w) { w->transform()->SetPosition(w->transform()->position() + Vector3(0, 1, 0)); },
                   3, false},
        ChangeCase{"Falls",
                   [](StructureBatchesTest&, SceneObject* w) { w->AddComponent<Rigidbody>(); }, 20, false}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) { return i.param.name; });
}  // namespace
