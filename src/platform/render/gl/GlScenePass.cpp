// The scene pass: opaque draws front to back, the sky where they left room, particles, then transparent draws back
// to front, all lit by the sun with its shadow map, with fog.
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

// Draws the 3D part of a frame into the scene target in a fixed order, each step relying on the
// state and depth the earlier ones left. The lit programs get their per-frame values first, then
// DrawItemLit adds those of each item for both the opaque and the transparent list. Two cached
// values avoid needless GL calls: firstPersonDepth for the depth range and litInUse for the
// program, which must be cleared whenever another program is bound. At the end depth test,
// culling, blending and depth range are put back for what follows.
void GlRenderBackend::Impl::ScenePass(const RenderFrame& f, const FrameTargets& targets, const Matrix4x4& viewProj,
                                      const Matrix4x4& lightViewProj, bool shadowsOn) {
    ClearScene(f, targets);
    // True only for a frame with neither shadows nor fog, the case the NO_SHADOWS_OR_FOG programs
    // are built for.
    leanLit = !shadowsOn && !f.fog;
    SetLitUniforms(f, viewProj, lightViewProj);
    DrawOpaque(f, shadowsOn);
    if (f.clearToSky) Sky(f, viewProj);
    if (!f.billboards.empty()) {
        Billboards(f, viewProj);
        // Billboards are not drawn with a lit program, so the cached one can no longer be trusted.
        litInUse = nullptr;
    }
    DrawTransparent(f, shadowsOn);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthRangef(0, 1);
}

void GlRenderBackend::Impl::ClearScene(const RenderFrame& f, const FrameTargets& targets) {
    glBindFramebuffer(GL_FRAMEBUFFER, targets.scene->fbo);
    glViewport(0, 0, targets.w, targets.h);
    // The depth range and its cached flag must change together, since DrawItemLit touches the
    // range only when the flag differs.
    glDepthRangef(kFirstPersonDepth, 1);
    firstPersonDepth = false;
    // glClear obeys the depth mask; with writes off the old depth would stay.
    glDepthMask(GL_TRUE);
    glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The frame's view, sun, ambient light and fog, set once on every lit program.
void GlRenderBackend::Impl::SetLitUniforms(const RenderFrame& f, const Matrix4x4& viewProj,
                                           const Matrix4x4& lightViewProj) {
    Vector3 sd = f.sunDirection.normalized();
    // Without a sun its colour is black, which leaves only ambient light and emission.
    Color sc = f.hasSun ? f.sunColor : Color::black;
    // Uniform values belong to each program, so all variants need them. Where a variant compiled a
    // uniform out, its location is -1 and GL ignores the write.
    for (const Lit& lit : litVariants) {
        glUseProgram(lit.p);
        glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, viewProj.m);
        glUniformMatrix4fv(lit.lightViewProj, 1, GL_FALSE, lightViewProj.m);
        glUniform3f(lit.sunDir, sd.x, sd.y, sd.z);
        glUniform3f(lit.sunColor, sc.r, sc.g, sc.b);
        glUniform3f(lit.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
        glUniform1f(lit.shadowStrength, f.shadowStrength);
        glUniform1f(lit.shadowTexel, 1.0f / kShadowSize);
        // Shifted by one because the shader keeps 0 for no fog: a mode of value 0 is sent as 1,
        // which it reads as linear.
        glUniform1i(lit.fog, f.fog ? 1 + static_cast<int>(f.fogMode) : 0);
        glUniform3f(lit.fogColor, f.fogColor.r, f.fogColor.g, f.fogColor.b);
        glUniform3f(lit.fogParams, f.fogDensity, f.fogStart, f.fogEnd);
        glUniform3f(lit.camPos, f.cameraPosition.x, f.cameraPosition.y, f.cameraPosition.z);
    }
    // The loop leaves the last variant bound, whatever was cached before.
    litInUse = nullptr;
}

void GlRenderBackend::Impl::DrawOpaque(const RenderFrame& f, bool shadowsOn) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // clockwise fronts: the winding of a left-handed space seen through this projection
    glDisable(GL_BLEND);
    // Bound once for all items, as DrawItemLit goes back to unit 0 for the item's own texture.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    for (const DrawItem& item : f.opaque) DrawItemLit(item, f, shadowsOn);
    // The last item may have been a first-person one; the sky and particles belong in the world's
    // slice.
    glDepthRangef(kFirstPersonDepth, 1);
    firstPersonDepth = false;
}

void GlRenderBackend::Impl::DrawTransparent(const RenderFrame& f, bool shadowsOn) {
    if (f.transparent.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still tested against opaque depth but write none, so one cannot cut
    // out another that is drawn after it.
    glDepthMask(GL_FALSE);
    // The sky pass turns culling off.
    glEnable(GL_CULL_FACE);
    for (const DrawItem& item : f.transparent) DrawItemLit(item, f, shadowsOn);
    glDepthMask(GL_TRUE);
}

void GlRenderBackend::Impl::DrawItemLit(const DrawItem& item, const RenderFrame& f, bool shadowsOn) {
    GpuMesh* g = Upload(*item.mesh);
    // The view's own models take the nearest slice of the depth range and the world the rest, so they stay in
    // front of walls however close, and still hide each other correctly.
    if (item.firstPerson != firstPersonDepth) {
        firstPersonDepth = item.firstPerson;
        if (firstPersonDepth) glDepthRangef(0, kFirstPersonDepth);
        else glDepthRangef(kFirstPersonDepth, 1);
    }
    const Material* m = item.material;
    static const Material fallback;
    if (!m) m = &fallback;
    const bool cutout = m->renderMode == RenderMode::Cutout;
    const bool untextured = !m->mainTexture;
    const Lit& lit = UseLit(item.bones != nullptr, g->colored, cutout, untextured);
    if (item.bones) {
        // Bone matrices replace the model matrix in the shader, so they must already carry the
        // item into world space. The list may not be empty, and the shader has room for 32.
        glUniformMatrix4fv(lit.bones, static_cast<GLsizei>(item.bones->size()), GL_FALSE, item.bones->front().m);
    } else {
        glUniformMatrix4fv(lit.model, 1, GL_FALSE, item.model.m);
        // Normals need the inverse transpose to stay perpendicular under uneven scale: with a
        // scale of (2, 1, 1) a normal along (1, 1, 0) becomes (0.5, 1, 0). Entries 3, 7 and 11 are
        // skipped because only the upper 3x3 part matters.
        Matrix4x4 n = item.model.inverse().transpose();
        float n3[9] = {n.m[0], n.m[1], n.m[2], n.m[4], n.m[5], n.m[6], n.m[8], n.m[9], n.m[10]};
        glUniformMatrix3fv(lit.normalMatrix, 1, GL_FALSE, n3);
    }
    glUniform4f(lit.uvST, m->textureScale.x, m->textureScale.y, m->textureOffset.x, m->textureOffset.y);
    glUniform4f(lit.color, m->color.r, m->color.g, m->color.b, m->color.a);
    glUniform3f(lit.emission, m->emission.r, m->emission.g, m->emission.b);
    glUniform1i(lit.lit, m->lit ? 1 : 0);
    glUniform1f(lit.cutoff, m->alphaCutoff);
    glUniform1i(lit.shadows, shadowsOn && item.receiveShadows ? static_cast<int>(f.shadows) : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(m->mainTexture.get()));
    DrawMeshRange(item, *g);
}

// Also used by the shadow pass, so it relies on the caller for program and uniforms. A negative
// subMesh means the whole index buffer.
void GlRenderBackend::Impl::DrawMeshRange(const DrawItem& item, GpuMesh& g) {
    SubMesh s = item.subMesh < 0 ? SubMesh{0, static_cast<uint32_t>(item.mesh->indices.size())}
                                 : item.mesh->GetSubMesh(item.subMesh);
    if (item.subMesh >= 0 && item.subMeshSpan > 1) {
        const SubMesh last = item.mesh->GetSubMesh(item.subMesh + item.subMeshSpan - 1);
        // Merges neighbouring submeshes into one draw, including whatever indices lie between
        // them. With a first start of 30 and a last one of 60 holding 6, the count is 60 + 6 - 30
        // = 36. If the last starts earlier, only the first is drawn, as the unsigned subtraction
        // could wrap.
        if (last.indexStart >= s.indexStart) s.indexCount = last.indexStart + last.indexCount - s.indexStart;
    }
    if (s.indexCount == 0) return;
    glBindVertexArray(g.vao);
    // The final argument is a byte offset into the mesh's index buffer: start 30 becomes 120.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(s.indexStart) * sizeof(uint32_t)));
    ++drawCalls;
}

void GlRenderBackend::Impl::Sky(const RenderFrame& f, const Matrix4x4& viewProj) {
    // Where the opaque draws left the cleared depth: the far end of the range, where the sky lies.
    glEnable(GL_DEPTH_TEST);
    // The sky's vertices lie at depth 1, equal to the cleared value, so a strict less-than test
    // would reject them.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // The screen-covering triangle runs counter-clockwise, which DrawOpaque's settings treat as a
    // back face.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    static const Material defaults;
    const Material* m = f.sky ? f.sky : &defaults;
    const GLuint program = m->mainTexture ? skyPanorama : sky;
    glUseProgram(program);
    litInUse = nullptr;
    // The shader unprojects each pixel at the near and far planes with this and takes the
    // difference as its view direction.
    Matrix4x4 inv = viewProj.inverse();
    glUniformMatrix4fv(glGetUniformLocation(program, "uInvViewProj"), 1, GL_FALSE, inv.m);
    glUniform3f(glGetUniformLocation(program, "uTop"), m->skyTop.r, m->skyTop.g, m->skyTop.b);
    glUniform3f(glGetUniformLocation(program, "uHorizon"), m->skyHorizon.r, m->skyHorizon.g, m->skyHorizon.b);
    glUniform3f(glGetUniformLocation(program, "uBottom"), m->skyBottom.r, m->skyBottom.g, m->skyBottom.b);
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(m->mainTexture.get()));
    // The shader builds its three corners from gl_VertexID, but a core profile still wants a
    // vertex array bound.
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++drawCalls;
}
