// GLSL sources of the OpenGL backend, kept to what OpenGL ES 3.0 also compiles (after the version line).
#pragma once

class GlShaderSources {
public:
    static const char* const litVertex;
    static const char* const litFragment;
    static const char* const depthVertex;
    static const char* const depthFragment;
    static const char* const fullscreenVertex;
    static const char* const skyVertex;
    static const char* const skyFragment;
    static const char* const billboardVertex;
    static const char* const billboardFragment;
    static const char* const bloomExtractFragment;
    static const char* const blurFragment;
    static const char* const compositeFragment;
    static const char* const fxaaFragment;
    static const char* const uiVertex;
    static const char* const uiFragment;
};
