/*
 * Draws the navigation service's debug geometry as one transparent mesh on a helper object. Update
 * handles the toggle key and decides when the picture is out of date; Refresh creates the helper
 * object on first use, fetches the geometry and has BuildMesh rewrite the mesh. Outside
 * development Update returns at once, so nothing is created or drawn by it.
 */
#include "platform/navigation/NavMeshDebugView.h"

#include <memory>

#include "platform/content/ComponentRegistry.h"
#include "platform/input/Input.h"
#include "platform/navigation/NavigationService.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
const auto reg = ComponentType<NavMeshDebugView>("NavMeshDebugView").Field("refreshSeconds", &NavMeshDebugView::refreshSeconds);

constexpr float kLift = 0.05f;   // metres above the mesh, so the floor does not hide it
constexpr float kStrip = 0.05f;  // metres across a line

// Corners must be given in order around the quad. Four vertices serve twelve indices: two
// triangles, then the same two with reversed winding so that the quad shows from both sides. The
// indices are offset by the vertices already present: with 8 in the mesh, the new ones are 8 to
// 11.
void Quad(Mesh& m, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Color& col) {
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (const Vector3* p : {&a, &b, &c, &d}) {
        m.vertices.push_back(*p);
        m.colors.push_back(col);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
}
}  // namespace

// Being thread_local, each thread has its own switch, shared by the views that run on it.
thread_local bool NavMeshDebugView::shown = false;

void NavMeshDebugView::BuildMesh(const NavDebugGeometry& g, Mesh& out) {
    out.Clear();
    const Vector3 up(0, kLift, 0);
    // Three points make a triangle; one or two left over at the end are ignored.
    for (size_t t = 0; t + 2 < g.triangles.size(); t += 3) {
        // Colours are per triangle, not per point: t = 6 is the third triangle and uses colour 2.
        // Triangles beyond the colour list get the default blue.
        Color col = t / 3 < g.triangleColors.size() ? g.triangleColors[t / 3] : Color(0.1f, 0.6f, 0.9f, 0.45f);
        uint32_t base = static_cast<uint32_t>(out.vertices.size());
        for (size_t k = 0; k < 3; ++k) {
            out.vertices.push_back(g.triangles[t + k] + up);
            out.colors.push_back(col);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 1u}) out.indices.push_back(base + i);
    }
    for (const NavDebugGeometry::Line& l : g.lines) {
        // Lines sit at 1.2 times the lift, 0.06 m against 0.05 m, so that they stay clear of the
        // polygons.
        Vector3 a = l.a + up * 1.2f, b = l.b + up * 1.2f;
        Vector3 along = b - a;
        Vector3 side = Vector3::Cross(along, Vector3::up);
        // A vertical or zero-length line has no cross product with up, so there is no direction to
        // normalise; a fixed one stands in.
        if (side.sqrMagnitude() < 1e-8f) side = Vector3::right;
        side = side.normalized() * (kStrip / 2);
        const Vector3 lift(0, kStrip / 2, 0);
        Quad(out, a - side, b - side, b + side, a + side, l.color);  // seen from above
        Quad(out, a - lift, b - lift, b + lift, a + lift, l.color);  // seen from the side
    }
    out.RecalculateBounds();
    out.MarkChanged();
}

void NavMeshDebugView::Refresh() {
    NavigationService* nav = NavigationService::Get();
    if (!nav) return;
    if (!view) {
        SceneObject* o = CreateObject("Navigation Debug Mesh", transform());
        auto* filter = o->AddComponent<MeshFilter>();
        filter->SetMesh(std::make_shared<Mesh>());
        auto* renderer = o->AddComponent<MeshRenderer>();
        auto mat = std::make_shared<Material>();
        mat->name = "Navigation Debug";
        mat->lit = false;
        mat->renderMode = RenderMode::Transparent;
        mat->renderQueue = 100;  // over the scene's other transparent things
        renderer->SetSharedMaterial(mat);
        renderer->castShadows = false;
        renderer->receiveShadows = false;
        view = o;
    }
    // In world space whatever the surface's object does.
    view->transform()->SetPositionAndRotation(Vector3::zero, Quaternion::identity);
    NavDebugGeometry g;
    nav->DebugGeometry(g);
    BuildMesh(g, *view->GetComponent<MeshFilter>()->mesh());
    // Recording the version and restarting the timer here clears both of Update's reasons to
    // refresh again.
    drawnVersion = nav->MeshVersion();
    sinceRefresh = 0;
}

void NavMeshDebugView::Update() {
    Engine* e = Engine::current();
    if (!e || !e->IsDevelopment()) return;
    if (Input::GetKeyDown(kToggleKey)) shown = !shown;
    if (view) view->SetActive(shown);
    if (!shown) return;
    // Unscaled time keeps the agents' paths refreshing while the game's time is slowed or paused.
    sinceRefresh += Time::unscaledDeltaTime;
    NavigationService* nav = NavigationService::Get();
    if (!view || (nav && nav->MeshVersion() != drawnVersion) || sinceRefresh >= refreshSeconds) Refresh();
}

void NavMeshDebugView::OnDestroy() {
    if (view) Destroy(view.get());
}
