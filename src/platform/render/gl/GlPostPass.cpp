// Post effects over the drawn scene: the multisample resolve, bloom, colour adjustments and FXAA.
#include <algorithm>

#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

// The resolve must come first, since bloom and the composite both read scene.color. Composite
// reports where it drew: if post could not be made, the picture is already in frame and FXAA is
// skipped.
void GlRenderBackend::Impl::PostPass(const RenderFrame& f, const FrameTargets& targets) {
    ResolveMultisample(targets);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, white);
    const GLuint bloomTex = f.bloom ? Bloom(f, targets) : 0;
    if (Composite(f, targets, bloomTex) == &post) Antialias(targets);
}

// An ordinary sampler cannot read a multisampled image, so its samples are merged into scene.
// Without multisampling the scene was drawn there directly.
void GlRenderBackend::Impl::ResolveMultisample(const FrameTargets& targets) {
    if (!targets.msaa) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneMsaa.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.fbo);
    // Both rectangles are the same size because a multisample resolve cannot scale.
    glBlitFramebuffer(0, 0, targets.w, targets.h, 0, 0, targets.w, targets.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The bright parts at half size, blurred twice each way; 0 when the targets cannot be made.
GLuint GlRenderBackend::Impl::Bloom(const RenderFrame& f, const FrameTargets& targets) {
    // A target one pixel wide would halve to 0, hence the lower limit of 1.
    const int bw = std::max(1, targets.w / 2), bh = std::max(1, targets.h / 2);
    if (!EnsureTarget(bloomA, bw, bh, false, 0) || !EnsureTarget(bloomB, bw, bh, false, 0)) return 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.color);
    glUseProgram(extract);
    glUniform1i(glGetUniformLocation(extract, "uTex"), 0);
    glUniform1f(glGetUniformLocation(extract, "uThreshold"), f.bloomThreshold);
    FullscreenPass(extract, &bloomA, bw, bh);
    glUseProgram(blur);
    glUniform1i(glGetUniformLocation(blur, "uTex"), 0);
    // Each round blurs sideways from A into B, then upwards from B into A. A pass thus never reads
    // the image it writes, and the result ends in A.
    for (int pass = 0; pass < 2; ++pass) {
        glBindTexture(GL_TEXTURE_2D, bloomA.color);
        glUseProgram(blur);
        // One texel of the half-size image: for a 1920 wide frame, 1/960.
        glUniform2f(glGetUniformLocation(blur, "uStep"), 1.0f / static_cast<float>(bw), 0);
        FullscreenPass(blur, &bloomB, bw, bh);
        glBindTexture(GL_TEXTURE_2D, bloomB.color);
        glUniform2f(glGetUniformLocation(blur, "uStep"), 0, 1.0f / static_cast<float>(bh));
        FullscreenPass(blur, &bloomA, bw, bh);
    }
    return bloomA.color;
}

// Bloom and colour adjustments into the frame image, or with anti-aliasing into a target that FXAA then reads;
// returns where it drew.
const glbackend::Target* GlRenderBackend::Impl::Composite(const RenderFrame& f, const FrameTargets& targets,
                                                           GLuint bloomTex) {
    const int w = targets.w, h = targets.h;
    // True for SMAA as well, so a multisampled frame also goes through FXAA.
    const bool aa = f.antialiasing != AntiAliasing::None;
    Target* compositeDst = aa ? &post : &frame;
    if (aa && !EnsureTarget(post, w, h, false, 0)) compositeDst = &frame;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.color);
    glActiveTexture(GL_TEXTURE1);
    // Without bloom the sampler still gets a valid texture, and the intensity below is 0.
    glBindTexture(GL_TEXTURE_2D, bloomTex ? bloomTex : white);
    glUseProgram(composite);
    glUniform1i(glGetUniformLocation(composite, "uTex"), 0);
    glUniform1i(glGetUniformLocation(composite, "uBloom"), 1);
    glUniform1f(glGetUniformLocation(composite, "uBloomIntensity"), bloomTex ? f.bloomIntensity : 0.0f);
    // With adjustments off, the frame's own values are ignored and the shader gets zeros and a
    // white filter. The pass still runs, because it is what carries the scene towards the frame
    // image.
    glUniform1f(glGetUniformLocation(composite, "uSaturation"), f.colorAdjust ? f.saturation : 0.0f);
    glUniform1f(glGetUniformLocation(composite, "uContrast"), f.colorAdjust ? f.contrast : 0.0f);
    glUniform1f(glGetUniformLocation(composite, "uExposure"), f.colorAdjust ? f.postExposure : 0.0f);
    Color cf = f.colorAdjust ? f.colorFilter : Color::white;
    glUniform3f(glGetUniformLocation(composite, "uFilter"), cf.r, cf.g, cf.b);
    FullscreenPass(composite, compositeDst, w, h);
    return compositeDst;
}

void GlRenderBackend::Impl::Antialias(const FrameTargets& targets) {
    const int w = targets.w, h = targets.h;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, post.color);
    glUseProgram(fxaa);
    glUniform1i(glGetUniformLocation(fxaa, "uTex"), 0);
    glUniform2f(glGetUniformLocation(fxaa, "uTexel"), 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
    FullscreenPass(fxaa, &frame, w, h);
}

// The caller sets uniforms and textures first. A null dst means the window's own framebuffer. The
// draw uses no vertex buffers, but a core profile still wants a vertex array bound, hence
// emptyVao. The target and viewport stay set afterwards.
void GlRenderBackend::Impl::FullscreenPass(GLuint program, const Target* dst, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, dst ? dst->fbo : 0);
    glViewport(0, 0, w, h);
    glUseProgram(program);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
}
