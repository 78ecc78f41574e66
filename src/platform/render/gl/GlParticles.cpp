// Particles: each system's squares turned to face the camera, streamed and drawn in one call.
#include <cmath>
#include <vector>

#include "platform/core/Mathf.h"
#include "platform/render/Material.h"
#include "platform/render/gl/GlBackendState.h"

// Builds the squares on the CPU, already turned and in world space, so the shader needs only
// viewProj. Each batch that has particles is one draw call, and squares are drawn in list order
// without sorting.
void GlRenderBackend::Impl::Billboards(const RenderFrame& f, const Matrix4x4& viewProj) {
    // Camera axes from the view matrix rows: squares face the camera.
    Vector3 right(f.view(0, 0), f.view(0, 1), f.view(0, 2)), up(f.view(1, 0), f.view(1, 1), f.view(1, 2));
    glUseProgram(billboard);
    glUniformMatrix4fv(glGetUniformLocation(billboard, "uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniform1i(glGetUniformLocation(billboard, "uTex"), 0);
    glEnable(GL_BLEND);
    // Without depth writes, a see-through square does not block one drawn later behind it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    std::vector<float> v;
    std::vector<uint32_t> idx;
    for (const BillboardBatch& b : f.billboards) {
        if (b.particles.empty()) continue;
        v.clear();
        idx.clear();
        // Four corners of nine floats each: position 3, uv 2, colour 4.
        v.reserve(b.particles.size() * 36);
        for (const Billboard& p : b.particles) {
            float s = std::sin(p.rotation * Mathf::Deg2Rad), c = std::cos(p.rotation * Mathf::Deg2Rad);
            // Half-size axes turned within the camera plane. At 90 degrees r points along up and u
            // along minus right.
            Vector3 r = (right * c + up * s) * (p.size * 0.5f), u = (up * c - right * s) * (p.size * 0.5f);
            // Bottom left, top left, top right, bottom right; uvs follows the same order.
            const Vector3 corners[4] = {p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u};
            const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            // Counted in vertices: for the third square v holds 72 floats, so base is 8 and the
            // triangles are 8, 9, 10 and 8, 10, 11.
            uint32_t base = static_cast<uint32_t>(v.size() / 9);
            for (int k = 0; k < 4; ++k)
                v.insert(v.end(), {corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1], p.color.r, p.color.g,
                                   p.color.b, p.color.a});
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        glBindVertexArray(dynVao);
        glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
        // New storage for each batch, so data that an earlier draw may still be reading is not
        // overwritten.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STREAM_DRAW);
        const GLsizei stride = 9 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
        // Additive squares only brighten what is behind them; the others cover it in proportion to
        // alpha.
        if (b.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const Texture* tex = b.material ? b.material->mainTexture.get() : nullptr;
        glUniform1i(glGetUniformLocation(billboard, "uSoft"), tex ? 0 : 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
        ++drawCalls;
    }
    // The last batch may have been additive, so the usual blending is put back.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
}
