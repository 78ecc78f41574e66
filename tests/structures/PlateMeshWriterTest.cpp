#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>

#include "platform/physics/CollisionMesh.h"
#include "platform/render/Mesh.h"
#include "structures/PlateFaceCulling.h"
#include "structures/PlateMeshWriter.h"
#include "structures/PlatePoses.h"

namespace {
using namespace platetest;

// A triangle as drawn: its corners in winding order starting from the smallest, each with normal and uv, rounded
// so that float noise between two ways of placing a box does not count.
using Corner = std::array<long, 8>;
using Triangle = std::array<Corner, 3>;

long Round(float v) { return std::lround(v * 2048.0f); }

std::vector<Triangle> Triangles(const Mesh& m) {
    std::vector<Triangle> out;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = m.indices[t + size_t(k)];
            const Vector3 p = m.vertices[i], n = m.normals[i];
            const Vector2 uv = m.uv[i];
            tri[size_t(k)] = {Round(p.x), Round(p.y), Round(p.z),  Round(n.x),
                              Round(n.y), Round(n.z), Round(uv.x), Round(uv.y)};
        }
        std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the writer made must draw exactly what combining the culled boxes draws, and stand for every plate's box.
void ExpectLikeCombined(const Mesh& written, const CollisionMesh& parts, const Poses& poses,
                        const std::vector<uint8_t>& masks) {
    std::string why;
    ASSERT_TRUE(written.IsValid(&why)) << why;
    const auto reference = Combined(poses, &masks);
    EXPECT_EQ(Triangles(written), Triangles(*reference));
    ASSERT_EQ(parts.boxParts.size(), reference->boxParts.size());
    for (size_t i = 0; i < poses.size(); ++i) {
        const BoxPart& a = parts.boxParts[i];
        const MeshBoxPart& b = reference->boxParts[i];
        EXPECT_LT(Vector3::Distance(a.center, b.center), 1e-4f) << "part " << i;
        EXPECT_LT(Vector3::Distance(a.halfExtents, b.halfExtents), 1e-4f) << "part " << i;
        // The same box: each axis of one lies along an axis of the other.
        for (const Vector3& axis : {Vector3::right, Vector3::up, Vector3::forward})
            EXPECT_GT(std::fabs(Vector3::Dot(a.rotation * axis, b.rotation * axis)), 0.9999f) << "part " << i;
    }
    EXPECT_LT(Vector3::Distance(written.bounds().min(), reference->bounds().min()), 1e-4f);
    EXPECT_LT(Vector3::Distance(written.bounds().max(), reference->bounds().max()), 1e-4f);
    // The collider's bounds are those its parts give.
    CollisionMesh recounted = parts;
    recounted.RecalculateBounds();
    EXPECT_LT(Vector3::Distance(parts.bounds().min(), recounted.bounds().min()), 1e-4f);
    EXPECT_LT(Vector3::Distance(parts.bounds().max(), recounted.bounds().max()), 1e-4f);
    ASSERT_EQ(written.subMeshCount(), 1);
    EXPECT_EQ(written.GetSubMesh(0).indexCount, written.indices.size());
}

// The unit box with its vertices in another order, so that each face lists its corners and triangles differently.
std::shared_ptr<Mesh> ShuffledBox() {
    auto box = Mesh::CreateBox(), out = Mesh::CreateBox();
    std::vector<uint32_t> to(box->vertices.size());
    for (uint32_t i = 0; i < to.size(); ++i) to[i] = (i * 7 + 3) % 24;
    for (size_t i = 0; i < to.size(); ++i) {
        out->vertices[to[i]] = box->vertices[i];
        out->normals[to[i]] = box->normals[i];
        out->uv[to[i]] = box->uv[i];
    }
    for (size_t t = 0; t < box->indices.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) out->indices[t + k] = to[box->indices[t + (k + t / 3) % 3]];
    return out;
}

struct Writing {
    PlateFaceCulling faces;
    PlateMeshWriter writer;
    std::shared_ptr<Mesh> box = Mesh::CreateBox();
    std::vector<uint8_t> masks;

    CollisionMesh parts;

    bool Write(const Poses& poses, Mesh& out) {
        faces.Update(poses, masks);
        return writer.Write(*box, poses, masks, faces.Ids(), faces.RemovedIds(), faces.Generation(), out, parts);
    }
};

TEST(PlateMeshWriter, WritesWhatCombiningTheCulledBoxesDraws) {
    const Quaternion turned = Quaternion::Euler(20, 35, -10);
    Poses mixed = Wall(3, 1.0f);
    Split(mixed, 4);
    Split(mixed, mixed.size() - 1);
    Poses turnedWall = Wall(3, 0.5f);
    for (PlatePose& p : turnedWall) {
        p.position = turned * p.position;
        p.rotation = turned;
    }
    Poses mirrored = Wall(2, 0.5f);
    mirrored[0].scale.x = -mirrored[0].scale.x;  // its faces face the other way round
    mirrored[3].scale.z = -mirrored[3].scale.z;
    const struct {
        const char* name;
        Poses poses;
    } cases[] = {
        {"one plate", {Plate(Vector3(1, 2, 3), Vector3(0.2f, 0.5f, 0.5f))}},
        {"wall", Wall(4, 0.5f)},
        {"big plate beside split pieces", mixed},
        {"turned wall", turnedWall},
        {"mirrored plates", mirrored},
        {"two plates on each other", {Plate({}, Vector3(0.2f, 1, 1)), Plate({}, Vector3(0.2f, 1, 1))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writing w;
        Mesh out;
        ASSERT_TRUE(w.Write(c.poses, out));
        ExpectLikeCombined(out, w.parts, c.poses, w.masks);
    }
}

TEST(PlateMeshWriter, KeptWorkDrawsWhatAFreshWriteDrawsAfterEveryEdit) {
    for (bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "box with its vertices in another order" : "unit box");
        std::mt19937 rng(11);
        Poses plates = Wall(6, 0.8f);
        Writing w;
        if (shuffled) w.box = ShuffledBox();
        Mesh out;
        ASSERT_TRUE(w.Write(plates, out));
        for (int step = 0; step < 150; ++step) {
            const size_t k = std::uniform_int_distribution<size_t>(0, plates.size() - 1)(rng);
            const Edit edits[7] = {Edit::Split,  Edit::Split,     Edit::Split,  Edit::Remove,
                                   Edit::Remove, Edit::Duplicate, Edit::Reorder};
            if (step % 8 < 7)
                Apply(plates, k, edits[step % 8]);
            else if (step % 16 == 7)
                out.MarkChanged();  // someone else writes the mesh: the kept work is void
            else
                w.faces.Clear();  // the face record starts its ids again: likewise
            ASSERT_TRUE(w.Write(plates, out));
            ASSERT_NO_FATAL_FAILURE(ExpectLikeCombined(out, w.parts, plates, w.masks)) << "after step " << step;
            if (HasFailure()) return;
        }
    }
}

TEST(PlateMeshWriter, LeavesOtherCubesAndAnOtherMeshesEditsToTheGeneralWay) {
    Poses wall = Wall(2, 0.5f);
    Writing w;
    Mesh out;
    ASSERT_TRUE(w.Write(wall, out));

    // A box that is not a unit box of six four-cornered faces is refused, and the mesh is left as it is.
    auto notBox = Mesh::CreateBox();
    notBox->isBox = false;
    auto sphere = Mesh::CreateSphere();
    sphere->isBox = true;
    auto stretched = Mesh::CreateBox();
    stretched->vertices[0].x *= 2;
    auto shared = Mesh::CreateBox();
    shared->indices[0] = shared->indices[3];  // a triangle across two corners of another face
    shared->indices[1] = 8;
    for (const auto& box : {notBox, sphere, stretched, shared}) {
        EXPECT_FALSE(PlateMeshWriter::CanWrite(*box));
        const auto before = Triangles(out);
        const uint64_t version = out.version();
        EXPECT_FALSE(
            w.writer.Write(*box, wall, w.masks, w.faces.Ids(), w.faces.RemovedIds(), w.faces.Generation(), out,
                           w.parts));
        EXPECT_EQ(out.version(), version);
        EXPECT_EQ(Triangles(out), before);
    }
    EXPECT_TRUE(PlateMeshWriter::CanWrite(*w.box));

    // After another mesh was combined into it, the next write starts again from nothing and is still right.
    std::string error;
    ASSERT_TRUE(out.CombineMeshes({{w.box, Matrix4x4::identity, -1}}, true, true, error)) << error;
    Split(wall, 0);
    ASSERT_TRUE(w.Write(wall, out));
    ExpectLikeCombined(out, w.parts, wall, w.masks);
}

}  // namespace
