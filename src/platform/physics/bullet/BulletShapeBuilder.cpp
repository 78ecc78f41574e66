/*
 * Turns a collider and its scale into Bullet shapes, each listed as a child with its local
 * transform, part index and volume. Build handles one collider kind per case: primitives give one
 * shape, a mesh with box parts gives a box per usable part, and other meshes become a convex hull
 * or a static triangle tree. Children hold raw pointers, so the result also keeps the shapes it
 * owns and the mesh data they read. False means there is no shape to use, and bad numbers in a
 * primitive or a triangle mesh are logged as well.
 */
#include "platform/physics/bullet/BulletShapeBuilder.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/bullet/BulletBoxPool.h"
#include "platform/physics/bullet/BulletMath.h"

namespace {
// The floor for half extents and radii, so that a flat or zero-sized collider still has some
// thickness.
constexpr float kMinExtent = 1e-4f;
constexpr float kPi = 3.14159265f;

// Small boxes need a smaller margin than the default, or Bullet shrinks them to nothing.
void FitMargin(btConvexInternalShape& shape, float smallestHalfExtent) {
    // A quarter of the smallest half extent, held between 0.0005 and 0.04: 0.1 gives 0.025, and 1
    // gives 0.04.
    shape.setMargin(std::min(0.04f, std::max(0.0005f, smallestHalfExtent * 0.25f)));
}

Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Plates of a structure mostly share one turn: its basis is worked out once while it repeats.
struct TurnCache {
    // The rotation as the part gave it, before normalising, so that the next part can be compared
    // with it directly.
    Quaternion of;
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    bool valid = false;
};

// `s` is the absolute value of the finite `scale`.
bool PartChild(const BoxPart& p, const Vector3& scale, const Vector3& s, bool uniform, TurnCache& turn,
               btVector3& halfExtents, btTransform& local) {
    // Refused before anything is written, so on false the outputs keep their old values.
    if (!IsFinite(p.center) || !IsFinite(p.halfExtents) || !IsFinite(p.rotation)) return false;
    // Under non-uniform scale a rotated part is scaled along its own axes: exact for axis-aligned parts.
    Vector3 he = Vector3::Scale(Abs(p.halfExtents), s);
    if (!uniform) {
        // Each local axis grows by the scale weighted with where that axis points. With scale (2,
        // 1, 1) and a quarter turn about z, local x points along y and grows by 1, while local y
        // grows by 2.
        Vector3 ax = Abs(p.rotation * Vector3::right), ay = Abs(p.rotation * Vector3::up),
                az = Abs(p.rotation * Vector3::forward);
        he = Vector3(std::fabs(p.halfExtents.x) * Vector3::Dot(ax, s), std::fabs(p.halfExtents.y) * Vector3::Dot(ay, s),
                     std::fabs(p.halfExtents.z) * Vector3::Dot(az, s));
    }
    he = Vector3::Max(he, Vector3(kMinExtent, kMinExtent, kMinExtent));
    halfExtents = ToBt(he);
    // Compared exactly: a slightly different rotation merely costs a new basis and cannot reuse a
    // wrong one.
    if (!turn.valid || p.rotation.x != turn.of.x || p.rotation.y != turn.of.y || p.rotation.z != turn.of.z ||
        p.rotation.w != turn.of.w) {
        turn.basis.setRotation(ToBt(Quaternion::Normalize(p.rotation)));
        turn.of = p.rotation;
        turn.valid = true;
    }
    // The centre takes the signed scale, the extents its absolute value: under a scale of -2 a
    // centre at 3 moves to -6, while a half extent of 1 becomes 2.
    local = btTransform(turn.basis, ToBt(Vector3::Scale(p.center, scale)));
    return true;
}

btTransform Offset(const Vector3& center, const Vector3& scale) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(ToBt(Vector3::Scale(center, scale)));
    return t;
}

// Always false, so that Build can log and leave in one statement.
bool Refuse(const Collider& c, const char* why) {
    Log::Warning(std::string("Collider refused: ") + why, c.gameObject());
    return false;
}
}  // namespace

bool BulletShapeBuilder::BoxPartChild(const BoxPart& part, const Vector3& scale, btVector3& halfExtents,
                                      btTransform& local) {
    // Kept between calls and across colliders, which works because the cached basis depends on the
    // rotation alone and not on the scale.
    thread_local TurnCache turn;  // the parts of one update mostly share a turn too
    const Vector3 s = Abs(scale);
    return PartChild(part, scale, s, s.x == s.y && s.y == s.z, turn, halfExtents, local);
}

void BulletShapeBuilder::FitBoxMargin(btBoxShape& box, const btVector3& halfExtents) {
    FitMargin(box, std::min({float(halfExtents.x()), float(halfExtents.y()), float(halfExtents.z())}));
}

void BuiltColliderShape::Clear() {
    // Users go before what they use: the children point at the shapes, the tree shape reads the
    // triangle array, and that array points into the mesh.
    children.clear();
    owned.clear();
    boxes.clear();
    triangles.reset();
    mesh.reset();
    concave = false;
}

bool BulletShapeBuilder::Build(const Collider& collider, const Vector3& scale, bool movingBody, BuiltColliderShape& out,
                               BulletBoxPool* boxes) {
    // Emptied first, so a collider that yields no shape does not leave the previous children
    // behind.
    out.Clear();
    if (!IsFinite(scale)) return Refuse(collider, "non-finite scale");
    Vector3 s = Abs(scale);
    switch (collider.kind()) {
    case ColliderKind::Box: {
        auto& box = static_cast<const BoxCollider&>(collider);
        if (!IsFinite(box.size) || !IsFinite(box.center)) return Refuse(collider, "non-finite box size or centre");
        // `size` is the full width while Bullet wants half: size 2 under scale 3 gives a half
        // extent of 3.
        Vector3 he = Vector3::Scale(Abs(box.size), s) * 0.5f;
        he = Vector3::Max(he, Vector3(kMinExtent, kMinExtent, kMinExtent));
        auto shape = std::make_unique<btBoxShape>(ToBt(he));
        FitMargin(*shape, std::min({he.x, he.y, he.z}));
        // Part -1 marks a shape that is not a box part. The raw pointer stays valid after the move
        // below, because only ownership changes hands.
        out.children.push_back({shape.get(), Offset(box.center, scale), -1, 8 * he.x * he.y * he.z});
        out.owned.push_back(std::move(shape));
        return true;
    }
    case ColliderKind::Sphere: {
        auto& sphere = static_cast<const SphereCollider&>(collider);
        if (!std::isfinite(sphere.radius) || !IsFinite(sphere.center))
            return Refuse(collider, "non-finite sphere radius or centre");
        // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under (1, 3, 2)
        // becomes 1.5.
        float r = std::max(kMinExtent, std::fabs(sphere.radius) * std::max({s.x, s.y, s.z}));
        auto shape = std::make_unique<btSphereShape>(r);
        out.children.push_back({shape.get(), Offset(sphere.center, scale), -1, 4.0f / 3.0f * kPi * r * r * r});
        out.owned.push_back(std::move(shape));
        return true;
    }
    case ColliderKind::Capsule: {
        auto& cap = static_cast<const CapsuleCollider&>(collider);
        if (!std::isfinite(cap.radius) || !std::isfinite(cap.height) || !IsFinite(cap.center))
            return Refuse(collider, "non-finite capsule size or centre");
        int axis = std::clamp(cap.direction, 0, 2);
        // The radius follows the larger of the two scales across the capsule's axis; the height
        // follows the scale along it.
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = std::max(kMinExtent, std::fabs(cap.radius) * across);
        float h = std::fabs(cap.height) * s[axis];
        // The collider's height includes the caps, Bullet's does not: height 2 with radius 0.5
        // leaves 1. A height below the diameter leaves 0, in effect a sphere.
        float cylinder = std::max(0.0f, h - 2 * r);
        std::unique_ptr<btCollisionShape> shape;
        if (axis == 0)
            shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (axis == 1)
            shape = std::make_unique<btCapsuleShape>(r, cylinder);
        else
            shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        float volume = kPi * r * r * cylinder + 4.0f / 3.0f * kPi * r * r * r;
        out.children.push_back({shape.get(), Offset(cap.center, scale), -1, volume});
        out.owned.push_back(std::move(shape));
        return true;
    }
    case ColliderKind::Mesh: {
        auto& mc = static_cast<const MeshCollider&>(collider);
        const auto& mesh = mc.sharedMesh();
        if (!mesh) return false;  // no mesh yet: nothing to collide with, not an error
        // Box parts take precedence: when there are any, the mesh's triangles are not looked at.
        if (!mesh->boxParts.empty()) {
            // Children point into out.boxes, so it must not grow and move its elements. One slot
            // per part is the most it can need.
            if (!boxes) out.boxes.reserve(mesh->boxParts.size());
            out.children.reserve(mesh->boxParts.size());
            const bool uniform = s.x == s.y && s.y == s.z;
            // Structures repeat a handful of plate sizes: parts of equal extents share one Bullet box, which
            // saves building and touching thousands of shapes on every rebuild of a large structure.
            constexpr size_t kShareWindow = 16;
            std::vector<btVector3> extentsOf;  // beside out.boxes: the half extents each was made for
            TurnCache turn;
            for (size_t i = 0; i < mesh->boxParts.size(); ++i) {
                btVector3 he;
                btTransform t;
                // A part with non-finite numbers is skipped alone. Later parts keep their index in
                // boxParts, as `i` goes on counting.
                if (!PartChild(mesh->boxParts[i], scale, s, uniform, turn, he, t)) continue;
                btBoxShape* shared = nullptr;
                if (boxes) {
                    shared = boxes->Acquire(he);
                } else {
                    // Looks back over the 16 sizes made last. A size seen before that gets another
                    // box, which costs memory but changes no collision.
                    for (size_t k = extentsOf.size(); k > 0 && extentsOf.size() - k < kShareWindow; --k)
                        if (extentsOf[k - 1] == he) {
                            shared = &out.boxes[k - 1];
                            break;
                        }
                    if (!shared) {
                        // Pushed together with its box, so that one index serves both lists.
                        extentsOf.push_back(he);
                        out.boxes.emplace_back(he);
                        shared = &out.boxes.back();
                        FitBoxMargin(*shared, he);
                    }
                }
                out.children.push_back({shared, t, int(i), float(8 * he.x() * he.y() * he.z())});
            }
            return !out.children.empty();
        }
        if (mesh->indices.size() < 3 || mesh->vertices.empty()) return false;
        // Meshes filled in code may carry bad data; Bullet would read out of bounds or compute with NaN.
        for (uint32_t i : mesh->indices) {
            // The range is checked first, since the next test reads the vertex. Vertices that no
            // index uses are not checked here, which is why the hull filters its points again.
            if (i >= mesh->vertices.size()) return Refuse(collider, "mesh with indices out of range");
            if (!IsFinite(mesh->vertices[i]))
                return Refuse(collider, "mesh with non-finite vertices (CollisionMesh::Sanitize drops them)");
        }
        if (mesh->indices.size() % 3 != 0) return Refuse(collider, "mesh whose index count is not a multiple of 3");
        Bounds b = mesh->bounds();
        // The volume of the scaled bounding box stands for the mesh's own, with a floor so that a
        // flat mesh does not come out as zero.
        float volume = std::max(1e-6f, b.size().x * s.x * b.size().y * s.y * b.size().z * s.z);
        // Bullet's static triangle tree is not meant for moving bodies, so those get the hull even
        // when the collider did not ask for one.
        if (mc.convex || movingBody) {
            if (!mc.convex)
                Log::Warning("A triangle mesh collider on a moving body collides as its convex hull", collider.gameObject());
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false puts off the bounds, which are worked out once after the last point
            // instead of after each.
            for (const Vector3& v : mesh->vertices)
                if (IsFinite(v)) hull->addPoint(ToBt(Vector3::Scale(v, scale)), false);
            hull->recalcLocalAabb();
            if (hull->getNumPoints() > 64) hull->optimizeConvexHull();
            hull->setMargin(0.01f);
            btTransform t;
            t.setIdentity();
            out.children.push_back({hull.get(), t, -1, volume});
            out.owned.push_back(std::move(hull));
            return true;
        }
        // Held by the result because the array below points straight into the mesh's indices and
        // vertices without copying them.
        out.mesh = mesh;
        out.triangles = std::make_unique<btTriangleIndexVertexArray>();
        btIndexedMesh part;
        part.m_numTriangles = int(mesh->indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
        part.m_triangleIndexStride = 3 * sizeof(uint32_t);
        part.m_numVertices = int(mesh->vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
        part.m_vertexStride = sizeof(Vector3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        out.triangles->addIndexedMesh(part, PHY_INTEGER);
        auto tree = std::make_unique<btBvhTriangleMeshShape>(out.triangles.get(), true, true);
        btCollisionShape* shape = tree.get();
        out.owned.push_back(std::move(tree));
        // The tree is built unscaled and wrapped when a scale applies. The wrapper refers to the
        // tree, so both go into `owned`, and the child points at the outermost shape.
        if (scale != Vector3::one) {
            auto scaled = std::make_unique<btScaledBvhTriangleMeshShape>(
                static_cast<btBvhTriangleMeshShape*>(shape), ToBt(scale));
            shape = scaled.get();
            out.owned.push_back(std::move(scaled));
        }
        btTransform t;
        t.setIdentity();
        out.children.push_back({shape, t, -1, volume});
        // Set for this kind of shape alone; every other result is made of convex shapes.
        out.concave = true;
        return true;
    }
    case ColliderKind::Wheel:
        return false;  // wheels are suspension rays of their vehicle, not shapes
    }
    return false;
}
