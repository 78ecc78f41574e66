/*
 * Checks the debug view that draws the navigation mesh and its links as a child object when a key
 * is pressed. The key goes through the input service and real frames, and works only while the
 * engine is in development mode. Whether the mesh is shown is a static flag, shared by all views
 * and therefore by all tests here.
 */
#include "platform/input/InputService.h"
#include "platform/navigation/NavFixture.h"
#include "platform/navigation/NavMeshDebugView.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"

namespace {

class NavMeshDebugViewTest : public NavTest {
protected:
    // The flag outlives the test's objects, so it is cleared before and after each test; otherwise
    // one test's key press would decide what the next one sees.
    void SetUp() override { NavMeshDebugView::shown = false; }
    void TearDown() override { NavMeshDebugView::shown = false; }

    // Down and up each get their own frame, so the view can see the key go down and a later call
    // counts as a new press.
    void Press() {
        auto* input = engine().GetService<InputService>();
        ASSERT_NE(input, nullptr);
        input->QueueKey(NavMeshDebugView::kToggleKey, true);
        env.Frame();
        input->QueueKey(NavMeshDebugView::kToggleKey, false);
        env.Frame();
    }

    // Null means that the child was never made. A mesh that was hidden again still exists and is
    // merely inactive.
    SceneObject* DebugMesh(NavMeshDebugView* v) {
        Transform* t = v->transform()->Find("Navigation Debug Mesh");
        return t ? t->gameObject() : nullptr;
    }
};

TEST_F(NavMeshDebugViewTest, TheKeyShowsAndHidesTheMeshAndItsLinksInTheDevelopmentEnvironment) {
    engine().SetDevelopment(true);
    Ground();
    WallAlongX(-11, 11);
    Surface();
    auto* link = CreateObject("Link")->AddComponent<NavMeshLink>();
    link->startPoint = Vector3(0, 0, -1);
    link->endPoint = Vector3(0, 0, 1);
    SettleBuilds();
    auto* view = CreateObject("View")->AddComponent<NavMeshDebugView>();
    env.Frame();
    EXPECT_EQ(DebugMesh(view), nullptr) << "hidden until asked for";

    Press();
    SceneObject* shown = DebugMesh(view);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->activeSelf());
    const Mesh& m = *shown->GetComponent<MeshFilter>()->mesh();
    ASSERT_FALSE(m.vertices.empty());
    // Polygons and links share one mesh and are told apart by vertex colour, so there must be one
    // colour for each vertex.
    EXPECT_EQ(m.colors.size(), m.vertices.size());
    // The walkable polygons cover the ground on both sides of the wall, a little above it.
    EXPECT_LT(m.bounds().min().x, -9);
    EXPECT_GT(m.bounds().max().x, 9);
    EXPECT_LT(m.bounds().min().z, -9);
    EXPECT_GT(m.bounds().max().z, 9);
    EXPECT_LT(m.bounds().max().y, 1) << "nothing drawn on top of the wall";
    // The link is drawn in its own colour.
    bool linkColour = false;
    for (const Color& c : m.colors) linkColour = linkColour || (c.r > 0.9f && c.b > 0.8f && c.g < 0.5f);
    EXPECT_TRUE(linkColour);

    Press();
    // The pointer from the first press is still used here: hiding deactivates the object and does
    // not destroy it.
    EXPECT_FALSE(shown->activeSelf());
}

TEST_F(NavMeshDebugViewTest, OutsideTheDevelopmentEnvironmentTheKeyDoesNothing) {
    engine().SetDevelopment(false);
    Ground();
    Surface();
    auto* view = CreateObject("View")->AddComponent<NavMeshDebugView>();
    Press();
    EXPECT_EQ(DebugMesh(view), nullptr);
    EXPECT_FALSE(NavMeshDebugView::shown);
}

}  // namespace
