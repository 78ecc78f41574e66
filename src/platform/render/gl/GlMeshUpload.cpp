// Copies of meshes on the GPU: vertices interleaved into one buffer, indices into another. A mesh that names the
// runs an edit changed gets only those runs sent again, into buffers that kept room to grow.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/Mathf.h"
#include "platform/render/Mesh.h"
#include "platform/render/gl/GlBackendState.h"

namespace {
// Interleaved: position 3, normal 3, uv 2, bone 1, then with colours one word of RGBA8.
size_t WordsPerVertex(bool colored) { return colored ? 10 : 9; }

// Packs vertices begin up to but not including end at the front of data, so the first slot holds
// vertex begin, not vertex 0. Short or missing arrays are filled in: normal up, uv zero, bone 0.
// Colours have no such fallback, so colored may be true only when m.colors reaches end; Upload
// checks this.
void Interleave(const Mesh& m, size_t begin, size_t end, bool colored, std::vector<float>& data) {
    const size_t words = WordsPerVertex(colored);
    data.resize((end - begin) * words);
    for (size_t i = begin; i < end; ++i) {
        float* d = &data[(i - begin) * words];
        d[0] = m.vertices[i].x, d[1] = m.vertices[i].y, d[2] = m.vertices[i].z;
        Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3::up;
        d[3] = n.x, d[4] = n.y, d[5] = n.z;
        Vector2 t = i < m.uv.size() ? m.uv[i] : Vector2::zero;
        d[6] = t.x, d[7] = t.y;
        d[8] = i < m.boneIndices.size() ? static_cast<float>(m.boneIndices[i]) : 0.0f;
        if (colored) {
            const Color& c = m.colors[i];
            // Clamping comes first because a float outside the byte's range has no defined
            // conversion. Adding 0.5 rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to
            // 255.
            auto byte = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
            const uint8_t rgba[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
            // The four bytes go into the tenth float's slot as they are; SetVertexLayout reads
            // them back as bytes, never as a float.
            std::memcpy(&d[9], rgba, sizeof rgba);
        }
    }
}

// A mesh that changed once will change again (a structure under fire): a quarter more room, so that hit after
// hit fits without a new buffer.
size_t WithRoom(size_t n) { return n + n / 4 + 64; }

// Needs the mesh's vertex array and vertex buffer bound, as each pointer call records both.
// Offsets must match the order Interleave writes; the stride is 36 bytes, or 40 with colours.
void SetVertexLayout(bool colored) {
    const GLsizei stride = static_cast<GLsizei>(WordsPerVertex(colored) * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    if (colored) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(9 * sizeof(float)));
    } else {
        // A mesh can lose its colours and keep its vertex array, so attribute 4 must be switched
        // off or it would go on reading with the old layout.
        glDisableVertexAttribArray(4);
    }
}
}  // namespace

// Entries are keyed by the mesh's address. An unchanged mesh costs only the lookup and the
// lastUsed stamp.
GlRenderBackend::Impl::GpuMesh* GlRenderBackend::Impl::Upload(const Mesh& m) {
    GpuMesh& g = meshes[&m];
    g.lastUsed = frameNo;
    if (g.vao && g.version == m.version()) return &g;
    // Colours count only when there is exactly one for each vertex; otherwise the mesh is stored
    // without them.
    const bool colored = m.colors.size() == m.vertices.size() && !m.vertices.empty();
    // The tests run left to right and the first failure leads to a whole upload. A change in
    // colored alters the stride, so old and new vertices could not share the buffer.
    const bool inPlace = g.vao && colored == g.colored && m.ChangesSince(g.version, changeScratch) &&
                         UploadChanges(m, g, changeScratch);
    if (!inPlace) UploadWhole(m, g, colored);
    g.version = m.version();
    return &g;
}

// Returns false before touching the buffers or counts when the mesh has outgrown its room, so
// UploadWhole can take over from an unchanged state.
bool GlRenderBackend::Impl::UploadChanges(const Mesh& m, GpuMesh& g, MeshChanges& changes) {
    const size_t vertexCount = m.vertices.size(), indexCount = m.indices.size();
    if (vertexCount > g.vertexRoom || indexCount > g.indexRoom) return false;
    // What lies past the old ends is new, whatever the edits named.
    MeshChanges::Add(changes.vertices, {static_cast<uint32_t>(g.vertexCount), static_cast<uint32_t>(vertexCount)});
    MeshChanges::Add(changes.indices, {static_cast<uint32_t>(g.indexCount), static_cast<uint32_t>(indexCount)});
    const size_t stride = WordsPerVertex(g.colored) * sizeof(float);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    for (const MeshRange& r : changes.vertices) {
        // The mesh may have shrunk since a range was named. With 100 vertices left, 90 to 120
        // sends 90 to 99, and a range starting at 100 is skipped.
        const size_t end = std::min<size_t>(r.end, vertexCount);
        if (r.begin >= end) continue;
        Interleave(m, r.begin, end, g.colored, uploadScratch);
        // Offsets are in bytes: without colours, vertices 10 and 11 go to byte 360 and fill 72.
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(r.begin * stride),
                        static_cast<GLsizeiptr>((end - r.begin) * stride), uploadScratch.data());
    }
    // The index buffer binding belongs to the vertex array, so this must happen while g.vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    for (const MeshRange& r : changes.indices) {
        const size_t end = std::min<size_t>(r.end, indexCount);
        if (r.begin >= end) continue;
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(r.begin * sizeof(uint32_t)),
                        static_cast<GLsizeiptr>((end - r.begin) * sizeof(uint32_t)), m.indices.data() + r.begin);
    }
    glBindVertexArray(0);
    g.vertexCount = vertexCount;
    g.indexCount = indexCount;
    return true;
}

// Sends everything. A first upload makes the buffers; later ones reuse their names and replace the
// storage only when it no longer fits.
void GlRenderBackend::Impl::UploadWhole(const Mesh& m, GpuMesh& g, bool colored) {
    const bool again = g.vao != 0;
    if (!again) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    const size_t vertexCount = m.vertices.size(), indexCount = m.indices.size();
    const size_t stride = WordsPerVertex(colored) * sizeof(float);
    Interleave(m, 0, vertexCount, colored, uploadScratch);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    if (!again) {
        // Most meshes never change: exactly their size.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * stride), uploadScratch.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(uint32_t)),
                     m.indices.data(), GL_STATIC_DRAW);
        g.vertexRoom = vertexCount;
        g.indexRoom = indexCount;
    } else {
        // Room is counted in vertices, so a new stride makes the old figure wrong: 100 plain
        // vertices fill 3600 bytes, but coloured ones need 4000. The new room is 100 + 25 + 64 =
        // 189.
        if (vertexCount > g.vertexRoom || colored != g.colored) {
            g.vertexRoom = WithRoom(vertexCount);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertexRoom * stride), nullptr, GL_DYNAMIC_DRAW);
        }
        if (indexCount > g.indexRoom) {
            g.indexRoom = WithRoom(indexCount);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indexRoom * sizeof(uint32_t)), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        if (vertexCount > 0)
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexCount * stride), uploadScratch.data());
        if (indexCount > 0)
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexCount * sizeof(uint32_t)),
                            m.indices.data());
    }
    SetVertexLayout(colored);
    glBindVertexArray(0);
    g.colored = colored;
    g.vertexCount = vertexCount;
    g.indexCount = indexCount;
}
