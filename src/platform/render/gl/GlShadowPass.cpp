// The sun's shadow map: one cascade around the camera, drawn from the light with the shadow casters' depth.
#include <cmath>

#include "platform/render/Mesh.h"
#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

namespace {
Matrix4x4 Ortho(float halfW, float halfH, float zNear, float zFar) {
    Matrix4x4 m = Matrix4x4::identity;
    m(0, 0) = 1 / halfW;
    m(1, 1) = 1 / halfH;
    m(2, 2) = 2 / (zFar - zNear);
    m(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return m;
}
}  // namespace

Matrix4x4 GlRenderBackend::Impl::ShadowPass(const RenderFrame& f) {
    // One cascade around the camera: enough for the short sight lines of destructible interiors.
    const float radius = 40;
    Vector3 forward(f.view(2, 0), f.view(2, 1), f.view(2, 2));
    Vector3 centre = f.cameraPosition + forward * (radius * 0.5f);
    Quaternion rot = Quaternion::LookRotation(f.sunDirection, std::fabs(f.sunDirection.y) > 0.99f ? Vector3::forward : Vector3::up);
    // Snap the centre to shadow texels so the edges do not shimmer as the camera moves.
    Matrix4x4 lightRot = Matrix4x4::Rotate(rot);
    Matrix4x4 lightRotInv = lightRot.inverse();
    Vector3 lc = lightRotInv.MultiplyPoint3x4(centre);
    float texel = 2 * radius / kShadowSize;
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    Matrix4x4 view = Matrix4x4::TRS(lightRot.MultiplyPoint3x4(lc - Vector3(0, 0, radius * 2)), rot, Vector3::one).inverse();
    Matrix4x4 lvp = Ortho(radius, radius, 0, radius * 4) * view;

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
