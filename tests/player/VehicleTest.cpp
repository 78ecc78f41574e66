/*
 * Drives the car built from the "Vehicles/Car" template on flat ground and checks its ramming,
 * pedals, steering, exit point and camera. The fixture lays ground, HUD and player first, then
 * places the car and lets it settle, so a test starts from rest. Input goes in through the HUD and
 * its stick, simulated frames carry it to the wheels and the body, and the results are read back
 * from colliders, transforms and plate counts. Walls that should break need a destruction manager,
 * and its work has to be run before plates are counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/content/Resources.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/RectTransform.h"
#include "player/PlayerController.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "structures/StructureFixture.h"

namespace {

// The map's car on flat ground, with the HUD (pedals and stick) and the local player who may get in.
class VehicleTest : public StructureTest {
protected:
    SceneObject* car = nullptr;
    Vehicle* vehicle = nullptr;
    Rigidbody* body = nullptr;
    UiButtons* hud = nullptr;
    Joystick* stick = nullptr;
    PlayerController* player = nullptr;

    void SetUp() override {
        StructureTest::SetUp();
        Networking::RunningSingleplayer = true;
        SceneObject* ground = CreateObject("Ground");
        // The box is 1 m thick, so a centre at -0.5 puts its top face at y = 0, the level from
        // which the tests measure wall and body heights.
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {400, 1, 400};

        SceneObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        SceneObject* stickObject = CreateObject("Joystick", canvas->transform());
        auto* rt = stickObject->AddComponent<RectTransform>();
        // With both anchors on one point, sizeDelta is the stick's full size, 200 by 200; Steer
        // depends on that width.
        rt->anchorMin = rt->anchorMax = Vector2::zero;
        rt->anchoredPosition = {150, 150};
        rt->sizeDelta = {200, 200};
        stick = stickObject->AddComponent<Joystick>();
        hud = canvas->AddComponent<UiButtons>();
        hud->Joystick = stickObject;

        SceneObject* p = CreateObject("Player");
        p->transform()->SetPosition({-10, 1, 0});
        SceneObject* eyes = CreateObject("Eyes", p->transform());
        eyes->transform()->SetLocalPosition({0, 0.6f, 0});
        eyes->AddComponent<Camera>();
        player = p->AddComponent<PlayerController>();

        // A fatal assertion here returns from SetUp and makes GoogleTest skip the test body, so
        // the tests can use car, vehicle and body without null checks.
        auto tpl = Resources::Load("Vehicles/Car");
        ASSERT_TRUE(tpl) << "the car template is generated content";
        car = Instantiate(*tpl, Vector3::zero, Quaternion::identity);
        ASSERT_NE(car, nullptr);
        vehicle = car->GetComponent<Vehicle>();
        body = car->GetComponent<Rigidbody>();
        ASSERT_NE(vehicle, nullptr);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(vehicle->wheels.size(), 4u);
        // The car is placed at the origin regardless of its suspension's rest height; without this
        // second its settling would mix with the velocities and positions the tests compare.
        env.RunFor(1.0f);  // settle on the suspension
    }

    // Returns borrowed pointers in the order of vehicle->wheels. Passing false gives the undriven
    // wheels, which the pedal test expects to be the steered ones.
    std::vector<WheelCollider*> Wheels(bool driven) const {
        std::vector<WheelCollider*> out;
        for (const VehicleWheel& w : vehicle->wheels)
            if (w.DriveWheel == driven) out.push_back(w.collider.get());
        return out;
    }

    // Full deflection of the on-screen stick: x of -1 (left) to 1 (right), or released.
    void Steer(float x) {
        auto* rt = stick->gameObject()->GetComponent<RectTransform>();
        Rect r = rt->screenRect();
        PointerEventData e;
        // The offset is a whole width, not half: for x = 1 the press lands 200 right of centre,
        // while the edge is at 100. That is well past the rim, so the stick is pushed to its
        // limit.
        e.position = r.center() + Vector2(x * r.width, 0);
        if (x == 0) stick->OnPointerUp(e);
        else stick->OnPointerDown(e);
    }

    // A wall of 0.5 m plates across the z axis at `z`, `width` wide and `height` high, centred on x = 0.
    SceneObject* CrossWall(const std::string& name, float z, float width, float height) {
        SceneObject* root = CreateObject(name);
        root->tag = "QuadTreeParent";
        root->transform()->SetPosition({0, 0, z});
        root->AddComponent<MeshRenderer>()->SetSharedMaterial(wood);
        // The casts truncate, so width and height should be multiples of 0.5: 10 by 2.5 gives 20
        // columns and 5 rows, 100 plates. A remainder would be left out and shift the wall off
        // centre.
        const int nx = static_cast<int>(width / 0.5f), ny = static_cast<int>(height / 0.5f);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                SceneObject* plate = CreateObject("plate", root->transform());
                plate->tag = "QuadTreePlate";
                // For a width of 10 the column centres run from -4.75 to 4.75, and the lowest row
                // is centred at 0.25 so that it stands on the ground.
                plate->transform()->SetLocalPosition({-width / 2 + 0.25f + 0.5f * i, 0.25f + 0.5f * j, 0});
                // The quarter turn brings the plate's thin local x axis onto world z, making the
                // wall 0.2 m thick in the direction the car drives.
                plate->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
                plate->transform()->SetLocalScale({0.2f, 0.5f, 0.5f});
            }
        return root;
    }

    // Plates of `wall` whose centres lie within `radius` of the vertical line x = `x`, between heights y0 and y1.
    static int PlatesNear(SceneObject* wall, float x, float radius, float y0 = 0, float y1 = 100) {
        int n = 0;
        for (Transform* t : wall->transform()->Children()) {
            Vector3 p = t->position();
            n += t->gameObject()->CompareTag("QuadTreePlate") && std::fabs(p.x - x) < radius && p.y > y0 && p.y < y1;
        }
        return n;
    }
};

// One contact speed and whether it should break plates; the speed is squared before it meets the
// threshold.
struct RamCase {
    float speed;  // metres per second of the contact
    bool damages;
};
std::ostream& operator<<(std::ostream& os, const RamCase& c) { return os << c.speed << " m/s"; }

TEST_F(VehicleTest, RammingDamagesOnlyAboveTheSquaredSpeedThresholdAndNeverSlowsTheVehicle) {
    // 1 and 1.7 m/s square to 1 and 2.89, under 3; 1.75 and 2 m/s square to 3.06 and 4.
    const RamCase cases[] = {{1, false}, {1.7f, false}, {1.75f, true}, {2, true}};
    // Each case gets a wall of its own, 10 m further along z. The rows are 6 m long, which leaves
    // 4 m between neighbours, so the 1.5 m damage radius of one contact cannot reach the next row.
    float z = 20;
    for (const RamCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        // A 6 m long row of 0.4 m plates along z, as thick as a wall; the contact is at its middle.
        SceneObject* wall = MakeWall("Row", {30, 1, z}, 0.4f, 15, wood, 0.2f);
        // The first wall is already standing when the manager is made; later walls appear while it
        // exists and have to be handed to it explicitly.
        if (!DestructionManager::instance) MakeManager();
        else DestructionManager::instance->InitStructure(wall);
        env.Frame(0.02f);
        // The contact is made by hand: the car stays near the origin, 30 m from the row, so the
        // speed is exactly the one in the table and the solver has no part in it.
        Collision hit;
        hit.collider = wall->GetComponent<Collider>();
        ASSERT_NE(hit.collider, nullptr);
        hit.relativeVelocity = {-c.speed, 0, 0};
        ContactPoint point;
        point.point = {30, 1, z};
        hit.contacts = {point};
        // Two different speeds tell the outcomes apart: 7 is the velocity remembered from before
        // the contact, 0.5 what the solver would have left. The body can be at 7 afterwards only
        // if the handler restored it, and that is expected below the threshold too.
        vehicle->LastVelocity = {0, 0, 7};
        vehicle->LastAngVelocity = {0, 0.5f, 0};
        body->SetVelocity({0, 0, 0.5f});
        vehicle->OnCollisionEnter(hit);
        EXPECT_NEAR((body->velocity() - Vector3(0, 0, 7)).magnitude(), 0, 1e-4f) << "the wall does not slow it";
        EXPECT_NEAR((body->angularVelocity() - Vector3(0, 0.5f, 0)).magnitude(), 0, 1e-4f) << "nor turn it";
        // The handler only requests the damage; the plates change once the iteration has run, so
        // counting has to wait for it.
        RunIteration();
        const int before = 15;
        int left = PlateCount(wall);
        if (!c.damages) {
            EXPECT_EQ(left, before);
        } else {
            // Everything within 1.5 m of the point goes, in 0.4 m pieces: the plates (centres 0.4 m apart) up to
            // 1.2 m either side, and no further than the radius and one voxel.
            for (Transform* t : wall->transform()->Children()) {
                float d = std::fabs(t->position().z - z);
                // Plate centres lie 0, 0.4, 0.8, 1.2 and 1.6 m from the contact. The limit of
                // about 1.3 falls between the last two, so a plate left at 1.2 fails and one at
                // 1.6 passes.
                EXPECT_GT(d, 1.5f - 0.2f - 1e-3f) << "a piece " << d << " m from the contact is left";
            }
            EXPECT_GT(left, 0) << "the far ends stay";
            // Seven plates have to go: the middle one and those at 0.4, 0.8 and 1.2 m on both
            // sides, which leaves at most 8 of 15.
            EXPECT_LE(left, before - 7);
        }
        z += 10;
    }
}

TEST_F(VehicleTest, AContactWithWhatIsNotAStructureIsAnOrdinaryCollision) {
    SceneObject* box = CreateObject("Crate");
    auto* bc = box->AddComponent<BoxCollider>();
    Collision hit;
    hit.collider = bc;
    // 10 m/s squares to 100, far over the ramming threshold, so speed cannot be the reason that
    // nothing is damaged or restored.
    hit.relativeVelocity = {0, 0, -10};
    ContactPoint point;
    point.point = {0, 1, 2};
    hit.contacts = {point};
    vehicle->LastVelocity = {0, 0, 7};
    body->SetVelocity({0, 0, 0.5f});
    vehicle->OnCollisionEnter(hit);
    EXPECT_NEAR(body->velocity().z, 0.5f, 1e-4f) << "what the solver made of it stands";
    EXPECT_FALSE(DestructionManager::DestructionThreadBusy);
}

TEST_F(VehicleTest, DrivenThroughAWoodenWallTheCarLeavesAHoleItsSizeAndKeepsItsSpeed) {
    SceneObject* wall = CrossWall("Wooden Wall", 8, 10, 2.5f);
    // Made after the wall, so that the wall is there for the manager to take in.
    MakeManager();
    const int plates = PlateCount(wall);
    player->EnterVehicle(vehicle);
    hud->CarAccelerateDown();
    // Up to speed on the open ground first.
    env.RunFor(1.0f);
    float before = body->velocity().magnitude();
    ASSERT_GT(before, 4.0f) << "full throttle moves the car";
    // The reference speed must be taken before contact; with the car's origin short of z = 5 there
    // are still 3 m to the wall's centre at z = 8.
    ASSERT_LT(car->transform()->position().z, 5.0f);
    env.RunFor(2.0f);
    Vector3 p = car->transform()->position();
    EXPECT_GT(p.z, 11.0f) << "the car is through the wall";
    EXPECT_NEAR(p.x, 0, 0.5f) << "and did not glance off it";
    EXPECT_GT(body->velocity().magnitude(), before) << "it kept accelerating through";
    float yaw = car->transform()->eulerAngles().y;
    // Yaw is reported from 0 to 360, so a slight left turn reads as 358; taking the smaller of 358
    // and 2 gives the true deviation.
    EXPECT_LT(std::fmin(yaw, 360 - yaw), 5.0f) << "heading kept";
    EXPECT_LT(PlateCount(wall), plates);
    // The body runs from 0.5 m to 1.7 m above the ground and is 1.8 m wide.
    EXPECT_EQ(PlatesNear(wall, 0, 0.9f, 0.5f, 1.7f), 0) << "the car's path is open";
    // Each window takes in the two outermost columns of its side, at 4.25 and 4.75 m from the
    // middle.
    EXPECT_GT(PlatesNear(wall, 4.5f, 0.5f) + PlatesNear(wall, -4.5f, 0.5f), 0) << "the wall stands beside the hole";
}

TEST_F(VehicleTest, AWallThatIsNotAStructureStopsTheCar) {
    SceneObject* block = CreateObject("Concrete Block");
    // Same distance, width and height as the wooden wall, but one collider without plates or
    // structure tags.
    block->transform()->SetPosition({0, 1.25f, 8});
    block->AddComponent<BoxCollider>()->size = {10, 2.5f, 0.5f};
    player->EnterVehicle(vehicle);
    hud->CarAccelerateDown();
    // Half a second longer than the drive in which the car ends beyond z = 11, so lack of time
    // cannot explain its staying behind z = 8.
    env.RunFor(3.5f);
    EXPECT_LT(car->transform()->position().z, 8.0f) << "an ordinary collision holds it";
}

struct PedalCase {
    const char* name;
    bool accelerate, reverse, brake;
    float stick;
    float motor, steer, brakes;  // expected on the driven wheels, the steered ones and every wheel
};
std::ostream& operator<<(std::ostream& os, const PedalCase& c) { return os << c.name; }

TEST_F(VehicleTest, PedalsAndStickSetTheWheelsOfTheDrivenVehicle) {
    const PedalCase cases[] = {
        {"nothing held", false, false, false, 0, 0, 0, 0},
        {"accelerate", true, false, false, 0, 1200, 0, 0},
        {"reverse", false, true, false, 0, -1200, 0, 0},
        {"both pedals drive forwards", true, true, false, 0, 1200, 0, 0},
        {"brake on every wheel", false, false, true, 0, 0, 0, 1200},
        {"full right", false, false, false, 1, 0, 30, 0},
        {"full left while braking", false, false, true, -1, 0, -30, 1200},
    };
    player->EnterVehicle(vehicle);
    // The player enters once for the whole table, so each row writes every pedal and the stick
    // again; otherwise a held input would leak into the next row.
    for (const PedalCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        hud->Acceleration = c.accelerate;
        hud->Deceleration = c.reverse;
        hud->CarBrakes = c.brake;
        Steer(c.stick);
        env.Frame(0.02f);
        for (WheelCollider* w : Wheels(true)) {
            EXPECT_FLOAT_EQ(w->motorTorque, c.motor);
            EXPECT_FLOAT_EQ(w->steerAngle, 0) << "driven wheels are not steered";
            EXPECT_FLOAT_EQ(w->brakeTorque, c.brakes);
        }
        for (WheelCollider* w : Wheels(false)) {
            EXPECT_FLOAT_EQ(w->motorTorque, 0) << "steered wheels are not driven";
            // The angle is derived from a pointer position on the stick and gets a tolerance,
            // while the torques are compared to float precision.
            EXPECT_NEAR(w->steerAngle, c.steer, 1e-3f);
            EXPECT_FLOAT_EQ(w->brakeTorque, c.brakes);
        }
    }
}

TEST_F(VehicleTest, WithoutADriverTheWheelsKeepTheirLastTorqueAndFollowTheirColliders) {
    // The pedal goes down before anyone is in the car, which shows that the HUD state by itself
    // does not reach the wheels.
    hud->CarAccelerateDown();
    env.Frame(0.02f);
    for (WheelCollider* w : Wheels(true)) EXPECT_FLOAT_EQ(w->motorTorque, 0) << "nobody drives it yet";
    player->EnterVehicle(vehicle);
    env.Frame(0.02f);
    ASSERT_FLOAT_EQ(Wheels(true)[0]->motorTorque, 1200);
    hud->ExitVehicleButton();
    EXPECT_FLOAT_EQ(hud->Acceleration, 1) << "the pedal is still held";
    env.RunFor(1.0f);
    for (WheelCollider* w : Wheels(true)) EXPECT_FLOAT_EQ(w->motorTorque, 1200) << "left running";
    EXPECT_GT(body->velocity().magnitude(), 1.0f) << "and the empty car rolls on";
    for (const VehicleWheel& w : vehicle->wheels) {
        Vector3 pos;
        Quaternion rot;
        w.collider->GetWorldPose(pos, rot);
        // The visible wheel is the first child of its collider's object, and GetWorldPose gives
        // the pose it has to match.
        Transform* model = w.collider->transform()->GetChild(0);
        EXPECT_NEAR(Vector3::Distance(model->position(), pos), 0, 1e-3f) << "the model sits on its collider";
    }
}

TEST_F(VehicleTest, LeavingPutsThePlayerAtTheExitPointNeverBelowTheFloorHeight) {
    // One height above the 1.6 m floor and two below it: 3 stays 3, while 0.2 and -2 both become
    // 1.6.
    for (float exitY : {3.0f, 0.2f, -2.0f}) {
        SCOPED_TRACE(exitY);
        Vector3 exit = vehicle->ExitPos->position();
        vehicle->ExitPos->SetPosition({exit.x, exitY, exit.z});
        player->EnterVehicle(vehicle);
        env.Frame(0.02f);
        EXPECT_FALSE(player->gameObject()->activeSelf());
        // Read again because the car was simulated for a frame since the height was set, and the
        // player is placed at the point as it is on leaving.
        exit = vehicle->ExitPos->position();
        hud->ExitVehicleButton();
        Vector3 p = player->transform()->position();
        EXPECT_TRUE(player->gameObject()->activeSelf());
        EXPECT_NEAR(p.x, exit.x, 1e-4f);
        EXPECT_NEAR(p.z, exit.z, 1e-4f);
        EXPECT_NEAR(p.y, std::fmax(exit.y, 1.6f), 1e-4f);
    }
}

TEST_F(VehicleTest, TheCameraGlidesFromTheEyesToItsRestAndKeepsHalfAMetreInFrontOfAWall) {
    Transform* cam = vehicle->Camera->transform();
    Transform* pivot = vehicle->CameraOrbitCenter.get();
    player->EnterVehicle(vehicle);
    EXPECT_TRUE(vehicle->Camera->gameObject()->activeSelf());
    // The camera's resting place is its local origin, so the length of the local position is the
    // distance still to glide. The player stands 10 m to the side, hence the large start value.
    EXPECT_GT(cam->localPosition().magnitude(), 3.0f) << "it starts at the player's eyes";
    env.Frame(0.02f);
    float first = cam->localPosition().magnitude();
    env.RunFor(3.0f);
    EXPECT_LT(cam->localPosition().magnitude(), first * 0.1f) << "and glides to its place";
    Vector3 rest = cam->position();

    // A wall across the line from the pivot to the camera, 2 m behind the pivot.
    Vector3 dir = (rest - pivot->position()).normalized();
    SceneObject* wall = CreateObject("Wall Behind");
    Vector3 wallPoint = pivot->position() + dir * 2.0f;
    // Looking along dir lines up the box's 0.1 m thickness with the pivot-to-camera line, so the
    // near face is 0.05 m closer than wallPoint.
    wall->transform()->SetPositionAndRotation(wallPoint, Quaternion::LookRotation(dir));
    wall->AddComponent<BoxCollider>()->size = {20, 20, 0.1f};
    // A single frame has to be enough here: the camera jumps in front of an obstacle, whereas its
    // way back is given 3 seconds.
    env.Frame(0.02f);
    float d = Vector3::Distance(cam->position(), pivot->position());
    // 2 - 0.05 - 0.5 = 1.45 m from the pivot.
    EXPECT_NEAR(d, 2.0f - 0.05f - 0.5f, 0.05f) << "0.5 m short of the wall's face";

    Engine::current()->Destroy(wall);
    env.RunFor(3.0f);
    EXPECT_NEAR(Vector3::Distance(cam->position(), rest), 0, 0.1f) << "back at rest once the view is clear";
    hud->ExitVehicleButton();
    EXPECT_FALSE(vehicle->Camera->gameObject()->activeSelf());
}

}  // namespace
