// Shader programs: compiling the shared sources for desktop OpenGL or ES, and the uniforms each program reads.
#include <string>

#include "platform/core/Log.h"
#include "platform/render/gl/GlBackendState.h"
#include "platform/render/gl/GlShaderSources.h"

namespace {
// The shaders are written once for both APIs; ES needs its version line and precisions for the sampler kinds that
// have no default there.
const char* VersionLine() {
    return epoxy_is_desktop_gl() ? "#version 330 core\n"
                                 : "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                   "precision mediump sampler2DArray;\nprecision highp sampler2DShadow;\n";
}

// Returns the shader even when it fails to compile; the link in Program then fails too, and that
// is where the failure turns into a 0.
GLuint Compile(GLenum type, const char* body, const char* name, const char* defines) {
    // The order matters: GLSL wants the version line before anything else, and the defines must
    // come before the body that tests them.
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
}  // namespace

// Both stages get the same defines, so what the vertex shader passes on matches what the fragment
// shader expects. Returns 0 after logging when the link fails.
GLuint glbackend::Program(const char* vs, const char* fs, const char* name, const char* defines) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, name, defines), f = Compile(GL_FRAGMENT_SHADER, fs, name, defines);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; it goes when the program does, so no shader names
    // need keeping.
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

// Builds every program before checking any, so one run logs all the broken shaders and not just
// the first. One failure makes the whole call fail.
bool GlRenderBackend::Impl::InitPrograms() {
    using glbackend::Program;
    // Bit 0 of the index is skinned and bit 1 coloured. The depth programs use only the first two
    // entries.
    const char* const variantDefines[4] = {"", "#define SKINNED\n", "#define COLORED\n",
                                           "#define SKINNED\n#define COLORED\n"};
    for (int v = 0; v < kLitVariants; ++v) {
        // The bits must match the sum in UseLit. Variant 13 is 8 + 4 + 1: skinned, no shadows or
        // fog, cutout. UseLit can ask for index 31, so kLitVariants must be at least 32.
        const std::string defines = std::string(variantDefines[v % 4]) + (v & 4 ? "#define NO_SHADOWS_OR_FOG\n" : "") +
                                    (v & 8 ? "#define CUTOUT\n" : "") + (v & 16 ? "#define UNTEXTURED\n" : "");
        litVariants[v].p =
            Program(GlShaderSources::litVertex, GlShaderSources::litFragment, "lit", defines.c_str());
    }
    for (int v = 0; v < 2; ++v)
        depthVariants[v].p =
            Program(GlShaderSources::depthVertex, GlShaderSources::depthFragment, "depth", variantDefines[v]);
    sky = Program(GlShaderSources::skyVertex, GlShaderSources::skyFragment, "sky");
    skyPanorama = Program(GlShaderSources::skyVertex, GlShaderSources::skyFragment, "sky", "#define PANORAMA\n");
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
    if (!sky || !skyPanorama || !billboard || !extract || !blur || !composite || !fxaa || !ui) return false;
    // A uniform that a variant's defines leave out gives -1, and OpenGL ignores writes to -1, so
    // callers can set the uniforms without asking which variant they have.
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
        lit.cutoff = u(p, "uCutoff");
        lit.shadows = u(p, "uShadows");
        lit.shadowStrength = u(p, "uShadowStrength");
        lit.shadowTexel = u(p, "uShadowTexel");
        lit.fog = u(p, "uFog");
        lit.fogColor = u(p, "uFogColor");
        lit.fogParams = u(p, "uFogParams");
        lit.camPos = u(p, "uCamPos");
        // Uniform writes go to the program in use, so each one is made current first. The units
        // stay stored in the program: 0 for the mesh texture, 1 for the shadow map. Two samplers
        // of different kinds must not share a unit when drawing.
        glUseProgram(lit.p);
        glUniform1i(lit.tex, 0);
        glUniform1i(lit.shadowMap, 1);
    }
    for (Depth& depth : depthVariants) {
        depth.model = u(depth.p, "uModel");
        depth.lightViewProj = u(depth.p, "uLightViewProj");
        depth.bones = u(depth.p, "uBones");
    }
    return true;
}

// Picks the variant from four arguments and the shared leanLit flag. Skinned and cutout with
// leanLit on gives 1 + 4 + 8 = 13.
const GlRenderBackend::Impl::Lit& GlRenderBackend::Impl::UseLit(bool skinned, bool colored, bool cutout,
                                                                 bool untextured) {
    const Lit& l = litVariants[(skinned ? 1 : 0) + (colored ? 2 : 0) + (leanLit ? 4 : 0) + (cutout ? 8 : 0) +
                               (untextured ? 16 : 0)];
    // Saves a program switch when consecutive draws want the same variant. This relies on litInUse
    // naming the program really bound, so it must be cleared once other code has called
    // glUseProgram.
    if (litInUse != &l) glUseProgram(l.p);
    litInUse = &l;
    return l;
}
