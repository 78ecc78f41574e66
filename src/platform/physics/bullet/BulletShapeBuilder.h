// Builds the Bullet shapes of one collider, world scale baked in, as children placed in the collider's frame.
#pragma once

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Vector3.h"
#include "platform/physics/CollisionMesh.h"

class BulletBoxPool;
class Collider;

struct BuiltColliderShape {
    struct Child {
        btCollisionShape* shape = nullptr;
        btTransform local;  // in the collider object's frame (position already scaled)
        int part = -1;      // box part index, -1 for whole-collider shapes
        float volume = 0;   // cubic metres, for the automatic centre of mass
    };
    std::vector<Child> children;
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    std::vector<btBoxShape> boxes;  // box parts, reserved up front so pointers stay put
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::shared_ptr<const CollisionMesh> mesh;  // keeps triangle data alive for the tree
    bool concave = false;

    void Clear();
};

class BulletShapeBuilder {
public:
    // False (with a warning) when the collider cannot collide: bad sizes or scale, empty mesh, wheel.
    // `movingBody` asks for a shape that suits a non-kinematic body (hull instead of triangles).
    // With `boxes`, a box-part mesh takes its shapes from that pool instead of `out.boxes`.
    static bool Build(const Collider& collider, const Vector3& scale, bool movingBody, BuiltColliderShape& out,
                      BulletBoxPool* boxes = nullptr);
    // One box part under the finite `scale`, exactly as Build makes it: its half extents and its pose in the
    // collider's frame; false when the part is not finite.
    static bool BoxPartChild(const BoxPart& part, const Vector3& scale, btVector3& halfExtents, btTransform& local);
    // Small boxes need a smaller margin than the default, or Bullet shrinks them to nothing.
    static void FitBoxMargin(btBoxShape& box, const btVector3& halfExtents);
};
