// A mesh edited in place and sent to the GPU by the runs it names must draw what sending it whole draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/GlTestEngine.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/SceneObject.h"

namespace {
constexpr int kSide = 8;

// Squares of a board in the xy plane facing the camera, one quad of four vertices and six indices each, kept the
// way a structure's writer keeps its faces: a removed square takes the last one into its place.
struct Board {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    bool colored = true;
    int added = 0;

    static Color ColorOf(int k) { return Color(0.1f + 0.8f * (k % 3) / 2, 0.1f + 0.8f * (k / 3 % 3) / 2, 0.9f - 0.1f * (k % 7), 1); }
    static Vector3 CentreOf(int cell) {
        return Vector3(static_cast<float>(cell % kSide) - (kSide - 1) * 0.5f,
                       static_cast<float>(cell / kSide % kSide) - (kSide - 1) * 0.5f, 0);
    }
    size_t Count() const { return mesh->vertices.size() / 4; }

    // Adds a square over `cell`; cells past the board's lie a little nearer the camera, half over a gap.
    void Add(int cell) {
        const size_t slot = Count();
        const Vector3 c = CentreOf(cell) + (cell >= kSide * kSide ? Vector3(0.5f, 0.5f, -0.01f) : Vector3::zero);
        const float h = 0.45f;
        for (const Vector3& corner : {Vector3(-h, -h, 0), Vector3(-h, h, 0), Vector3(h, h, 0), Vector3(h, -h, 0)}) {
            mesh->vertices.push_back(c + corner);
            mesh->normals.emplace_back(0, 0, -1);
            mesh->uv.emplace_back(0, 0);
            if (colored) mesh->colors.push_back(ColorOf(added));
        }
        const auto base = static_cast<uint32_t>(slot * 4);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(base + i);
        mesh->NoteChanged(slot * 4, slot * 4 + 4, slot * 6, slot * 6 + 6);
        ++added;
    }
    void Remove(size_t slot) {
        const size_t last = Count() - 1;
        if (slot != last) {
            for (size_t k = 0; k < 4; ++k) {
                mesh->vertices[slot * 4 + k] = mesh->vertices[last * 4 + k];
                mesh->normals[slot * 4 + k] = mesh->normals[last * 4 + k];
                mesh->uv[slot * 4 + k] = mesh->uv[last * 4 + k];
                if (colored) mesh->colors[slot * 4 + k] = mesh->colors[last * 4 + k];
            }
            mesh->NoteChanged(slot * 4, slot * 4 + 4, slot * 6, slot * 6 + 6);  // its indices stay as they are
        }
        mesh->vertices.resize(last * 4);
        mesh->normals.resize(last * 4);
        mesh->uv.resize(last * 4);
        if (colored) mesh->colors.resize(last * 4);
        mesh->indices.resize(last * 6);
    }
    // Moves a square by a fraction of a cell, so that an uncoloured board shows the edit too.
    void Nudge(size_t slot, Color color) {
        for (size_t k = 0; k < 4; ++k) {
            mesh->vertices[slot * 4 + k] += Vector3(0.2f, 0.1f, 0);
            if (colored) mesh->colors[slot * 4 + k] = color;
        }
        mesh->NoteChanged(slot * 4, slot * 4 + 4, 0, 0);
    }
    void Done() {
        mesh->subMeshes = {{0, static_cast<uint32_t>(mesh->indices.size())}};
        mesh->RecalculateBounds();
        mesh->MarkNotedChanged();
    }
};

struct BoardScene {
    GlTestEngine gl;
    MeshFilter* filter = nullptr;

    void Build(const Board& board) {
        SceneObject* cam = CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform()->SetPosition(Vector3(0, 0, -10));
        cam->AddComponent<Camera>();
        SceneObject* o = CreateObject("Board");
        filter = o->AddComponent<MeshFilter>();
        filter->SetMesh(board.mesh);
        auto mat = std::make_shared<Material>();
        mat->lit = false;
        mat->color = Color(0.9f, 0.6f, 0.2f, 1);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    }
    // The frame drawn from the board's own GPU copy, then the one drawn from a copy of the mesh sent whole.
    void DrawBothWays(const Board& board, std::vector<uint8_t>& inPlace, std::vector<uint8_t>& whole) {
        gl.Frame();
        inPlace = gl.pixels;
        filter->SetMesh(std::make_shared<Mesh>(*board.mesh));
        gl.Frame();
        whole = gl.pixels;
        filter->SetMesh(board.mesh);
    }
    Camera* camera() { return Camera::main(); }
};

// Compares frames without flooding the log: the number of differing bytes.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

struct Step {
    const char* name;
    void (*edit)(Board&);
};
}  // namespace

TEST(MeshUpload, RunsSentInPlaceDrawWhatTheWholeMeshSentAgainDraws) {
    const Step steps[] = {
        {"two squares far apart change", [](Board& b) {
             b.Nudge(3, Color::red);
             b.Nudge(50, Color::green);
         }},
        {"a square removed, the last moved into its place", [](Board& b) { b.Remove(10); }},
        {"grown past the first upload's size", [](Board& b) {
             for (int cell : {64 + 9, 64 + 27, 64 + 45}) b.Add(cell);
         }},
        {"grown within the room kept", [](Board& b) {
             for (int cell : {64 + 12, 64 + 33}) b.Add(cell);
         }},
        {"shrunk by three", [](Board& b) {
             b.Remove(0);
             b.Remove(b.Count() - 1);
             b.Remove(20);
         }},
        {"two edits between two frames", [](Board& b) {
             b.Nudge(7, Color::blue);
             b.Done();
             b.Remove(30);
             b.Add(64 + 60);
         }},
        {"an edit that names nothing", [](Board& b) {
             b.Remove(5);
             b.mesh->MarkChanged();
         }},
        {"named runs again after it", [](Board& b) {
             b.Nudge(40, Color::white);
             b.Add(64 + 1);
         }},
    };
    for (bool colored : {true, false}) {
        SCOPED_TRACE(colored ? "vertex colours" : "material colour");
        BoardScene scene;
        if (!scene.gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << scene.gl.error;
        LogCapture log;
        Board board;
        board.colored = colored;
        for (int cell = 0; cell < kSide * kSide; ++cell) board.Add(cell);
        board.Done();
        scene.Build(board);
        scene.gl.Frame();
        std::vector<uint8_t> before = scene.gl.pixels, inPlace, whole;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.edit(board);
            board.Done();
            scene.DrawBothWays(board, inPlace, whole);
            EXPECT_GT(Differing(before, inPlace), 0u) << "the edit shows";
            EXPECT_EQ(Differing(inPlace, whole), 0u);
            before = inPlace;
        }
        EXPECT_FALSE(log.Contains("OpenGL error"));
    }
}

// Only what the edit names travels: a change it leaves out stays unseen until the mesh is sent whole.
TEST(MeshUpload, OnlyTheNamedRunsAreSent) {
    BoardScene scene;
    if (!scene.gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << scene.gl.error;
    Board board;
    for (int cell = 0; cell < kSide * kSide; ++cell) board.Add(cell);
    for (Color& c : board.mesh->colors) c = Color::black;
    board.Done();
    scene.Build(board);
    scene.gl.Frame();
    auto pixelOf = [&](int cell) {
        const Vector3 p = scene.camera()->WorldToScreenPoint(Board::CentreOf(cell));
        return scene.gl.At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    ASSERT_LT(pixelOf(9).r, 30);
    for (size_t k = 0; k < 4; ++k) {
        board.mesh->colors[9 * 4 + k] = Color::red;
        board.mesh->colors[54 * 4 + k] = Color::red;
    }
    board.mesh->NoteChanged(9 * 4, 9 * 4 + 4, 0, 0);  // square 54 left out
    board.Done();
    scene.gl.Frame();
    EXPECT_GT(pixelOf(9).r, 200);
    EXPECT_LT(pixelOf(54).r, 30) << "a run the edit did not name was sent";
    board.mesh->MarkChanged();
    scene.gl.Frame();
    EXPECT_GT(pixelOf(54).r, 200);
}
