// An off-mesh link: lets agents walk between two points the mesh does not join (through a hole, over a gap).
#pragma once

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"

// Ends are in the object's local space; each must lie near the mesh (within half the width, at least the agent
// radius) to connect. Links are placed, changed and removed at run time: changes are taken at the next physics
// step (UpdateLink asks for that explicitly; moves of the object are noticed as well). Agents cross a link in a
// straight line at their current speed and report isOnOffMeshLink meanwhile.
class NavMeshLink final : public Behaviour {
public:
    Vector3 startPoint{0, 0, -1};
    Vector3 endPoint{0, 0, 1};
    float width = 0;           // metres across
    bool bidirectional = true;  // false: from start to end only
    float costModifier = -1;   // > 0: the cost of crossing is its length times this; otherwise its length
    int area = 0;              // reserved for area types; 0 is walkable

    void UpdateLink();
    void SetWidth(float value) { width = value; UpdateLink(); }
    Vector3 WorldStart() const;
    Vector3 WorldEnd() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};
