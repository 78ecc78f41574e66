#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/SceneObject.h"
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
    AddCameraAndSun();
    AddCube(Vector3::zero, Color::red);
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
}
