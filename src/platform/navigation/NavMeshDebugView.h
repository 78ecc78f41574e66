// The navigation mesh drawn over the scene for map makers, in the development environment only: walkable
// polygons, their outer edges, links, carving obstacles and agents' paths. A key shows and hides it.
#pragma once

#include <cstdint>

#include "platform/input/KeyCode.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Mesh;
class SceneObject;
struct NavDebugGeometry;

class NavMeshDebugView final : public Behaviour {
public:
    static constexpr KeyCode kToggleKey = KeyCode::F3;
    // Shown or not, for the whole session of this peer (it stays as set across map loads).
    static thread_local bool shown;

    float refreshSeconds = 0.2f;  // agents' paths are redrawn this often; the mesh when it changes

    // Triangles (both faces) for the polygons, raised a little, and thin crossed strips for the lines.
    static void BuildMesh(const NavDebugGeometry& g, Mesh& out);
    void Refresh();

private:
    void Update() override;
    void OnDestroy() override;

    Ref<SceneObject> view;
    uint64_t drawnVersion = 0;
    float sinceRefresh = 0;
};
