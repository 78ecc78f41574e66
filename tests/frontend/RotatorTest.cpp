#include "frontend/Rotator.h"

#include "frontend/FrontendTestSupport.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

namespace {

using RotatorTest = FrontendTest;

// The spin is defined by the world forward taken as angles in the object's own space; for an object facing
// world z that is a spin about z, the case the menus use.
TEST_F(RotatorTest, FacingWorldZItSpinsAboutZAtItsSpeed) {
    struct Case {
        Vector3 euler;  // starting orientation
        float speed;
        float seconds;
        float degrees;  // turned about the forward axis by then
    };
    const Case cases[] = {
        {{0, 0, 0}, 90, 0.5f, 45},
        {{0, 0, 0}, 100, 0.3f, 30},
        {{0, 0, 30}, 60, 1.0f, 60},  // already turned about z: still about z
    };
    for (const Case& c : cases) {
        SceneObject* o = CreateObject("Spinner");
        o->transform()->SetRotation(Quaternion::Euler(c.euler));
        const Vector3 forward = o->transform()->forward();
        const Vector3 up = o->transform()->up();
        o->AddComponent<Rotator>()->RotationSpeed = c.speed;
        env.RunFor(c.seconds);
        EXPECT_NEAR(Vector3::Angle(o->transform()->forward(), forward), 0, 0.5f);
        EXPECT_NEAR(Vector3::Angle(o->transform()->up(), up), c.degrees, 0.5f) << c.speed;
        Destroy(o);
    }
}

}  // namespace
