#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/Bloom.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Screenshot.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/StaticMeshBatch.h"
#include "platform/scene/SceneObject.h"
#include "platform/render/GlTestEngine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/render/GlTestEngine.h"

namespace {
SceneObject* AddCube(const Vector3& pos, const Color& color, float scale = 1.5f) {
    SceneObject* o = CreateObject("Cube");
    o->transform()->SetPosition(pos);
    o->transform()->SetLocalScale(Vector3(scale, scale, scale));
    o->AddComponent<MeshFilter>()->SetMesh(Mesh::CreateBox());
    auto mat = std::make_shared<Material>();
    mat->color = color;
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
    return o;
}

void AddCameraAndSun() {
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition(Vector3(0, 1.5f, -5));
    cam->transform()->LookAt(Vector3::zero);
    cam->AddComponent<Camera>();
    SceneObject* sun = CreateObject("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    auto* l = sun->AddComponent<Light>();
    l->shadows = LightShadows::Soft;
}
}  // namespace

TEST(RenderSmoke, LitCubeInFrontOfTheSky) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    LogCapture log;
    AddCameraAndSun();
    AddCube(Vector3::zero, Color::red);
    // Text in three scripts across the top of the screen.
    SceneObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    SceneObject* label = CreateObject("Label", canvas->transform());
    auto* rt = label->AddComponent<RectTransform>();
    rt->anchorMin = Vector2(0, 1);
    rt->anchorMax = Vector2(1, 1);
    rt->pivot = Vector2(0.5f, 1);
    rt->sizeDelta = Vector2(0, 200);
    auto* text = label->AddComponent<Text>();
    text->text = "Версия 游戏模式 Version";
    text->fontSize = 120;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color::yellow;
    // A green sprite at the bottom left, filled to 30 % from the left.
    SceneObject* bar = CreateObject("Bar", canvas->transform());
    auto* barRt = bar->AddComponent<RectTransform>();
    barRt->anchorMin = barRt->anchorMax = Vector2::zero;
    barRt->pivot = Vector2::zero;
    barRt->anchoredPosition = Vector2(0, 0);
    barRt->sizeDelta = Vector2(1000, 100);
    auto* img = bar->AddComponent<Image>();
    img->sprite = Texture::Solid(Color::green);
    img->type = ImageType::Filled;
    img->fillAmount = 0.3f;
    // A radial fill of a quarter, clockwise from the bottom: the lower-left quarter of a square at the bottom right.
    SceneObject* dial = CreateObject("Dial", canvas->transform());
    auto* dialRt = dial->AddComponent<RectTransform>();
    dialRt->anchorMin = dialRt->anchorMax = Vector2(1, 0);
    dialRt->pivot = Vector2(1, 0);
    dialRt->sizeDelta = Vector2(300, 300);
    auto* dialImg = dial->AddComponent<Image>();
    dialImg->color = Color::green;
    dialImg->type = ImageType::Filled;
    dialImg->fillMethod = FillMethod::Radial360;
    dialImg->fillAmount = 0.25f;
    gl.Frame();
    EXPECT_TRUE(Screenshot::Save(testing::TempDir() + "render_smoke.png"));
    auto centre = gl.At(gl.w / 2, gl.h / 2);
    EXPECT_GT(centre.r, 60);
    EXPECT_LT(centre.g, 30);
    EXPECT_LT(centre.b, 30);
    auto corner = gl.At(4, gl.h - 4);  // top left: sky above the horizon is blue
    EXPECT_GT(corner.b, corner.r);
    EXPECT_GT(corner.b, 100);
    EXPECT_EQ(gl.renderer().stats().renderersDrawn, 1);
    // The text band: yellow pixels (red and green high, blue low) appear in the left, middle and right thirds,
    // where the Cyrillic, Chinese and Latin words are; the sky has none of them.
    int band = gl.h * 200 / 1080;
    int thirds[3] = {0, 0, 0};
    for (int y = gl.h - band; y < gl.h; ++y)
        for (int x = 0; x < gl.w; ++x) {
            auto p = gl.At(x, y);
            if (p.r > 180 && p.g > 160 && p.b < 90) ++thirds[x * 3 / gl.w];
        }
    for (int i = 0; i < 3; ++i) EXPECT_GT(thirds[i], 200) << "third " << i;
    EXPECT_GT(gl.renderer().stats().uiDrawCalls, 0);
    // 1000 canvas units at a 1280-pixel width: the bar spans 667 pixels, its fill 200.
    auto filled = gl.At(100, 20), empty = gl.At(400, 20);
    EXPECT_GT(filled.g, 200);
    EXPECT_LT(filled.r, 40);
    EXPECT_LT(empty.g, 200);
    // The dial is 200 pixels square in the bottom-right corner.
    EXPECT_GT(gl.At(gl.w - 100 - 50, 100 - 50).g, 200);  // lower left: filled
    EXPECT_LT(gl.At(gl.w - 100 + 50, 100 - 50).g, 200);  // lower right
    EXPECT_LT(gl.At(gl.w - 100 - 50, 100 + 50).g, 200);  // upper left
    EXPECT_FALSE(log.Contains("OpenGL error"));
}

namespace {
double MeanLuma(GlTestEngine& gl) {
    double sum = 0;
    for (int y = 0; y < gl.h; y += 4)
        for (int x = 0; x < gl.w; x += 4) {
            auto p = gl.At(x, y);
            sum += 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
        }
    return sum / ((gl.w / 4) * (gl.h / 4));
}
}  // namespace

TEST(RenderSmoke, ShadowsDarkenTheGroundAndPostEffectsKeepThePicture) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    LogCapture log;
    AddCameraAndSun();
    SceneObject* ground = AddCube(Vector3(0, -1.5f, 0), Color::white, 1);
    ground->transform()->SetLocalScale(Vector3(20, 0.2f, 20));
    AddCube(Vector3(0, 0, 0), Color::red);
    AddCube(Vector3(-2.5f, 0, 1), Color::red);
    Light* sun = Engine::current()->Find("Sun")->GetComponent<Light>();
    sun->shadows = LightShadows::None;
    gl.Frame();
    double lit = MeanLuma(gl);
    for (LightShadows mode : {LightShadows::Hard, LightShadows::Soft}) {
        sun->shadows = mode;
        gl.Frame();
        EXPECT_LT(MeanLuma(gl), lit - 1.0) << "shadow mode " << static_cast<int>(mode);
    }
    Screenshot::Save(testing::TempDir() + "render_shadows.png");

    Camera* cam = Camera::main();
    auto* grade = CreateObject("Grade")->AddComponent<ColorAdjustments>();
    struct Case {
        AntiAliasing aa;
        bool bloom;
        float saturation;
    } cases[] = {{AntiAliasing::FXAA, false, 0}, {AntiAliasing::SMAA, true, 0}, {AntiAliasing::None, true, -100}};
    for (const Case& c : cases) {
        cam->antialiasing = c.aa;
        grade->saturation = c.saturation;
        Bloom* bloom = Engine::current()->FindObjectOfType<Bloom>(true);
        if (c.bloom && !bloom) CreateObject("Bloom")->AddComponent<Bloom>();
        if (!c.bloom && bloom) Destroy(bloom->gameObject());
        gl.Frame();
        auto centre = gl.At(gl.w / 2, gl.h / 2);
        if (c.saturation <= -100) {
            EXPECT_NEAR(centre.r, centre.g, 3);
            EXPECT_NEAR(centre.g, centre.b, 3);
        } else {
            EXPECT_GT(centre.r, centre.g + 60) << static_cast<int>(c.aa);
        }
        EXPECT_GT(MeanLuma(gl), 30);
    }
    Screenshot::Save(testing::TempDir() + "render_post.png");
    // Dense fog turns the distant picture into the fog colour.
    RenderSettings::fog = true;
    RenderSettings::fogColor = Color::magenta;
    RenderSettings::fogMode = FogMode::Exponential;
    RenderSettings::fogDensity = 2;
    grade->saturation = 0;
    gl.Frame();
    auto fogged = gl.At(gl.w / 2, gl.h / 2);
    EXPECT_GT(fogged.r, 200);
    EXPECT_GT(fogged.b, 200);
    EXPECT_LT(fogged.g, 60);
    RenderSettings::Reset();
    EXPECT_FALSE(log.Contains("OpenGL error"));
}

TEST(RenderSmoke, SkinnedPartsFollowTheirBonesAndBillboardsFaceTheCamera) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    LogCapture log;
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition(Vector3(0, 0, -10));
    cam->AddComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;
    Camera::main()->backgroundColor = Color::black;
    // Two unit boxes, each given in its bone's space: vertex bone index 0 or 1.
    auto parts = std::make_shared<Mesh>();
    std::string error;
    auto box = Mesh::CreateBox();
    ASSERT_TRUE(parts->CombineMeshes({{box}, {box}}, true, true, error));
    parts->boneIndices.assign(48, 0);
    std::fill(parts->boneIndices.begin() + 24, parts->boneIndices.end(), 1);
    SceneObject* body = CreateObject("Body");
    SceneObject* boneA = CreateObject("A", body->transform());
    SceneObject* boneB = CreateObject("B", body->transform());
    boneA->transform()->SetLocalPosition(Vector3(-3, 0, 0));
    boneB->transform()->SetLocalPosition(Vector3(3, 2, 0));
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    skin->sharedMesh = parts;
    skin->bones = {boneA->transform(), boneB->transform()};
    auto mat = std::make_shared<Material>();
    mat->color = Color::blue;
    mat->lit = false;
    skin->SetSharedMaterial(mat);
    uint64_t source = gl.renderer().AddBillboardSource([](std::vector<BillboardBatch>& out) {
        BillboardBatch b;
        b.particles.push_back({Vector3(0, -2, 0), 1.5f, Color::green, 0});
        out.push_back(b);
    });
    gl.Frame();
    Screenshot::Save(testing::TempDir() + "render_skinned.png");
    auto project = [&](const Vector3& w) {
        Vector3 s = Camera::main()->WorldToScreenPoint(w);
        return gl.At(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    EXPECT_GT(project(Vector3(-3, 0, 0)).b, 200);
    EXPECT_GT(project(Vector3(3, 2, 0)).b, 200);
    EXPECT_LT(project(Vector3(0, 0, 0)).b, 20);  // nothing between the parts
    EXPECT_GT(project(Vector3(0, -2, 0)).g, 150);
    boneB->transform()->SetLocalPosition(Vector3(3, -2, 0));
    gl.renderer().RemoveBillboardSource(source);
    gl.Frame();
    EXPECT_GT(project(Vector3(3, -2, 0)).b, 200);
    EXPECT_LT(project(Vector3(3, 2, 0)).b, 20);
    EXPECT_LT(project(Vector3(0, -2, 0)).g, 20);
    EXPECT_FALSE(log.Contains("OpenGL error"));
}

// Parts batched by colour keep their colours on screen (the vertex-colour program), and interface sprites of one
// size drawn between labels go out in a few calls, each showing its own texture.
TEST(RenderSmoke, ColourBatchesAndSpriteSheetsKeepEveryColour) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    LogCapture log;
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition(Vector3(0, 0, -6));
    auto* camera = cam->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color::black;
    RenderSettings::ambientLight = Color::white;  // unlit-looking: the colour itself reaches the screen
    SceneObject* crate = CreateObject("Crate");
    SceneObject* left = AddCube(Vector3(-1.5f, 0, 0), Color::red, 1);
    SceneObject* right = AddCube(Vector3(1.5f, 0, 0), Color::blue, 1);
    left->transform()->SetParent(crate->transform(), true);
    right->transform()->SetParent(crate->transform(), true);
    crate->AddComponent<StaticMeshBatch>();

    SceneObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    const Color colours[6] = {Color::red, Color::green, Color::blue, Color::yellow, Color::cyan, Color::magenta};
    for (int i = 0; i < 6; ++i) {
        SceneObject* icon = CreateObject("Icon", canvas->transform());
        auto* rt = icon->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = Vector2::zero;
        rt->anchoredPosition = Vector2(50.0f + 150.0f * static_cast<float>(i), 50);
        rt->sizeDelta = Vector2(100, 100);
        std::vector<uint8_t> px;
        for (int p = 0; p < 16 * 16; ++p)
            for (float v : {colours[i].r, colours[i].g, colours[i].b, 1.0f}) px.push_back(static_cast<uint8_t>(v * 255));
        icon->AddComponent<Image>()->sprite = Texture::Create(16, 16, px);
        // A label in the icon's corner, so that sprites and text alternate.
        SceneObject* label = CreateObject("Label", icon->transform());
        auto* lrt = label->AddComponent<RectTransform>();
        lrt->anchorMin = lrt->anchorMax = lrt->pivot = Vector2::zero;
        lrt->sizeDelta = Vector2(40, 40);
        auto* text = label->AddComponent<Text>();
        text->text = std::to_string(i + 1);
        text->fontSize = 30;
        text->color = Color::white;
    }
    gl.Frame();
    gl.Frame();
    auto near = [](const GlTestEngine::Pixel& p, const Color& c) {
        return std::abs(p.r - c.r * 255) < 40 && std::abs(p.g - c.g * 255) < 40 && std::abs(p.b - c.b * 255) < 40;
    };
    // The cubes: red on the left, blue on the right, drawn in one call.
    EXPECT_EQ(gl.renderer().stats().renderersDrawn, 1);
    auto l = gl.At(gl.w / 2 - gl.w / 8, gl.h / 2), r = gl.At(gl.w / 2 + gl.w / 8, gl.h / 2);
    EXPECT_GT(l.r, 150);
    EXPECT_LT(l.b, 60);
    EXPECT_GT(r.b, 150);
    EXPECT_LT(r.r, 60);
    // 1920 canvas units over the target's width: each icon's middle shows its own colour.
    const float scale = static_cast<float>(gl.w) / 1920.0f;
    for (int i = 0; i < 6; ++i) {
        const int x = static_cast<int>((100.0f + 150.0f * static_cast<float>(i)) * scale), y = static_cast<int>(100 * scale);
        EXPECT_TRUE(near(gl.At(x, y), colours[i])) << "icon " << i << ": " << gl.At(x, y).r << " " << gl.At(x, y).g
                                                   << " " << gl.At(x, y).b;
    }
    EXPECT_LE(gl.renderer().stats().uiDrawCalls, 2);  // the icons' sheet, then the labels
    EXPECT_FALSE(log.Contains("OpenGL error"));
    RenderSettings::Reset();
}

// Models carried by the camera (the first-person hands and weapon) are drawn in front of the world even where
// they reach into a wall, and the frame marks exactly those as part of the view.
TEST(RenderSmoke, TheCamerasOwnModelsStayInFrontOfAWallTheyReachInto) {
    GlTestEngine gl;
    if (!gl.ok) GTEST_SKIP() << "no OpenGL off-screen: " << gl.error;
    SceneObject* cam = CreateObject("Main Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->nearClipPlane = 0.02f;
    SceneObject* wall = AddCube(Vector3(0, 0, 1), Color::red, 1);  // its face half a metre ahead
    SceneObject* held = AddCube(Vector3::zero, Color::green, 0.2f);
    held->transform()->SetParent(cam->transform());
    held->transform()->SetLocalPosition(Vector3(0, 0, 0.9f));  // the middle of the box lies inside the wall
    SceneObject* far = AddCube(Vector3(0.8f, 0, 3), Color::blue, 0.5f);  // behind the wall: hidden by it
    far->transform()->SetParent(nullptr);
    gl.Frame();
    auto centre = gl.At(gl.w / 2, gl.h / 2);
    EXPECT_GT(centre.g, 2 * centre.r + 20) << "the held box shows through the wall";
    // Outside the held box the wall still covers what lies behind it.
    auto side = gl.At(gl.w / 2 + gl.w / 5, gl.h / 2);
    EXPECT_GT(side.r, 2 * side.b + 20);
    EXPECT_GT(side.r, 2 * side.g + 20);
    int marked = 0;
    for (const DrawItem& item : gl.renderer().lastFrame().opaque) {
        bool expected = item.model.MultiplyPoint3x4(Vector3::zero) == held->transform()->position();
        EXPECT_EQ(item.firstPerson, expected);
        marked += item.firstPerson ? 1 : 0;
    }
    EXPECT_EQ(marked, 1);
    (void)wall;
}
