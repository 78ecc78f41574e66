// The sun's shadow map: one cascade around the camera (see ShadowVolume), drawn from the light with the shadow
// casters' depth.
#include "platform/render/Mesh.h"
#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

Matrix4x4 GlRenderBackend::Impl::ShadowPass(const RenderFrame& f) {
    // The box the render service culled the casters by.
    const Matrix4x4 lvp = f.shadowViewProjection;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    for (const Depth& depth : depthVariants) {
        glUseProgram(depth.p);
        glUniformMatrix4fv(depth.lightViewProj, 1, GL_FALSE, lvp.m);
    }
    const Depth* inUse = nullptr;
    for (const DrawItem& item : f.opaque) {
        if (!item.castShadows) continue;
        GpuMesh* g = Upload(*item.mesh);
        const Depth& depth = depthVariants[item.bones ? 1 : 0];
        if (inUse != &depth) glUseProgram(depth.p);
        inUse = &depth;
        if (item.bones)
            glUniformMatrix4fv(depth.bones, static_cast<GLsizei>(item.bones->size()), GL_FALSE, item.bones->front().m);
        else
            glUniformMatrix4fv(depth.model, 1, GL_FALSE, item.model.m);
        DrawMeshRange(item, *g);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return lvp;
}
