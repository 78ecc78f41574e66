#include <gtest/gtest.h>

#include "platform/render/Mesh.h"

namespace {
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Mesh, CombineAppliesMatricesIntoOneSubMeshAndRecordsBoxParts) {
    auto box = Mesh::CreateBox();
    ASSERT_TRUE(box->isBox);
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
    EXPECT_FALSE(combined.isBox);
    ASSERT_EQ(combined.boxParts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Plate& p = plates[i];
        const MeshBoxPart& part = combined.boxParts[i];
        ExpectNear(part.center, p.pos);
        ExpectNear(part.halfExtents, p.scale * 0.5f);
        EXPECT_LT(Quaternion::Angle(part.rotation, Quaternion::Euler(p.euler)), 0.05f);
        // Every vertex of the plate lies on its box's surface.
        Matrix4x4 inv = Matrix4x4::TRS(part.center, part.rotation, part.halfExtents * 2).inverse();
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
        EXPECT_GT(Vector3::Dot(combined.normals[v], combined.vertices[v] - part.center), 0);
    }
    // Combining a combined mesh again keeps its parts, moved by the new matrix.
    auto first = std::make_shared<Mesh>(combined);
    Mesh twice;
    ASSERT_TRUE(twice.CombineMeshes({{first, Matrix4x4::Translate({0, 10, 0})}}, true, true, error));
    ASSERT_EQ(twice.boxParts.size(), 3u);
    ExpectNear(twice.boxParts[1].center, plates[1].pos + Vector3(0, 10, 0));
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
    broken->indices = {0, 0, 7};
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
    EXPECT_NE(a->version(), b.version());
    uint64_t before = b.version();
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
        const Matrix4x4 nm = m.inverse().transpose();
        ASSERT_EQ(out.vertices.size(), box->vertices.size());
        for (size_t v = 0; v < box->vertices.size(); ++v) {
            Vector3 p = m.MultiplyPoint3x4(box->vertices[v]);
            Vector3 n = nm.MultiplyVector(box->normals[v]).normalized();
            EXPECT_NEAR(Vector3::Distance(out.vertices[v], p), 0, 1e-4) << v;
            EXPECT_NEAR(Vector3::Distance(out.normals[v], n), 0, 1e-4) << v;
        }
        Bounds fromVertices = out.bounds();
        out.RecalculateBounds();
        EXPECT_NEAR(Vector3::Distance(fromVertices.min(), out.bounds().min()), 0, 1e-5) << "bounds gathered while combining";
        EXPECT_NEAR(Vector3::Distance(fromVertices.max(), out.bounds().max()), 0, 1e-5);
    }
}

}  // namespace
