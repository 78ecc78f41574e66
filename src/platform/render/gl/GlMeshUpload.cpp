// Copies of meshes on the GPU: vertices interleaved into one buffer, indices into another.
#include <cstring>
#include <vector>

#include "platform/core/Mathf.h"
#include "platform/render/Mesh.h"
#include "platform/render/gl/GlBackendState.h"

GlRenderBackend::Impl::GpuMesh* GlRenderBackend::Impl::Upload(const Mesh& m) {
    GpuMesh& g = meshes[&m];
    g.lastUsed = frameNo;
    if (g.vao && g.version == m.version()) return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.version = m.version();
    g.colored = m.colors.size() == m.vertices.size() && !m.vertices.empty();
    // Interleaved: position 3, normal 3, uv 2, bone 1, then with colours one word of RGBA8.
    const size_t words = g.colored ? 10 : 9;
    std::vector<float> data(m.vertices.size() * words);
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        float* d = &data[i * words];
        d[0] = m.vertices[i].x, d[1] = m.vertices[i].y, d[2] = m.vertices[i].z;
        Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3::up;
        d[3] = n.x, d[4] = n.y, d[5] = n.z;
        Vector2 t = i < m.uv.size() ? m.uv[i] : Vector2::zero;
        d[6] = t.x, d[7] = t.y;
        d[8] = i < m.boneIndices.size() ? static_cast<float>(m.boneIndices[i]) : 0.0f;
        if (g.colored) {
            const Color& c = m.colors[i];
            auto byte = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
            const uint8_t rgba[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
            std::memcpy(&d[9], rgba, sizeof rgba);
        }
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = static_cast<GLsizei>(words * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    if (g.colored) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(9 * sizeof(float)));
    } else {
        glDisableVertexAttribArray(4);
    }
    glBindVertexArray(0);
    return &g;
}
