#include "platform/render/gl/GlShaderSources.h"

// The lit and depth vertex shaders are built twice, with SKINNED defined and without: a software renderer runs
// both sides of a branch, so static meshes must not pay for the bone lookup. The lit program is also built with
// COLORED for meshes with vertex colours, so meshes without them interpolate nothing more, and with
// NO_SHADOWS_OR_FOG for frames that have neither, so those pay for no shadow lookups or fog, and with CUTOUT
// only for cut-out materials: a shader that may discard makes a software renderer shade every fragment before
// its depth test, so hidden walls would cost as much as visible ones; and with UNTEXTURED for materials
// without a texture, which skip the lookup (on a software renderer the costliest step of a plain surface).
const char* const GlShaderSources::litVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aBone;
#ifdef COLORED
layout(location = 4) in vec4 aColor;
out vec4 vColor;
#endif
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec4 uUvST;
#ifdef SKINNED
uniform mat4 uBones[32];
#else
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
#endif
out vec3 vNormal;
out vec2 vUv;
#ifndef NO_SHADOWS_OR_FOG
out vec3 vWorld;
out vec4 vLightPos;
#endif
void main() {
#ifdef SKINNED
    mat4 m = uBones[int(aBone + 0.5)];
    vec4 w = m * vec4(aPos, 1.0);
    vNormal = mat3(m) * aNormal;
#else
    vec4 w = uModel * vec4(aPos, 1.0);
    vNormal = uNormalMatrix * aNormal;
#endif
#ifdef COLORED
    vColor = aColor;
#endif
    vUv = aUv * uUvST.xy + uUvST.zw;
#ifndef NO_SHADOWS_OR_FOG
    vWorld = w.xyz;
    vLightPos = uLightViewProj * w;
#endif
    gl_Position = uViewProj * w;
}
)";

const char* const GlShaderSources::litFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vNormal;
in vec2 vUv;
#ifndef NO_SHADOWS_OR_FOG
in vec3 vWorld;
in vec4 vLightPos;
#endif
#ifdef COLORED
in vec4 vColor;
#endif
uniform vec4 uColor;
uniform sampler2D uTex;
uniform sampler2DShadow uShadowMap;
uniform int uLit;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uEmission;
uniform float uCutoff;
uniform int uShadows;       // 0 none, 1 hard, 2 soft
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform int uFog;           // 0 off, 1 linear, 2 exp, 3 exp2
uniform vec3 uFogColor;
uniform vec3 uFogParams;    // density, start, end
uniform vec3 uCamPos;
out vec4 fragColor;

#ifndef NO_SHADOWS_OR_FOG
float Shadow(vec3 n) {
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = max(0.0015 * (1.0 - dot(n, -uSunDir)), 0.0005);
    p.z -= bias;
    if (uShadows == 1) return texture(uShadowMap, p);
    float s = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) s += texture(uShadowMap, p + vec3(float(x), float(y), 0.0) * uShadowTexel * 1.5);
    return s / 9.0;
}
#endif

void main() {
#ifdef UNTEXTURED
    vec4 albedo = uColor;
#else
    vec4 albedo = texture(uTex, vUv) * uColor;
#endif
#ifdef COLORED
    albedo *= vColor;
#endif
#ifdef CUTOUT
    if (albedo.a < uCutoff) discard;
#endif
    vec3 c = albedo.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        float ndl = max(dot(n, -uSunDir), 0.0);
        float sh = 1.0;
#ifndef NO_SHADOWS_OR_FOG
        if (uShadows > 0 && ndl > 0.0) sh = mix(1.0, Shadow(n), uShadowStrength);
#endif
        c = albedo.rgb * (uAmbient + uSunColor * ndl * sh);
    }
    c += uEmission;
#ifndef NO_SHADOWS_OR_FOG
    if (uFog > 0) {
        float d = length(vWorld - uCamPos);
        float f = 1.0;
        if (uFog == 1) f = (uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 0.0001);
        else if (uFog == 2) f = exp(-uFogParams.x * d);
        else f = exp(-(uFogParams.x * d) * (uFogParams.x * d));
        c = mix(uFogColor, c, clamp(f, 0.0, 1.0));
    }
#endif
    fragColor = vec4(c, albedo.a);
}
)";

const char* const GlShaderSources::depthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in float aBone;
uniform mat4 uLightViewProj;
#ifdef SKINNED
uniform mat4 uBones[32];
#else
uniform mat4 uModel;
#endif
void main() {
#ifdef SKINNED
    mat4 m = uBones[int(aBone + 0.5)];
#else
    mat4 m = uModel;
#endif
    gl_Position = uLightViewProj * (m * vec4(aPos, 1.0));
}
)";

const char* const GlShaderSources::depthFragment = R"(
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// A triangle that covers the screen, from the vertex index alone.
const char* const GlShaderSources::fullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The sky is drawn after the opaque draws, at the far end of the depth range, so only the pixels that nothing
// covers pay for it.
const char* const GlShaderSources::skyVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Built with PANORAMA for a sky texture and without it for the gradient, so a gradient sky never pays for the
// panorama's lookups (a software renderer runs both sides of a branch).
const char* const GlShaderSources::skyFragment = R"(
precision highp float;
in vec2 vUv;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 a = uInvViewProj * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    vec3 c;
#ifdef PANORAMA
    vec2 uv = vec2(atan(dir.z, dir.x) / 6.2831853 + 0.5, asin(clamp(dir.y, -1.0, 1.0)) / 3.1415927 + 0.5);
    c = texture(uTex, uv).rgb;
#else
    if (dir.y >= 0.0) {
        c = mix(uHorizon, uTop, pow(dir.y, 0.5));
    } else {
        c = mix(uHorizon, uBottom, pow(-dir.y, 0.4));
    }
#endif
    fragColor = vec4(c, 1.0);
}
)";

const char* const GlShaderSources::billboardVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* const GlShaderSources::billboardFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uSoft;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTex, vUv);
    if (uSoft == 1) c.a *= 1.0 - smoothstep(0.5, 1.0, length(vUv * 2.0 - 1.0));
    fragColor = c;
}
)";

const char* const GlShaderSources::bloomExtractFragment = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
uniform float uThreshold;
out vec4 fragColor;
void main() {
    vec3 c = texture(uTex, vUv).rgb;
    float b = max(c.r, max(c.g, c.b));
    fragColor = vec4(c * (max(b - uThreshold, 0.0) / max(b, 0.0001)), 1.0);
}
)";

const char* const GlShaderSources::blurFragment = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uStep;
out vec4 fragColor;
void main() {
    vec3 c = texture(uTex, vUv).rgb * 0.227027;
    c += (texture(uTex, vUv + uStep * 1.384615).rgb + texture(uTex, vUv - uStep * 1.384615).rgb) * 0.316216;
    c += (texture(uTex, vUv + uStep * 3.230769).rgb + texture(uTex, vUv - uStep * 3.230769).rgb) * 0.070270;
    fragColor = vec4(c, 1.0);
}
)";

const char* const GlShaderSources::compositeFragment = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
uniform sampler2D uBloom;
uniform float uBloomIntensity;
uniform float uSaturation;  // -100..100
uniform float uContrast;    // -100..100
uniform float uExposure;
uniform vec3 uFilter;
out vec4 fragColor;
void main() {
    vec3 c = texture(uTex, vUv).rgb + texture(uBloom, vUv).rgb * uBloomIntensity;
    c *= exp2(uExposure) * uFilter;
    c = (c - 0.5) * (1.0 + uContrast / 100.0) + 0.5;
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(l), c, 1.0 + uSaturation / 100.0);
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// FXAA after Lottes' console variant: blend along the local edge found from luma differences.
const char* const GlShaderSources::fxaaFragment = R"(
precision highp float;
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 rgbNW = texture(uTex, vUv + vec2(-1.0, -1.0) * uTexel).rgb;
    vec3 rgbNE = texture(uTex, vUv + vec2(1.0, -1.0) * uTexel).rgb;
    vec3 rgbSW = texture(uTex, vUv + vec2(-1.0, 1.0) * uTexel).rgb;
    vec3 rgbSE = texture(uTex, vUv + vec2(1.0, 1.0) * uTexel).rgb;
    vec3 rgbM = texture(uTex, vUv).rgb;
    float lNW = Luma(rgbNW), lNE = Luma(rgbNE), lSW = Luma(rgbSW), lSE = Luma(rgbSE), lM = Luma(rgbM);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.25 * (1.0 / 8.0), 1.0 / 128.0);
    float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpMin, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uTex, vUv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uTex, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uTex, vUv + dir * -0.5).rgb + texture(uTex, vUv + dir * 0.5).rgb);
    float lB = Luma(b);
    fragColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
}
)";

const char* const GlShaderSources::uiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aLayer;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out float vLayer;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLayer = aLayer;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* const GlShaderSources::uiFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
flat in float vLayer;
uniform sampler2DArray uTex;  // the interface's textures as layers of a few array textures
uniform int uAlphaOnly;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vec3(vUv, vLayer));
    fragColor = uAlphaOnly == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";
