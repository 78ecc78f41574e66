// The renderer on OpenGL ES 3.0, as phones run it, draws what it draws on desktop OpenGL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/Random.h"
#include "platform/render/GlTestEngine.h"
#include "platform/render/Screenshot.h"
#include "platform/render/image/ImageCodec.h"

namespace {

// The outcome of one render: `noGl` when no renderer came up, otherwise `ok` or a `problem`.
// `noGl` stands apart so that the test can skip a machine without OpenGL and still fail on a scene
// that does not load or a shader that does not compile.
struct Picture {
    bool ok = false;
    bool gles = false;
    bool noGl = false;  // no off-screen OpenGL at all on this machine
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string problem;
};

// Loads the proving ground and renders a few frames of it on a virtual clock, the same on either API.
Picture RenderProvingGround(bool gles, const std::string& screenshotPath = {}) {
    Picture p;
    // Seeded on each call, so that the desktop and ES runs start from the same random sequence.
    Random::InitState(4242);
    GlTestEngine gl(gles);
    if (!gl.ok) {
        p.noGl = true;
        p.problem = gl.error;
        return p;
    }
    // Has to exist before the scene loads: the GL and shader messages looked for below may come
    // from loading as well as from drawing.
    LogCapture log;
    p.gles = gl.isGles;
    if (!gl.engine->Scenes().LoadBuildList() || !gl.engine->Scenes().LoadSceneNow(gl.engine->Scenes().IndexFromName("ProvingGround"))) {
        p.problem = "ProvingGround does not load";
        return p;
    }
    // Twelve steps of 1/60 s make 0.2 s of scene time; only the last frame's pixels are kept.
    for (int i = 0; i < 12; ++i) gl.Frame();
    // No step may come between the last Frame and this save, as the test compares the file with
    // `gl.pixels` byte for byte.
    if (!screenshotPath.empty() && !Screenshot::Save(screenshotPath)) p.problem = "the screenshot was not written";
    if (log.Contains("OpenGL error") || log.Contains("does not compile") || log.Contains("does not link"))
        p.problem = "the renderer reported a GL problem";
    p.w = gl.w;
    p.h = gl.h;
    p.rgba = gl.pixels;
    p.ok = p.problem.empty() && !p.rgba.empty();
    return p;
}

TEST(GlesRender, ProvingGroundLooksTheSameOnOpenGlEsAndAScreenshotWorks) {
    Picture desktop = RenderProvingGround(false);
    if (desktop.noGl) GTEST_SKIP() << "no OpenGL off-screen: " << desktop.problem;
    ASSERT_TRUE(desktop.ok) << desktop.problem;
    ASSERT_FALSE(desktop.gles);

    std::string shot = testing::TempDir() + "gles_proving_ground.png";
    std::filesystem::remove(shot);
    Picture es = RenderProvingGround(true, shot);
    ASSERT_TRUE(es.ok) << es.problem;
    ASSERT_TRUE(es.gles) << "Mesa provides OpenGL ES 3 through EGL; the ES context was not made";
    ASSERT_EQ(es.w, desktop.w);
    ASSERT_EQ(es.h, desktop.h);

    // Same scene, same clock: the pictures may differ only by rounding (precision qualifiers, blending order).
    size_t far = 0;
    double total = 0;
    for (size_t i = 0; i < es.rgba.size(); i += 4) {
        int worst = 0;
        // Takes the largest difference of the three colour channels; alpha is left out. (10, 200,
        // 30) against (12, 170, 30) gives 30, which adds 30 to the total and counts as far.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(es.rgba[i + c] - desktop.rgba[i + c]));
        total += worst;
        if (worst > 24) ++far;
    }
    size_t pixels = es.rgba.size() / 4;
    std::printf("ES against desktop: mean difference %.3f, %zu of %zu pixels differ by more than 24\n", total / static_cast<double>(pixels), far, pixels);
    // The mean catches a slight shift of the whole picture, the share below a small area that is
    // far off: of 10,000 pixels, fewer than 100 may be.
    EXPECT_LT(total / static_cast<double>(pixels), 2.0) << "mean difference per pixel";
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(pixels), 0.01) << far << " pixels differ by more than 24";

    std::ifstream in(shot, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    std::string error;
    ASSERT_TRUE(ImageCodec::Decode(bytes, w, h, decoded, error)) << error;
    EXPECT_EQ(w, es.w);
    EXPECT_EQ(h, es.h);
    EXPECT_EQ(decoded, es.rgba) << "the screenshot holds the rendered frame";
}

}  // namespace
