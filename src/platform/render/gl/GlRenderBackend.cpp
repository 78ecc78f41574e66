#include "platform/render/gl/GlRenderBackend.h"

// Sections: resources (programs, meshes, textures, targets) · scene pass · shadows · particles · post · interface.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/app/Window.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ShadowVolume.h"
#include "platform/render/Texture.h"
#include "platform/render/UiBatcher.h"
#include "platform/render/gl/GlShaderSources.h"
#include "platform/scene/Engine.h"

namespace {
constexpr int kShadowSize = ShadowVolume::kMapSize;
constexpr float kFirstPersonDepth = 0.02f;  // the nearest part of the depth range, kept for the view's own models
constexpr int kEvictAfterFrames = 120;  // GPU copies of meshes and textures unused this long are freed

// The shaders are written once for both APIs; ES needs its version line and precisions for the sampler kinds that
// have no default there.
const char* VersionLine() {
    return epoxy_is_desktop_gl() ? "#version 330 core\n"
                                 : "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                   "precision mediump sampler2DArray;\nprecision highp sampler2DShadow;\n";
}

GLuint Compile(GLenum type, const char* body, const char* name, const char* defines) {
    const char* parts[3] = {VersionLine(), defines, body};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: shader ") + name + " does not compile: " + log);
    }
    return s;
}

GLuint Program(const char* vs, const char* fs, const char* name, const char* defines = "") {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name, defines), f = Compile(GL_FRAGMENT_SHADER, fs, name, defines);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: program ") + name + " does not link: " + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0, samples = 0;
};

void FreeTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.samples > 0) {
        if (t.color) glDeleteRenderbuffers(1, &t.color);
    } else if (t.color) {
        glDeleteTextures(1, &t.color);
    }
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = Target();
}

// A colour target (a texture, or multisampled renderbuffers) with an optional depth buffer.
bool EnsureTarget(Target& t, int w, int h, bool depth, int samples) {
    if (t.fbo && t.w == w && t.h == h && t.samples == samples && (t.depth != 0) == depth) return true;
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    }
    if (depth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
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
}  // namespace

struct GlRenderBackend::Impl {
    struct Lit {
        GLuint p = 0;
        GLint model, normalMatrix, viewProj, lightViewProj, bones, uvST, color, tex, shadowMap, lit, sunDir,
            sunColor, ambient, emission, cutout, cutoff, shadows, shadowStrength, shadowTexel, fog, fogColor,
            fogParams, camPos;
    };
    struct Depth {
        GLuint p = 0;
        GLint model, lightViewProj, bones;
    };
    // [0] static meshes, [1] skinned meshes; lit ones again with vertex colours at [2] and [3]
    Lit litVariants[4];
    Depth depthVariants[2];
    const Lit* litInUse = nullptr;
    bool firstPersonDepth = false;  // the depth range is the first-person slice
    const Lit& UseLit(bool skinned, bool colored);
    GLuint sky = 0, billboard = 0, extract = 0, blur = 0, composite = 0, fxaa = 0, ui = 0;
    GLuint emptyVao = 0;

    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        uint64_t version = 0;
        int64_t lastUsed = 0;
        bool colored = false;
    };
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    struct GpuTexture {
        GLuint tex = 0;
        uint64_t version = 0;
        int64_t lastUsed = 0;
        int mipLimit = -1;
    };
    std::unordered_map<const Texture*, GpuTexture> textures;
    GLuint white = 0;

    // Interface textures live in array textures, one per size, filter and wrap, a layer per texture: images of
    // one kind then draw in one call, sampled exactly as on their own. Layers fill when first drawn or changed.
    struct UiSheet {
        GLuint tex = 0;
        int width = 0, height = 0, capacity = 0;
        FilterMode filter = FilterMode::Trilinear;
        WrapMode wrap = WrapMode::Repeat;
        bool alphaOnly = false, mipsStale = false;
        struct Layer {
            const Texture* texture = nullptr;
            uint64_t version = 0;
            int64_t lastUsed = -kEvictAfterFrames - 1;
        };
        std::vector<Layer> layers;
    };
    struct UiSlot {
        UiSheet* sheet = nullptr;
        int layer = 0;
    };
    std::vector<std::unique_ptr<UiSheet>> uiSheets;
    UiSheet fontSheet, whiteSheet;  // the font atlas (one alpha layer) and a white pixel
    GLuint uiLayerVbo = 0;
    UiSlot UiSlotFor(const Texture* t);
    void BindUiSheet(UiSheet& sheet);

    Target scene, sceneMsaa, post, bloomA, bloomB, frame;
    GLuint shadowFbo = 0, shadowTex = 0;
    GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;  // particles and interface share one streaming buffer
    int64_t frameNo = 0;
    int drawCalls = 0;
    int errorsReported = 0;
    bool haveFrame = false;

    bool Init();
    void Release();
    GpuMesh* Upload(const Mesh& m);
    GLuint TextureFor(const Texture* t);
    void Evict();
    void DrawItemLit(const DrawItem& item, const RenderFrame& f, const Matrix4x4& viewProj,
                     const Matrix4x4& lightViewProj, bool shadowsOn);
    void DrawMeshRange(const DrawItem& item, GpuMesh& g);
    Matrix4x4 ShadowPass(const RenderFrame& f);
    void Sky(const RenderFrame& f, const Matrix4x4& viewProj);
    void Billboards(const RenderFrame& f, const Matrix4x4& viewProj);
    void FullscreenPass(GLuint program, const Target* dst, int w, int h);
};

bool GlRenderBackend::Impl::Init() {
    const char* const variantDefines[4] = {"", "#define SKINNED\n", "#define COLORED\n",
                                           "#define SKINNED\n#define COLORED\n"};
    for (int v = 0; v < 4; ++v)
        litVariants[v].p = Program(GlShaderSources::litVertex, GlShaderSources::litFragment, "lit", variantDefines[v]);
    for (int v = 0; v < 2; ++v)
        depthVariants[v].p =
            Program(GlShaderSources::depthVertex, GlShaderSources::depthFragment, "depth", variantDefines[v]);
    sky = Program(GlShaderSources::fullscreenVertex, GlShaderSources::skyFragment, "sky");
    billboard = Program(GlShaderSources::billboardVertex, GlShaderSources::billboardFragment, "billboard");
    extract = Program(GlShaderSources::fullscreenVertex, GlShaderSources::bloomExtractFragment, "bloom");
    blur = Program(GlShaderSources::fullscreenVertex, GlShaderSources::blurFragment, "blur");
    composite = Program(GlShaderSources::fullscreenVertex, GlShaderSources::compositeFragment, "composite");
    fxaa = Program(GlShaderSources::fullscreenVertex, GlShaderSources::fxaaFragment, "fxaa");
    ui = Program(GlShaderSources::uiVertex, GlShaderSources::uiFragment, "ui");
    for (const Lit& lit : litVariants)
        if (!lit.p) return false;
    for (const Depth& depth : depthVariants)
        if (!depth.p) return false;
    if (!sky || !billboard || !extract || !blur || !composite || !fxaa || !ui) return false;
    auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    for (Lit& lit : litVariants) {
        GLuint p = lit.p;
        lit.model = u(p, "uModel");
        lit.normalMatrix = u(p, "uNormalMatrix");
        lit.viewProj = u(p, "uViewProj");
        lit.lightViewProj = u(p, "uLightViewProj");
        lit.bones = u(p, "uBones");
        lit.uvST = u(p, "uUvST");
        lit.color = u(p, "uColor");
        lit.tex = u(p, "uTex");
        lit.shadowMap = u(p, "uShadowMap");
        lit.lit = u(p, "uLit");
        lit.sunDir = u(p, "uSunDir");
        lit.sunColor = u(p, "uSunColor");
        lit.ambient = u(p, "uAmbient");
        lit.emission = u(p, "uEmission");
        lit.cutout = u(p, "uCutout");
        lit.cutoff = u(p, "uCutoff");
        lit.shadows = u(p, "uShadows");
        lit.shadowStrength = u(p, "uShadowStrength");
        lit.shadowTexel = u(p, "uShadowTexel");
        lit.fog = u(p, "uFog");
        lit.fogColor = u(p, "uFogColor");
        lit.fogParams = u(p, "uFogParams");
        lit.camPos = u(p, "uCamPos");
        glUseProgram(lit.p);
        glUniform1i(lit.tex, 0);
        glUniform1i(lit.shadowMap, 1);
    }
    for (Depth& depth : depthVariants) {
        depth.model = u(depth.p, "uModel");
        depth.lightViewProj = u(depth.p, "uLightViewProj");
        depth.bones = u(depth.p, "uBones");
    }

    glGenVertexArrays(1, &emptyVao);
    const uint8_t px[4] = {255, 255, 255, 255};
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Warning("Renderer: no shadow map target; shadows are off");
        glDeleteFramebuffers(1, &shadowFbo);
        shadowFbo = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &dynVao);
    glGenBuffers(1, &dynVbo);
    glGenBuffers(1, &dynIbo);
    glGenBuffers(1, &uiLayerVbo);
    glGenTextures(1, &whiteSheet.tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, whiteSheet.tex);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    whiteSheet.width = whiteSheet.height = whiteSheet.capacity = 1;
    return true;
}

void GlRenderBackend::Impl::Release() {
    for (auto& [m, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes.clear();
    for (auto& [t, g] : textures) glDeleteTextures(1, &g.tex);
    textures.clear();
    for (GLuint p : {litVariants[0].p, litVariants[1].p, litVariants[2].p, litVariants[3].p, depthVariants[0].p,
                     depthVariants[1].p, sky, billboard, extract, blur, composite, fxaa, ui})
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

GLuint GlRenderBackend::Impl::TextureFor(const Texture* t) {
    if (!t || t->width <= 0 || t->pixels.size() != static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        return white;
    GpuTexture& g = textures[t];
    g.lastUsed = frameNo;
    if (g.tex && g.version == t->version() && g.mipLimit == Texture::mipLimit()) return g.tex;
    bool fresh = !g.tex || g.version != t->version();
    if (!g.tex) glGenTextures(1, &g.tex);
    glBindTexture(GL_TEXTURE_2D, g.tex);
    if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    g.version = t->version();
    g.mipLimit = Texture::mipLimit();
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

GlRenderBackend::Impl::UiSlot GlRenderBackend::Impl::UiSlotFor(const Texture* t) {
    if (!t || t->width <= 0 || t->height <= 0 ||
        t->pixels.size() != static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        return {&whiteSheet, 0};
    auto fits = [&](const UiSheet& s) {
        return s.width == t->width && s.height == t->height && s.filter == t->filterMode && s.wrap == t->wrapMode;
    };
    UiSheet* sheet = nullptr;
    int layer = -1;
    for (auto& s : uiSheets) {
        if (!fits(*s)) continue;
        for (size_t i = 0; i < s->layers.size() && layer < 0; ++i)
            if (s->layers[i].texture == t) sheet = s.get(), layer = static_cast<int>(i);
        if (layer >= 0) break;
    }
    if (layer < 0) {
        // A layer whose texture has not been drawn for a while is taken over; its texture may be gone.
        for (auto& s : uiSheets) {
            if (!fits(*s)) continue;
            for (size_t i = 0; i < s->layers.size() && layer < 0; ++i)
                if (frameNo - s->layers[i].lastUsed > kEvictAfterFrames) sheet = s.get(), layer = static_cast<int>(i);
            if (layer >= 0) break;
        }
        if (layer < 0) {
            auto fresh = std::make_unique<UiSheet>();
            fresh->width = t->width;
            fresh->height = t->height;
            fresh->filter = t->filterMode;
            fresh->wrap = t->wrapMode;
            // Small sprites share a sheet; a big image gets one of its own.
            const size_t bytes = static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4;
            fresh->capacity = static_cast<int>(std::clamp<size_t>((4u << 20) / std::max<size_t>(bytes, 1), 1, 16));
            fresh->layers.resize(static_cast<size_t>(fresh->capacity));
            glGenTextures(1, &fresh->tex);
            glBindTexture(GL_TEXTURE_2D_ARRAY, fresh->tex);
            glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, t->width, t->height, fresh->capacity, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            const bool point = t->filterMode == FilterMode::Point;
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                            point ? GL_NEAREST_MIPMAP_NEAREST
                                  : t->filterMode == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                                          : GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
            const GLint wrap = t->wrapMode == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, wrap);
            sheet = fresh.get();
            layer = 0;
            uiSheets.push_back(std::move(fresh));
        }
    }
    UiSheet::Layer& l = sheet->layers[static_cast<size_t>(layer)];
    if (l.texture != t || l.version != t->version()) {
        glBindTexture(GL_TEXTURE_2D_ARRAY, sheet->tex);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, t->width, t->height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        t->pixels.data());
        l.texture = t;
        l.version = t->version();
        sheet->mipsStale = true;
    }
    l.lastUsed = frameNo;
    return {sheet, layer};
}

void GlRenderBackend::Impl::BindUiSheet(UiSheet& sheet) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, sheet.tex);
    if (&sheet == &whiteSheet || &sheet == &fontSheet) return;
    if (sheet.mipsStale) glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // Interface images keep their full resolution whatever the texture quality: a blurred icon or
    // button helps no weak device, while the world's textures are where the memory goes.
    sheet.mipsStale = false;
}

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

void GlRenderBackend::Impl::DrawMeshRange(const DrawItem& item, GpuMesh& g) {
    SubMesh s = item.subMesh < 0 ? SubMesh{0, static_cast<uint32_t>(item.mesh->indices.size())}
                                 : item.mesh->GetSubMesh(item.subMesh);
    if (item.subMesh >= 0 && item.subMeshSpan > 1) {
        const SubMesh last = item.mesh->GetSubMesh(item.subMesh + item.subMeshSpan - 1);
        if (last.indexStart >= s.indexStart) s.indexCount = last.indexStart + last.indexCount - s.indexStart;
    }
    if (s.indexCount == 0) return;
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(s.indexStart) * sizeof(uint32_t)));
    ++drawCalls;
}

Matrix4x4 GlRenderBackend::Impl::ShadowPass(const RenderFrame& f) {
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

void GlRenderBackend::Impl::DrawItemLit(const DrawItem& item, const RenderFrame& f, const Matrix4x4& viewProj,
                                        const Matrix4x4& lightViewProj, bool shadowsOn) {
    (void)viewProj;
    (void)lightViewProj;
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
    const Lit& lit = UseLit(item.bones != nullptr, g->colored);
    if (item.bones) {
        glUniformMatrix4fv(lit.bones, static_cast<GLsizei>(item.bones->size()), GL_FALSE, item.bones->front().m);
    } else {
        glUniformMatrix4fv(lit.model, 1, GL_FALSE, item.model.m);
        Matrix4x4 n = item.model.inverse().transpose();
        float n3[9] = {n.m[0], n.m[1], n.m[2], n.m[4], n.m[5], n.m[6], n.m[8], n.m[9], n.m[10]};
        glUniformMatrix3fv(lit.normalMatrix, 1, GL_FALSE, n3);
    }
    glUniform4f(lit.uvST, m->textureScale.x, m->textureScale.y, m->textureOffset.x, m->textureOffset.y);
    glUniform4f(lit.color, m->color.r, m->color.g, m->color.b, m->color.a);
    glUniform3f(lit.emission, m->emission.r, m->emission.g, m->emission.b);
    glUniform1i(lit.lit, m->lit ? 1 : 0);
    glUniform1i(lit.cutout, m->renderMode == RenderMode::Cutout ? 1 : 0);
    glUniform1f(lit.cutoff, m->alphaCutoff);
    glUniform1i(lit.shadows, shadowsOn && item.receiveShadows ? static_cast<int>(f.shadows) : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(m->mainTexture.get()));
    DrawMeshRange(item, *g);
}

const GlRenderBackend::Impl::Lit& GlRenderBackend::Impl::UseLit(bool skinned, bool colored) {
    const Lit& l = litVariants[(skinned ? 1 : 0) + (colored ? 2 : 0)];
    if (litInUse != &l) glUseProgram(l.p);
    litInUse = &l;
    return l;
}

void GlRenderBackend::Impl::FullscreenPass(GLuint program, const Target* dst, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, dst ? dst->fbo : 0);
    glViewport(0, 0, w, h);
    glUseProgram(program);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
}

void GlRenderBackend::Impl::Sky(const RenderFrame& f, const Matrix4x4& viewProj) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(sky);
    Matrix4x4 inv = viewProj.inverse();
    glUniformMatrix4fv(glGetUniformLocation(sky, "uInvViewProj"), 1, GL_FALSE, inv.m);
    static const Material defaults;
    const Material* m = f.sky ? f.sky : &defaults;
    glUniform3f(glGetUniformLocation(sky, "uTop"), m->skyTop.r, m->skyTop.g, m->skyTop.b);
    glUniform3f(glGetUniformLocation(sky, "uHorizon"), m->skyHorizon.r, m->skyHorizon.g, m->skyHorizon.b);
    glUniform3f(glGetUniformLocation(sky, "uBottom"), m->skyBottom.r, m->skyBottom.g, m->skyBottom.b);
    glUniform1i(glGetUniformLocation(sky, "uPanorama"), m->mainTexture ? 1 : 0);
    glUniform1i(glGetUniformLocation(sky, "uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(m->mainTexture.get()));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
}

void GlRenderBackend::Impl::Billboards(const RenderFrame& f, const Matrix4x4& viewProj) {
    // Camera axes from the view matrix rows: squares face the camera.
    Vector3 right(f.view(0, 0), f.view(0, 1), f.view(0, 2)), up(f.view(1, 0), f.view(1, 1), f.view(1, 2));
    glUseProgram(billboard);
    glUniformMatrix4fv(glGetUniformLocation(billboard, "uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniform1i(glGetUniformLocation(billboard, "uTex"), 0);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    std::vector<float> v;
    std::vector<uint32_t> idx;
    for (const BillboardBatch& b : f.billboards) {
        if (b.particles.empty()) continue;
        v.clear();
        idx.clear();
        v.reserve(b.particles.size() * 36);
        for (const Billboard& p : b.particles) {
            float s = std::sin(p.rotation * Mathf::Deg2Rad), c = std::cos(p.rotation * Mathf::Deg2Rad);
            Vector3 r = (right * c + up * s) * (p.size * 0.5f), u = (up * c - right * s) * (p.size * 0.5f);
            const Vector3 corners[4] = {p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u};
            const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            uint32_t base = static_cast<uint32_t>(v.size() / 9);
            for (int k = 0; k < 4; ++k)
                v.insert(v.end(), {corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1], p.color.r, p.color.g,
                                   p.color.b, p.color.a});
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        glBindVertexArray(dynVao);
        glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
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
        if (b.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const Texture* tex = b.material ? b.material->mainTexture.get() : nullptr;
        glUniform1i(glGetUniformLocation(billboard, "uSoft"), tex ? 0 : 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
        ++drawCalls;
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
}

std::unique_ptr<GlRenderBackend> GlRenderBackend::Create(Engine& engine, std::string& error) {
    Window* w = engine.GetService<Window>();
    if (!w) {
        error = "no window to draw in";
        return nullptr;
    }
    bool desktop = epoxy_is_desktop_gl();
    if (epoxy_gl_version() < (desktop ? 33 : 30)) {
        error = desktop ? "OpenGL 3.3 is not available" : "OpenGL ES 3.0 is not available";
        return nullptr;
    }
    Log::Info(std::string("Renderer: ") + (desktop ? "desktop OpenGL" : "OpenGL ES") + " context, " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::unique_ptr<GlRenderBackend> b(new GlRenderBackend());
    b->window = w;
    b->contextAlive = w->ContextAlive();
    b->impl = std::make_unique<Impl>();
    if (!b->impl->Init()) {
        error = "the shaders could not be built";
        return nullptr;
    }
    return b;
}

GlRenderBackend::~GlRenderBackend() {
    if (impl && contextAlive && *contextAlive) impl->Release();
}

int GlRenderBackend::TargetWidth() const { return *contextAlive ? std::max(1, window->Width()) : 1; }
int GlRenderBackend::TargetHeight() const { return *contextAlive ? std::max(1, window->Height()) : 1; }

int GlRenderBackend::DrawFrame(const RenderFrame& f) {
    if (!*contextAlive) return 0;
    Impl& g = *impl;
    g.drawCalls = 0;
    ++g.frameNo;
    const int w = std::max(1, f.width), h = std::max(1, f.height);
    const bool post = f.colorAdjust || f.bloom || f.antialiasing != AntiAliasing::None;
    const bool msaa = f.antialiasing == AntiAliasing::SMAA;
    if (!EnsureTarget(g.frame, w, h, true, 0)) return 0;
    Target* sceneTarget = &g.frame;
    if (post) {
        if (!EnsureTarget(g.scene, w, h, !msaa, 0)) return 0;
        sceneTarget = &g.scene;
        if (msaa) {
            if (!EnsureTarget(g.sceneMsaa, w, h, true, 4)) return 0;
            sceneTarget = &g.sceneMsaa;
        }
    }

    const Matrix4x4 viewProj = f.projection * f.view;
    Matrix4x4 lightViewProj = Matrix4x4::identity;
    const bool shadowsOn = f.hasSun && f.shadows != LightShadows::None && g.shadowFbo;
    if (shadowsOn) lightViewProj = g.ShadowPass(f);

    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget->fbo);
    glViewport(0, 0, w, h);
    glDepthRangef(kFirstPersonDepth, 1);
    g.firstPersonDepth = false;
    glDepthMask(GL_TRUE);
    glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (f.clearToSky) g.Sky(f, viewProj);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // clockwise fronts: the winding of a left-handed space seen through this projection
    glDisable(GL_BLEND);
    Vector3 sd = f.sunDirection.normalized();
    Color sc = f.hasSun ? f.sunColor : Color::black;
    for (const Impl::Lit& lit : g.litVariants) {
        glUseProgram(lit.p);
        glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, viewProj.m);
        glUniformMatrix4fv(lit.lightViewProj, 1, GL_FALSE, lightViewProj.m);
        glUniform3f(lit.sunDir, sd.x, sd.y, sd.z);
        glUniform3f(lit.sunColor, sc.r, sc.g, sc.b);
        glUniform3f(lit.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
        glUniform1f(lit.shadowStrength, f.shadowStrength);
        glUniform1f(lit.shadowTexel, 1.0f / kShadowSize);
        glUniform1i(lit.fog, f.fog ? 1 + static_cast<int>(f.fogMode) : 0);
        glUniform3f(lit.fogColor, f.fogColor.r, f.fogColor.g, f.fogColor.b);
        glUniform3f(lit.fogParams, f.fogDensity, f.fogStart, f.fogEnd);
        glUniform3f(lit.camPos, f.cameraPosition.x, f.cameraPosition.y, f.cameraPosition.z);
    }
    g.litInUse = nullptr;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, g.shadowTex);
    for (const DrawItem& item : f.opaque) g.DrawItemLit(item, f, viewProj, lightViewProj, shadowsOn);
    glDepthRangef(kFirstPersonDepth, 1);
    g.firstPersonDepth = false;

    if (!f.billboards.empty()) {
        g.Billboards(f, viewProj);
        g.litInUse = nullptr;
    }
    if (!f.transparent.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        for (const DrawItem& item : f.transparent) g.DrawItemLit(item, f, viewProj, lightViewProj, shadowsOn);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthRangef(0, 1);

    if (post) {
        if (msaa) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.sceneMsaa.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.scene.fbo);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, g.white);
        GLuint bloomTex = 0;
        if (f.bloom) {
            int bw = std::max(1, w / 2), bh = std::max(1, h / 2);
            if (EnsureTarget(g.bloomA, bw, bh, false, 0) && EnsureTarget(g.bloomB, bw, bh, false, 0)) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, g.scene.color);
                glUseProgram(g.extract);
                glUniform1i(glGetUniformLocation(g.extract, "uTex"), 0);
                glUniform1f(glGetUniformLocation(g.extract, "uThreshold"), f.bloomThreshold);
                g.FullscreenPass(g.extract, &g.bloomA, bw, bh);
                glUseProgram(g.blur);
                glUniform1i(glGetUniformLocation(g.blur, "uTex"), 0);
                for (int pass = 0; pass < 2; ++pass) {
                    glBindTexture(GL_TEXTURE_2D, g.bloomA.color);
                    glUseProgram(g.blur);
                    glUniform2f(glGetUniformLocation(g.blur, "uStep"), 1.0f / static_cast<float>(bw), 0);
                    g.FullscreenPass(g.blur, &g.bloomB, bw, bh);
                    glBindTexture(GL_TEXTURE_2D, g.bloomB.color);
                    glUniform2f(glGetUniformLocation(g.blur, "uStep"), 0, 1.0f / static_cast<float>(bh));
                    g.FullscreenPass(g.blur, &g.bloomA, bw, bh);
                }
                bloomTex = g.bloomA.color;
            }
        }
        const bool aa = f.antialiasing != AntiAliasing::None;
        Target* compositeDst = aa ? &g.post : &g.frame;
        if (aa && !EnsureTarget(g.post, w, h, false, 0)) compositeDst = &g.frame;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.scene.color);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, bloomTex ? bloomTex : g.white);
        glUseProgram(g.composite);
        glUniform1i(glGetUniformLocation(g.composite, "uTex"), 0);
        glUniform1i(glGetUniformLocation(g.composite, "uBloom"), 1);
        glUniform1f(glGetUniformLocation(g.composite, "uBloomIntensity"), bloomTex ? f.bloomIntensity : 0.0f);
        glUniform1f(glGetUniformLocation(g.composite, "uSaturation"), f.colorAdjust ? f.saturation : 0.0f);
        glUniform1f(glGetUniformLocation(g.composite, "uContrast"), f.colorAdjust ? f.contrast : 0.0f);
        glUniform1f(glGetUniformLocation(g.composite, "uExposure"), f.colorAdjust ? f.postExposure : 0.0f);
        Color cf = f.colorAdjust ? f.colorFilter : Color::white;
        glUniform3f(glGetUniformLocation(g.composite, "uFilter"), cf.r, cf.g, cf.b);
        g.FullscreenPass(g.composite, compositeDst, w, h);
        if (compositeDst == &g.post) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, g.post.color);
            glUseProgram(g.fxaa);
            glUniform1i(glGetUniformLocation(g.fxaa, "uTex"), 0);
            glUniform2f(glGetUniformLocation(g.fxaa, "uTexel"), 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
            g.FullscreenPass(g.fxaa, &g.frame, w, h);
        }
    }
    glBindVertexArray(0);
    if (g.frameNo % 60 == 0) g.Evict();
    g.haveFrame = true;
    // A driver error means a wrong picture, not a crash: say so a few times, then stay quiet.
    if (GLenum err = glGetError(); err != GL_NO_ERROR && g.errorsReported < 5) {
        ++g.errorsReported;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", err);
        Log::Warning(std::string("Renderer: OpenGL error ") + code + " while drawing a frame");
    }
    return g.drawCalls;
}

void GlRenderBackend::SetUiFontAtlas(int width, int height, const std::vector<uint8_t>& alpha) {
    if (!*contextAlive || width <= 0 || height <= 0 || alpha.size() != static_cast<size_t>(width) * height) return;
    Impl& g = *impl;
    Impl::UiSheet& font = g.fontSheet;
    if (!font.tex) glGenTextures(1, &font.tex);
    font.width = width;
    font.height = height;
    font.capacity = 1;
    font.alphaOnly = true;
    glBindTexture(GL_TEXTURE_2D_ARRAY, font.tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8, width, height, 1, 0, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

int GlRenderBackend::DrawUi(const UiDrawList& in, int width, int height) {
    if (!*contextAlive || !impl->haveFrame || in.commands.empty() || in.vertices.empty()) return 0;
    Impl& g = *impl;
    // Each vertex learns its texture's layer; commands whose textures share a sheet then join.
    UiDrawList list = in;
    std::vector<float> layers(list.vertices.size(), 0.0f);
    std::unordered_map<const Texture*, Impl::UiSlot> slots;
    auto slotOf = [&](const Texture* t) -> Impl::UiSlot {
        if (!t) return {g.fontSheet.tex ? &g.fontSheet : &g.whiteSheet, 0};
        auto it = slots.find(t);
        if (it == slots.end()) it = slots.emplace(t, g.UiSlotFor(t)).first;
        return it->second;
    };
    for (const UiDrawCommand& c : list.commands) {
        if (static_cast<size_t>(c.indexOffset) + c.indexCount > list.indices.size()) continue;
        const Impl::UiSlot slot = slotOf(c.texture);
        for (uint32_t k = c.indexOffset; k < c.indexOffset + c.indexCount; ++k)
            if (list.indices[k] < layers.size()) layers[list.indices[k]] = static_cast<float>(slot.layer);
    }
    UiBatcher::Merge(list, [&](const Texture* t) -> const void* { return slotOf(t).sheet; });

    glBindFramebuffer(GL_FRAMEBUFFER, g.frame.fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(g.ui);
    glUniform2f(glGetUniformLocation(g.ui, "uScreen"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(glGetUniformLocation(g.ui, "uTex"), 0);
    GLint alphaOnly = glGetUniformLocation(g.ui, "uAlphaOnly");
    glBindVertexArray(g.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.dynIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)),
                 list.indices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindBuffer(GL_ARRAY_BUFFER, g.uiLayerVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(layers.size() * sizeof(float)), layers.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
    glActiveTexture(GL_TEXTURE0);
    int calls = 0;
    for (const UiDrawCommand& c : list.commands) {
        if (c.indexCount == 0 || static_cast<size_t>(c.indexOffset) + c.indexCount > list.indices.size()) continue;
        int x0 = static_cast<int>(std::max(0.0f, c.clipMinX)), y0 = static_cast<int>(std::max(0.0f, c.clipMinY));
        int x1 = static_cast<int>(std::min(static_cast<float>(width), c.clipMaxX));
        int y1 = static_cast<int>(std::min(static_cast<float>(height), c.clipMaxY));
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, height - y1, x1 - x0, y1 - y0);
        Impl::UiSheet& sheet = *slotOf(c.texture).sheet;
        glUniform1i(alphaOnly, sheet.alphaOnly ? 1 : 0);
        g.BindUiSheet(sheet);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(c.indexOffset) * sizeof(uint32_t)));
        ++calls;
    }
    // Particles share this vertex array and read no layers.
    glDisableVertexAttribArray(3);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    return calls;
}

void GlRenderBackend::Present() {
    if (!*contextAlive || !impl->haveFrame) return;
    Impl& g = *impl;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, g.frame.w, g.frame.h, 0, 0, g.frame.w, g.frame.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window->SwapBuffers();
}

bool GlRenderBackend::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!*contextAlive || !impl->haveFrame) return false;
    Impl& g = *impl;
    width = g.frame.w;
    height = g.frame.h;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.frame.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
