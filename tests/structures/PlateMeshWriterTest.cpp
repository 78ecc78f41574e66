#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

namespace {
// Box parts as a set: the edits move parts about, a fresh write lists them in plate order.
std::vector<std::array<float, 10>> PartSet(const std::vector<BoxPart>& parts) {
    std::vector<std::array<float, 10>> out;
    for (const BoxPart& p : parts)
        out.push_back({p.center.x, p.center.y, p.center.z, p.halfExtents.x, p.halfExtents.y, p.halfExtents.z,
                       p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
    std::sort(out.begin(), out.end());
    return out;
}

// What a hit does to the plate list, as lists of changes: plates gone (by position in the list) and plates made.
struct Change {
    std::vector<size_t> gone;
    Poses made;
};

Change SplitAt(const Poses& p, size_t k) {
    Poses quarters = {p[k]};
    Split(quarters, 0);
    return {{k}, quarters};
}
}  // namespace

TEST(PlateMeshWriter, EditsDrawAndCollideAsAFreshWriteOfTheSamePlates) {
    std::mt19937 rng(23);
    Poses plates = Wall(6, 0.8f);
    plates.push_back(plates[7]);  // two plates in one place: the second takes part once the first goes
    PlateFaceCulling faces;
    PlateMeshWriter writer;
    auto box = Mesh::CreateBox();
    Mesh out;
    // The collider's two meshes taken by turns, and the parts the collider last took.
    std::array<CollisionMesh, 2> buffers;
    std::vector<uint8_t> masks;
    auto writeAll = [&] {
        faces.Update(plates, masks);
        ASSERT_TRUE(writer.Write(*box, plates, masks, faces.Ids(), faces.RemovedIds(), faces.Generation(), out,
                                 buffers[0]));
    };
    ASSERT_NO_FATAL_FAILURE(writeAll());
    std::vector<uint32_t> ids = faces.Ids();
    CollisionMesh taken = buffers[0];
    size_t turn = 1;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        size_t k = std::uniform_int_distribution<size_t>(0, plates.size() - 1)(rng);
        Change c;
        switch (step % 5) {
            case 0: case 1: c = SplitAt(plates, k); break;
            case 2: c = SplitAt(plates, k), c.gone.push_back((k + 5) % plates.size()); break;
            case 3: {
                // Every other time the plate that reaches farthest along z: the bounds may shrink.
                if (step % 2) {
                    k = 0;
                    for (size_t i = 1; i < plates.size(); ++i)
                        if (plates[i].position.z + plates[i].scale.z > plates[k].position.z + plates[k].scale.z) k = i;
                }
                c.gone = {k};
                break;
            }
            default: c.made = {plates[k]}; break;  // one more on top of another
        }
        std::sort(c.gone.begin(), c.gone.end());
        c.gone.erase(std::unique(c.gone.begin(), c.gone.end()), c.gone.end());
        std::vector<uint32_t> goneIds, madeIds;
        for (size_t g : c.gone) goneIds.push_back(ids[g]);
        for (size_t g = c.gone.size(); g-- > 0;) {
            plates.erase(plates.begin() + std::ptrdiff_t(c.gone[g]));
            ids.erase(ids.begin() + std::ptrdiff_t(c.gone[g]));
        }
        if (plates.empty() && c.made.empty()) break;
        ASSERT_TRUE(faces.Edit(goneIds, c.made, madeIds));
        plates.insert(plates.end(), c.made.begin(), c.made.end());
        ids.insert(ids.end(), madeIds.begin(), madeIds.end());

        if (step % 17 == 16) {
            // Someone else wrote the mesh: the edits cannot follow on, and a write of every plate takes over.
            out.MarkChanged();
            EXPECT_FALSE(writer.WriteEdits(*box, faces, out, buffers[turn]));
            ASSERT_NO_FATAL_FAILURE(writeAll());
            ids = faces.Ids();
            taken = buffers[0];
            turn = 1;
            continue;
        }
        CollisionMesh& target = buffers[turn];
        turn ^= 1;
        ASSERT_TRUE(writer.WriteEdits(*box, faces, out, target));
        // The parts differ from those the collider took only where the mesh says.
        ASSERT_EQ(target.editedFrom, taken.serial);
        ASSERT_TRUE(std::is_sorted(target.editedParts.begin(), target.editedParts.end()));
        std::vector<BoxPart> followed = taken.boxParts;
        followed.resize(target.boxParts.size());
        for (uint32_t j : target.editedParts) {
            ASSERT_LT(j, target.boxParts.size());
            followed[j] = target.boxParts[j];
        }
        ASSERT_EQ(PartSet(followed), PartSet(target.boxParts)) << "a part changed that the mesh does not name";
        // A part said to have moved is the part that index held, each index given at most once.
        ASSERT_EQ(target.editedOrigins.size(), target.editedParts.size());
        std::vector<uint32_t> origins;
        for (size_t e = 0; e < target.editedParts.size(); ++e) {
            const uint32_t from = target.editedOrigins[e];
            if (from == UINT32_MAX) continue;
            ASSERT_LT(from, taken.boxParts.size());
            ASSERT_EQ(std::memcmp(&taken.boxParts[from], &target.boxParts[target.editedParts[e]], sizeof(BoxPart)), 0)
                << "part " << target.editedParts[e] << " from " << from;
            origins.push_back(from);
        }
        std::sort(origins.begin(), origins.end());
        ASSERT_TRUE(std::adjacent_find(origins.begin(), origins.end()) == origins.end());
        for (size_t j = 0; j < followed.size(); ++j)
            ASSERT_EQ(std::memcmp(&followed[j], &target.boxParts[j], sizeof(BoxPart)), 0) << "part " << j;
        taken = target;

        // And all of it is what a fresh write of the same plates makes, bit for bit but for the order.
        PlateFaceCulling freshFaces;
        PlateMeshWriter freshWriter;
        Mesh freshOut;
        CollisionMesh freshParts;
        std::vector<uint8_t> freshMasks;
        freshFaces.Update(plates, freshMasks);
        ASSERT_TRUE(freshWriter.Write(*box, plates, freshMasks, freshFaces.Ids(), freshFaces.RemovedIds(),
                                      freshFaces.Generation(), freshOut, freshParts));
        std::string why;
        ASSERT_TRUE(out.IsValid(&why)) << why;
        EXPECT_EQ(Triangles(out), Triangles(freshOut));
        EXPECT_EQ(PartSet(target.boxParts), PartSet(freshParts.boxParts));
        EXPECT_EQ(out.bounds().min(), freshOut.bounds().min());
        EXPECT_EQ(out.bounds().max(), freshOut.bounds().max());
        EXPECT_EQ(target.bounds().min(), freshParts.bounds().min());
        EXPECT_EQ(target.bounds().max(), freshParts.bounds().max());
        if (HasFailure()) return;
    }
}
