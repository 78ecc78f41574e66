/*
 * Combines boxes, spheres and compounds with CombineMeshes and holds the output against the
 * sources and matrices, or against a fresh combine. Instances go in as a list of mesh, matrix and
 * sub-mesh index, and their vertices come out in list order, so a test finds a box's share by
 * offset, 24 vertices to a box. A target mesh carries its arrays, box parts and version from one
 * combine to the next. The recombine, failure and colour tests therefore fill the target first,
 * then check that a second call leaves nothing stale or half written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/render/Mesh.h"
#include "support/ExpectNear.h"
#include "support/MeshRuns.h"

namespace {
}  // namespace

TEST(Mesh, CombineAppliesMatricesIntoOneSubMeshAndRecordsBoxParts) {
    auto box = Mesh::CreateBox();
    ASSERT_TRUE(box->isBox);
    // The three plates go from no change at all, through a quarter turn with uneven scale, to a
    // turn about all three axes, so that a mistake in the order of scale, rotation and translation
    // shows.
    struct Plate {
        Vector3 pos;
        Vector3 euler;
        Vector3 scale;
    } plates[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{5, 1, -2}, {0, 90, 0}, {2, 0.5f, 0.1f}},
        {{-3, 2, 4}, {30, 45, 10}, {0.25f, 3, 1}},
    };
    std::vector<CombineInstance> instances;
    for (const Plate& p : plates)
        instances.push_back({box, Matrix4x4::TRS(p.pos, Quaternion::Euler(p.euler), p.scale)});
    Mesh combined;
    std::string error;
    ASSERT_TRUE(combined.CombineMeshes(instances, true, true, error)) << error;
    EXPECT_EQ(combined.vertices.size(), box->vertices.size() * 3);
    EXPECT_EQ(combined.indices.size(), box->indices.size() * 3);
    ASSERT_EQ(combined.subMeshCount(), 1);
    EXPECT_EQ(combined.GetSubMesh(0).indexCount, combined.indices.size());
    EXPECT_TRUE(combined.IsValid());
    // The result as a whole is no longer one box, even though each of its parts is; the shape now
    // lives in `boxParts`.
    EXPECT_FALSE(combined.isBox);
    ASSERT_EQ(combined.boxParts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Plate& p = plates[i];
        const MeshBoxPart& part = combined.boxParts[i];
        ExpectNear(part.center, p.pos);
        // The source box has sides of length 1, so half the scale is the half extent: (2, 0.5,
        // 0.1) gives (1, 0.25, 0.05).
        ExpectNear(part.halfExtents, p.scale * 0.5f);
        EXPECT_LT(Quaternion::Angle(part.rotation, Quaternion::Euler(p.euler)), 0.05f);
        // Every vertex of the plate lies on its box's surface.
        Matrix4x4 inv = Matrix4x4::TRS(part.center, part.rotation, part.halfExtents * 2).inverse();
        // Plate i owns vertices i * 24 up to (i + 1) * 24. The inverse takes them back to the unit
        // box, where a point on the surface has 0.5 as its largest absolute coordinate, whichever
        // face it is on.
        for (size_t v = i * 24; v < (i + 1) * 24; ++v) {
            Vector3 local = inv.MultiplyPoint3x4(combined.vertices[v]);
            float m = std::max(std::fabs(local.x), std::max(std::fabs(local.y), std::fabs(local.z)));
            EXPECT_NEAR(m, 0.5f, 1e-4f);
        }
    }
    // Normals stay unit length and face outwards even under non-uniform scale.
    for (size_t v = 0; v < combined.vertices.size(); ++v) {
        EXPECT_NEAR(combined.normals[v].magnitude(), 1, 1e-4f);
        const MeshBoxPart& part = combined.boxParts[v / 24];
        // A normal that points away from the box's centre has a positive dot product with the way
        // from centre to vertex. Dividing by 24 finds the box: vertex 50 belongs to part 2.
        EXPECT_GT(Vector3::Dot(combined.normals[v], combined.vertices[v] - part.center), 0);
    }
    // Combining a combined mesh again keeps its parts, moved by the new matrix.
    auto first = std::make_shared<Mesh>(combined);
    Mesh twice;
    ASSERT_TRUE(twice.CombineMeshes({{first, Matrix4x4::Translate({0, 10, 0})}}, true, true, error));
    ASSERT_EQ(twice.boxParts.size(), 3u);
    // The plate at (5, 1, -2) must be at (5, 11, -2) after the second combine.
    ExpectNear(twice.boxParts[1].center, plates[1].pos + Vector3(0, 10, 0));
}

// A repeat combine into the same mesh reuses what it wrote before; whatever changed, it must match a fresh combine.
TEST(Mesh, RecombiningAfterAnEditMatchesAFreshCombine) {
    struct Sources {
        std::shared_ptr<Mesh> box, compound, sphere;
    };
    using Edit = std::function<void(Sources&, std::vector<CombineInstance>&, bool& merge, Mesh& target)>;
    // x also sets the depth and the turn, so plates with different x never share a matrix: x = 4,
    // y = 1 puts one at (4, 1, 2), turned by 40 degrees. Output taken from the wrong plate then
    // differs.
    auto plate = [](const std::shared_ptr<Mesh>& mesh, float x, float y) {
        return CombineInstance{mesh, Matrix4x4::TRS({x, y, 0.5f * x}, Quaternion::Euler(0, 10 * x, 0), {0.2f, 0.3f, 0.3f})};
    };
    struct Case {
        const char* name;
        Edit edit;
        bool withSphere = false;  // meshes of differing vertex counts, so moved output needs new index bases
    } cases[] = {
        {"nothing changed", [](Sources&, auto&, bool&, Mesh&) {}},
        {"plates appended", [&](Sources& s, auto& in, bool&, Mesh&) {
             for (int k = 0; k < 4; ++k) in.push_back(plate(s.box, 9 + k, -1));
         }},
        {"plate removed in the middle", [](Sources&, auto& in, bool&, Mesh&) { in.erase(in.begin() + 3); }},
        {"last plate removed", [](Sources&, auto& in, bool&, Mesh&) { in.pop_back(); }},
        {"a split: plates gone from the middle, their pieces at the end", [&](Sources& s, auto& in, bool&, Mesh&) {
             // The later plate goes first, so that 1 and 2 still mean the original plates. Eight
             // instances less three plus four leaves nine.
             in.erase(in.begin() + 5);
             in.erase(in.begin() + 1, in.begin() + 3);
             for (int k = 0; k < 4; ++k) in.push_back(plate(s.box, 0.5f * k, 4));
         }},
        {"a split among meshes of differing sizes", [&](Sources& s, auto& in, bool&, Mesh&) {
             // The sphere at 4 and the compound at 6 move up by two places, and their vertices by
             // 48. Indices reused from the earlier output must be lowered by 48 to match.
             in.erase(in.begin() + 1, in.begin() + 3);
             for (int k = 0; k < 4; ++k) in.push_back(plate(s.box, 0.5f * k, 4));
         }, true},
        {"plate inserted at the front", [&](Sources& s, auto& in, bool&, Mesh&) {
             in.insert(in.begin(), plate(s.box, -3, 0));
         }},
        {"first and last swapped", [](Sources&, auto& in, bool&, Mesh&) { std::swap(in.front(), in.back()); }},
        {"every plate removed", [](Sources&, auto& in, bool&, Mesh&) { in.clear(); }},
        {"first plate moved", [](Sources&, auto& in, bool&, Mesh&) { in[0].transform = Matrix4x4::Translate({0, 7, 0}); }},
        {"a middle plate rescaled", [](Sources&, auto& in, bool&, Mesh&) {
             // Multiplied on the right, the scale acts in the plate's own axes before its
             // rotation, so the plate is stretched but not sheared and remains a box.
             in[4].transform = in[4].transform * Matrix4x4::Scale({2, 1, 1});
         }},
        {"a plate swapped for a compound", [](Sources& s, auto& in, bool&, Mesh&) { in[2].mesh = s.compound; }},
        {"one sub-mesh of a compound", [](Sources& s, auto& in, bool&, Mesh&) {
             in[5].mesh = s.compound;
             // The compound is built unmerged below, so it has two sub-meshes; number 1 is the box
             // shifted by 1 along x.
             in[5].subMeshIndex = 1;
         }},
        {"source mesh edited in place", [](Sources& s, auto&, bool&, Mesh&) {
             // The instance list still holds the same pointer and matrix here; only the source's
             // contents and version tell that the earlier output is out of date.
             s.box->uv[0] = Vector2(0.25f, 0.75f);
             s.box->MarkChanged();
         }},
        {"a sphere joins, so no box parts", [](Sources& s, auto& in, bool&, Mesh&) {
             in.insert(in.begin() + 1, {s.sphere, Matrix4x4::Translate({0, 0, 3})});
         }},
        {"sub-meshes kept apart", [](Sources&, auto&, bool& merge, Mesh&) { merge = false; }},
        {"target cleared", [](Sources&, auto&, bool&, Mesh& target) { target.Clear(); }},
        {"target emptied without notice", [](Sources&, auto&, bool&, Mesh& target) {
             // Cuts the vertices in the middle of the second box (24 + 6) and leaves the version
             // alone, so a combine that trusted the version to vouch for its earlier output would
             // reuse arrays that no longer fit together.
             target.vertices.resize(30);
             target.boxParts.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because an edit may change a source mesh and would otherwise
        // affect the cases after it.
        Sources s{Mesh::CreateBox(), std::make_shared<Mesh>(), Mesh::CreateSphere(6, 4)};
        std::string error;
        ASSERT_TRUE(s.compound->CombineMeshes({{s.box}, {s.box, Matrix4x4::Translate({1, 0, 0})}}, false, true, error));
        std::vector<CombineInstance> instances;
        for (int k = 0; k < 8; ++k) instances.push_back(plate(s.box, float(k), float(k % 3)));
        // The list always holds a mesh of two sub-meshes near its end, so edits ahead of it have
        // to move 48 vertices as one instance.
        instances[6].mesh = s.compound;
        if (c.withSphere) instances[4].mesh = s.sphere;
        bool merge = true;
        Mesh reused;
        ASSERT_TRUE(reused.CombineMeshes(instances, merge, true, error)) << error;
        const uint64_t before = reused.version();
        // Copied before the edit, since some edits clear or cut the target itself. When
        // ChangesSince answers false there are no runs to check, and the comparison with `fresh`
        // below has to do alone.
        const Mesh old = reused;  // as a GPU copy holds it
        c.edit(s, instances, merge, reused);
        ASSERT_TRUE(reused.CombineMeshes(instances, merge, true, error)) << error;
        EXPECT_NE(reused.version(), before);  // renderers must upload even an unchanged result
        // What the combine names as changed is all a GPU copy of the old result takes.
        if (MeshChanges changes; reused.ChangesSince(before, changes)) ExpectRunsCover(old, reused, changes);
        // Starts empty, so it has no earlier output to reuse and serves as the reference.
        Mesh fresh;
        ASSERT_TRUE(fresh.CombineMeshes(instances, merge, true, error)) << error;
        EXPECT_TRUE(reused.vertices == fresh.vertices);
        EXPECT_TRUE(reused.normals == fresh.normals);
        EXPECT_TRUE(reused.uv == fresh.uv);
        EXPECT_EQ(reused.indices, fresh.indices);
        ASSERT_EQ(reused.subMeshes.size(), fresh.subMeshes.size());
        for (size_t k = 0; k < fresh.subMeshes.size(); ++k) {
            // Equal index arrays are not enough: with wrong sub-mesh ranges the right triangles
            // would be split over the wrong materials.
            EXPECT_EQ(reused.subMeshes[k].indexStart, fresh.subMeshes[k].indexStart);
            EXPECT_EQ(reused.subMeshes[k].indexCount, fresh.subMeshes[k].indexCount);
        }
        ASSERT_EQ(reused.boxParts.size(), fresh.boxParts.size());
        for (size_t k = 0; k < fresh.boxParts.size(); ++k) {
            EXPECT_TRUE(reused.boxParts[k].center == fresh.boxParts[k].center);
            EXPECT_TRUE(reused.boxParts[k].halfExtents == fresh.boxParts[k].halfExtents);
            const Quaternion a = reused.boxParts[k].rotation, b = fresh.boxParts[k].rotation;
            // Compared by component, with no tolerance: even a quaternion of opposite sign, which
            // is the same rotation, would count as a difference.
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
        }
        EXPECT_TRUE(reused.bounds().center == fresh.bounds().center);
        EXPECT_TRUE(reused.bounds().extents == fresh.bounds().extents);
        EXPECT_TRUE(reused.IsValid());
    }
}

TEST(Mesh, PartsAreOnlyRecordedWhenEveryInstanceIsABox) {
    auto box = Mesh::CreateBox();
    auto sphere = Mesh::CreateSphere();
    Mesh m;
    std::string error;
    ASSERT_TRUE(m.CombineMeshes({{box}, {sphere}}, true, true, error));
    EXPECT_TRUE(m.boxParts.empty());  // a compound of boxes would not be the drawn shape
    ASSERT_TRUE(m.CombineMeshes({{box}, {box, Matrix4x4::Translate({2, 0, 0})}}, false, true, error));
    EXPECT_EQ(m.boxParts.size(), 2u);
    EXPECT_EQ(m.subMeshCount(), 2);  // sub-meshes kept apart when not merged
}

TEST(Mesh, FailedCombineLeavesTheMeshAsItWas) {
    auto box = Mesh::CreateBox();
    auto broken = std::make_shared<Mesh>();
    broken->vertices = {{0, 0, 0}};
    // With a single vertex, 0 is the only index in range, so 7 points past the end.
    broken->indices = {0, 0, 7};
    // In the first two cases a good box comes before the bad instance, so a combine that wrote as
    // it went would already have changed the target. The third asks for sub-mesh 3 of a box that
    // has only one.
    struct Case {
        std::vector<CombineInstance> instances;
        const char* fragment;
    } cases[] = {
        {{{box}, {nullptr}}, "no mesh"},
        {{{box}, {broken}}, "index out of range"},
        {{{box, Matrix4x4::identity, 3}}, "sub-mesh"},
    };
    for (const Case& c : cases) {
        Mesh m;
        std::string error;
        // The target starts with one box in it, so that any partial write shows in the vertex
        // count, the box parts or the version.
        ASSERT_TRUE(m.CombineMeshes({{box}}, true, true, error));
        uint64_t version = m.version();
        EXPECT_FALSE(m.CombineMeshes(c.instances, true, true, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_EQ(m.vertices.size(), 24u);
        EXPECT_EQ(m.boxParts.size(), 1u);
        EXPECT_EQ(m.version(), version);
    }
}

TEST(Mesh, CopiesNeverShareAVersion) {
    auto a = Mesh::CreateBox();
    Mesh b = *a;
    // Both meshes can be edited separately from here on, so a shared version would stand for two
    // different contents.
    EXPECT_NE(a->version(), b.version());
    uint64_t before = b.version();
    // The version must move on the call alone; the mesh does not compare its arrays to find out
    // whether something changed.
    b.MarkChanged();
    EXPECT_NE(b.version(), before);
}

namespace {

// Combining boxes takes a shortcut through their corners; it must give what transforming every vertex gives.
TEST(MeshBoxCombine, MatchesTransformingEveryVertex) {
    auto box = Mesh::CreateBox();
    const Matrix4x4 cases[] = {
        Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(10, 70, -30), Vector3(0.2f, 1.5f, 0.5f)),
        Matrix4x4::TRS(Vector3(-4, 0, 1), Quaternion::Euler(0, 90, 0), Vector3(1, 1, 1)),
        Matrix4x4::TRS(Vector3::zero, Quaternion::identity, Vector3(-1, 2, 1)),  // mirrored
    };
    for (const Matrix4x4& m : cases) {
        Mesh out;
        std::string error;
        ASSERT_TRUE(out.CombineMeshes({{box, m, -1}}, true, true, error)) << error;
        // Normals go through the inverse transpose to stay at right angles to their faces under
        // uneven scale. It also changes their length: a scale of 0.2 along x makes that normal 5
        // long, hence the normalizing below.
        const Matrix4x4 nm = m.inverse().transpose();
        ASSERT_EQ(out.vertices.size(), box->vertices.size());
        for (size_t v = 0; v < box->vertices.size(); ++v) {
            Vector3 p = m.MultiplyPoint3x4(box->vertices[v]);
            Vector3 n = nm.MultiplyVector(box->normals[v]).normalized();
            EXPECT_NEAR(Vector3::Distance(out.vertices[v], p), 0, 1e-4) << v;
            EXPECT_NEAR(Vector3::Distance(out.normals[v], n), 0, 1e-4) << v;
        }
        // Taken before RecalculateBounds replaces it; read afterwards, the bounds would only be
        // compared with themselves.
        Bounds fromVertices = out.bounds();
        out.RecalculateBounds();
        EXPECT_NEAR(Vector3::Distance(fromVertices.min(), out.bounds().min()), 0, 1e-5) << "bounds gathered while combining";
        EXPECT_NEAR(Vector3::Distance(fromVertices.max(), out.bounds().max()), 0, 1e-5);
    }
}

}  // namespace

// Vertex colours survive a combine where any instance has them; a combine of uncoloured meshes (every structure)
// writes none, also when it reuses the output of a coloured one.
TEST(MeshColors, CombineCarriesColoursOnlyWhenAnInstanceHasThem) {
    auto plainBox = Mesh::CreateBox();
    auto redBox = Mesh::CreateBox();
    // Colours are optional, but where there are some, there must be one for each vertex.
    redBox->colors.assign(redBox->vertices.size(), Color(1, 0, 0, 1));
    auto sphere = Mesh::CreateSphere(6, 4);
    auto blueSphere = Mesh::CreateSphere(6, 4);
    blueSphere->colors.assign(blueSphere->vertices.size(), Color(0, 0, 1, 0.5f));
    const Matrix4x4 left = Matrix4x4::TRS({-2, 0, 0}, Quaternion::Euler(0, 30, 0), {1, 2, 1});
    const Matrix4x4 right = Matrix4x4::TRS({2, 0, 0}, Quaternion::identity, Vector3::one);
    struct Case {
        const char* name;
        std::vector<CombineInstance> instances;
        std::vector<Color> expected;  // per instance, one colour for all its vertices; empty: no colours
    };
    // Once any instance has colours, the vertices of the others still need an entry each, and
    // white is what they get.
    const Color white = Color::white, red(1, 0, 0, 1), blue(0, 0, 1, 0.5f);
    const std::vector<Case> cases = {
        {"none coloured", {{plainBox, left}, {sphere, right}}, {}},
        {"boxes, one coloured", {{plainBox, left}, {redBox, right}}, {white, red}},
        {"coloured box first", {{redBox, left}, {plainBox, right}, {redBox, right}}, {red, white, red}},
        {"general path", {{sphere, left}, {blueSphere, right}}, {white, blue}},
        {"one sub-mesh of a coloured mesh", {{plainBox, left}, {blueSphere, right, 0}}, {white, blue}},
    };
    // Each case runs into an empty mesh and then over an earlier result.
    for (bool recombine : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (recombine ? ", over an earlier combine" : ""));
            Mesh m;
            std::string error;
            if (recombine) {
                // The earlier output had the other kind of colours: nothing of it may leak through.
                const bool coloured = !c.expected.empty();
                // A case that expects no colours runs over a red box and a blue sphere, and one
                // that expects colours over plain ones. Thus the combine has to empty the old
                // array in the first and build it up in the second.
                ASSERT_TRUE(m.CombineMeshes({{coloured ? plainBox : redBox, left}, {coloured ? sphere : blueSphere, right}},
                                            true, true, error));
            }
            ASSERT_TRUE(m.CombineMeshes(c.instances, true, true, error)) << error;
            if (c.expected.empty()) {
                EXPECT_TRUE(m.colors.empty());
                continue;
            }
            ASSERT_EQ(m.colors.size(), m.vertices.size());
            EXPECT_TRUE(m.IsValid());
            // Counts on across instances, as the output holds their vertices one after another:
            // red, plain, red boxes give red at 0 to 23, white at 24 to 47 and red at 48 to 71.
            size_t at = 0;
            for (size_t i = 0; i < c.instances.size(); ++i)
                for (size_t v = 0; v < c.instances[i].mesh->vertices.size(); ++v, ++at)
                    ASSERT_EQ(m.colors[at], c.expected[i]) << "instance " << i << " vertex " << v;
        }
    }
    Mesh bad = *plainBox;
    // Three colours for 24 vertices is neither none nor one each. IsValid must say so, and a
    // combine must refuse such a source, as reading a colour per vertex would run past the end.
    bad.colors.assign(3, white);
    std::string why;
    EXPECT_FALSE(bad.IsValid(&why));
    Mesh m;
    std::string error;
    EXPECT_FALSE(m.CombineMeshes({{std::make_shared<Mesh>(bad), left}}, true, true, error));
}
