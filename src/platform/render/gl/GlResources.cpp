// GPU resources that live between frames: off-screen targets, the shadow map, the streaming buffers, textures,
// and freeing what has not been drawn for a while.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/Texture.h"
#include "platform/render/gl/GlBackendState.h"

using namespace glbackend;

// Creates, reuses and deletes the OpenGL objects that the passes draw into and sample from. Init
// makes the fixed ones once, after the programs have built; EnsureTarget rebuilds an off-screen
// target only when its shape changes, and TextureFor uploads a texture when it is first asked for
// or its pixels change. TextureFor stamps its entry with frameNo, and Evict compares such stamps
// with the current frame to free what has gone unused. Release deletes what is left, so the
// context must still be current when it runs.
void glbackend::FreeTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    // The sample count tells which kind of object color names: a renderbuffer when multisampled, a
    // texture otherwise.
    if (t.samples > 0) {
        if (t.color) glDeleteRenderbuffers(1, &t.color);
    } else if (t.color) {
        glDeleteTextures(1, &t.color);
    }
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    // With the ids back at zero, a second call does nothing and EnsureTarget builds afresh.
    t = Target();
}

// Leaves the target's framebuffer bound when it had to build one but changes no binding when the
// old one still fits, so a caller must bind t.fbo itself before drawing. On failure t is empty
// again and the next call tries anew.
bool glbackend::EnsureTarget(Target& t, int w, int h, bool depth, int samples) {
    if (t.fbo && t.w == w && t.h == h && t.samples == samples && (t.depth != 0) == depth) return true;
    // Must run before samples is overwritten, because FreeTarget picks the delete call by the old
    // value.
    FreeTarget(t);
    t.w = w;
    t.h = h;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (samples > 0) {
        glGenRenderbuffers(1, &t.color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    } else {
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The target has no mip levels, and the default minifying filter would need them to sample
        // it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    }
    if (depth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        // Depth needs the same sample count as colour, or the framebuffer is incomplete.
        if (samples > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        Log::Error("Renderer: an off-screen target of " + std::to_string(w) + "x" + std::to_string(h) +
                   " is not supported");
        FreeTarget(t);
    }
    return ok;
}

// Only a failure to build the programs makes this return false; a missing shadow framebuffer is
// logged and tolerated.
bool GlRenderBackend::Impl::Init() {
    if (!InitPrograms()) return false;
    glGenVertexArrays(1, &emptyVao);
    const uint8_t px[4] = {255, 255, 255, 255};
    // White leaves a colour unchanged when multiplied, so TextureFor can hand this out for a
    // missing or malformed texture.
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The lit shader reads this map through sampler2DShadow, which needs compare mode: a lookup
    // yields 1 where the reference depth is at most the stored depth, meaning lit, and 0 behind
    // it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    // Depth is the only attachment, so drawing and reading colour must be switched off for OpenGL
    // 3.3 to call the framebuffer complete.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Warning("Renderer: no shadow map target; shadows are off");
        glDeleteFramebuffers(1, &shadowFbo);
        // The texture itself is kept, since DrawOpaque binds shadowTex whether or not shadows are
        // on.
        shadowFbo = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &dynVao);
    glGenBuffers(1, &dynVbo);
    glGenBuffers(1, &dynIbo);
    glGenBuffers(1, &uiLayerVbo);
    // The interface shader samples an array texture, so the plain 2D white cannot serve it and a
    // one-layer sheet is needed.
    glGenTextures(1, &whiteSheet.tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, whiteSheet.tex);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    whiteSheet.width = whiteSheet.height = whiteSheet.capacity = 1;
    return true;
}

// The maps and targets are emptied, but the single ids keep their old values, so nothing may draw
// with this object afterwards.
void GlRenderBackend::Impl::Release() {
    for (auto& [m, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes.clear();
    for (auto& [t, g] : textures) glDeleteTextures(1, &g.tex);
    textures.clear();
    for (const Lit& lit : litVariants)
        if (lit.p) glDeleteProgram(lit.p);
    for (GLuint p : {depthVariants[0].p, depthVariants[1].p, sky, skyPanorama, billboard, extract, blur, composite, fxaa, ui})
        if (p) glDeleteProgram(p);
    for (Target* t : {&scene, &sceneMsaa, &post, &bloomA, &bloomB, &frame}) FreeTarget(*t);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    for (GLuint t : {shadowTex, white, fontSheet.tex, whiteSheet.tex})
        if (t) glDeleteTextures(1, &t);
    for (auto& sheet : uiSheets) glDeleteTextures(1, &sheet->tex);
    uiSheets.clear();
    glDeleteBuffers(1, &uiLayerVbo);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteVertexArrays(1, &dynVao);
    glDeleteBuffers(1, &dynVbo);
    glDeleteBuffers(1, &dynIbo);
}

// Entries are keyed by the Texture's address. The pixels must be exactly four bytes each, so a 2x2
// texture needs 16; a mismatch gets white, which keeps the upload from reading past the end.
GLuint GlRenderBackend::Impl::TextureFor(const Texture* t) {
    if (!t || t->width <= 0 || t->pixels.size() != static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        return white;
    GpuTexture& g = textures[t];
    // Stamped before the early return, or a texture in steady use would be evicted.
    g.lastUsed = frameNo;
    if (g.tex && g.version == t->version() && g.mipLimit == Texture::mipLimit()) return g.tex;
    // A changed mip limit alone needs only new sampling parameters, so the pixels are not sent
    // again.
    bool fresh = !g.tex || g.version != t->version();
    if (!g.tex) glGenTextures(1, &g.tex);
    glBindTexture(GL_TEXTURE_2D, g.tex);
    if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    g.version = t->version();
    g.mipLimit = Texture::mipLimit();
    // Length of the full mip chain: 256x64 gives 1 + 8 = 9 levels, numbered 0 to 8. A limit of 2
    // then starts sampling at 64x16, while a limit of 10 is held to 8, the 1x1 level.
    int levels = 1 + static_cast<int>(std::floor(std::log2(static_cast<float>(std::max(t->width, t->height)))));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(g.mipLimit, levels - 1));
    bool point = t->filterMode == FilterMode::Point;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    point ? GL_NEAREST_MIPMAP_NEAREST
                          : t->filterMode == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    GLint wrap = t->wrapMode == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return g.tex;
}

// Looks only at stamps and ids and never follows the map's keys, so the Mesh or Texture behind one
// may already be gone. An evicted texture that is asked for again is simply uploaded anew by
// TextureFor.
void GlRenderBackend::Impl::Evict() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (frameNo - it->second.lastUsed > kEvictAfterFrames) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    // Layers share one GPU texture, so a single recently used layer keeps the whole sheet.
    std::erase_if(uiSheets, [&](const std::unique_ptr<UiSheet>& sheet) {
        for (const UiSheet::Layer& l : sheet->layers)
            if (frameNo - l.lastUsed <= kEvictAfterFrames) return false;
        glDeleteTextures(1, &sheet->tex);
        return true;
    });
    for (auto it = textures.begin(); it != textures.end();) {
        if (frameNo - it->second.lastUsed > kEvictAfterFrames) {
            glDeleteTextures(1, &it->second.tex);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}
