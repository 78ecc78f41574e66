/*
 * Checks how a player moves, jumps, looks around, takes damage and uses vehicles by building a
 * small rig in code and reading back its state. Where input is involved, a test queues touch,
 * mouse or key events first and then runs a frame, because queued events have no effect until the
 * engine advances. Recoil, touch distance, sensitivity, game mode and the single-player flag are
 * static state shared by all the rigs, so the base fixture sets them before a test builds
 * anything. The vehicle tests extend that fixture with a HUD and vehicles, and call MakeHud before
 * MakePlayer.
 */
#include <cmath>

#include "frontend/SettingsManager.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "platform/core/Quaternion.h"
#include "platform/input/InputService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/Layers.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TouchField.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerController.h"
#include "player/TouchLook.h"
#include "player/UiButtons.h"
#include "player/Vehicle.h"
#include "structures/Damagable.h"
#include "support/EngineFixture.h"

namespace {

// Serves both as the stick's anchored position and as the touch position that presses it, so the
// two have to stay the same point on the screen.
constexpr Vector2 kStickCentre{300, 300};
constexpr float kStickRadius = 100;  // pixels

// The three pointers refer to the rig from the latest MakePlayer call. The scene owns those
// objects, so after a test destroys the player's object the pointers must not be used until
// MakePlayer runs again.
class PlayerControllerTest : public EngineTest {
protected:
    PlayerController* player = nullptr;
    PlayerCameraControl* look = nullptr;
    Rigidbody* body = nullptr;

    // Static values outlive the engine of a single test. Setting them here means a test starts
    // without leftover recoil or drag and in a known mode, whatever the previous one changed.
    void SetUp() override {
        SettingsManager::ResetState();
        PlayerCameraControl::Recoil = Vector2::zero;
        TouchLook::TouchDist = Vector2::zero;
        Networking::RunningSingleplayer = true;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
    }
    void TearDown() override {
        SettingsManager::ResetState();
        Networking::RunningSingleplayer = true;
        PlayerCameraControl::Recoil = Vector2::zero;
        TouchLook::TouchDist = Vector2::zero;
    }

    // The box is 1 m high and centred at -0.5, so its top lies exactly at y = 0. A 2 m capsule
    // standing on it therefore has its centre at y = 1.
    void MakeGround() {
        SceneObject* ground = CreateObject("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {100, 1, 100};
    }

    // A rig like the maps': body on layer "Player" with a 2 m capsule, camera child with the look control.
    void MakePlayer(const Vector3& position, float yaw = 0) {
        SceneObject* o = CreateObject("Player");
        o->layer = Layers::NameToLayer("Player");
        o->transform()->SetPositionAndRotation(position, Quaternion::Euler(0, yaw, 0));
        body = o->AddComponent<Rigidbody>();
        // Stops physics from tipping the capsule over on contact. Turning is left to the look
        // control, which sets the yaw itself.
        body->constraints = FreezeRotation;
        auto* capsule = o->AddComponent<CapsuleCollider>();
        capsule->height = 2;
        capsule->radius = 0.5f;
        SceneObject* eyes = CreateObject("Eyes", o->transform());
        // The capsule's centre is 1 m above the feet, so this puts the eyes 1.8 m above them.
        eyes->transform()->SetLocalPosition({0, 0.8f, 0});
        eyes->AddComponent<Camera>();
        look = eyes->AddComponent<PlayerCameraControl>();
        look->y = yaw;  // the look control owns the body's yaw
        // Added last, when the rigidbody, capsule, camera and look control are already in place on
        // the rig.
        player = o->AddComponent<PlayerController>();
    }

    Joystick* MakeStick() {
        SceneObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        SceneObject* o = CreateObject("Stick", canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        // With both anchors at the parent's lower left corner, the anchored position counts from
        // that corner, just as the touch coordinates in these tests do.
        rt->anchorMin = rt->anchorMax = Vector2::zero;
        rt->anchoredPosition = kStickCentre;
        rt->sizeDelta = {2 * kStickRadius, 2 * kStickRadius};
        o->AddComponent<Image>();
        return o->AddComponent<Joystick>();
    }

    InputService& Input() { return *engine().GetService<InputService>(); }
    // Pressed at the centre, then slid out: the stick's edge itself lies outside its area.
    void HoldStick(Vector2 deflection) {
        // Press and slide are separated by a frame so that the stick registers the press at its
        // centre before the finger moves. The slide is only queued: the caller must run a frame
        // before reading its effect. A deflection of {0, 0.5} moves the finger from (300, 300) to
        // (300, 350).
        Input().QueueTouch(1, TouchPhase::Began, kStickCentre);
        env.Frame();
        Input().QueueTouch(1, TouchPhase::Moved, kStickCentre + deflection * kStickRadius);
    }
    // Uses the same finger number as HoldStick, since a different one would not end that touch. It
    // takes effect at the next frame or step.
    void ReleaseStick() { Input().QueueTouch(1, TouchPhase::Ended, kStickCentre); }

    // Leaves out the vertical part, so falling does not disturb checks of the walking speed.
    static Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
};

TEST_F(PlayerControllerTest, WalkingSpeedFollowsTheStickAlongTheBodyFacing) {
    struct Case {
        Vector2 deflection;
        float yaw;
        Vector3 expected;  // horizontal velocity, m/s
    };
    // Full deflection gives 3 m/s and smaller ones scale with it, so 0.5 gives 1.5. In the last
    // case the stick asks for 1.5 m/s backwards, and a body turned by 180 degrees has its back
    // towards +z, hence a positive z.
    const Case cases[] = {
        {{0, 1}, 0, {0, 0, 3}},
        {{0, 0.5f}, 0, {0, 0, 1.5f}},
        {{0, 1}, 90, {3, 0, 0}},      // forward is wherever the body faces
        {{1, 0}, 0, {3, 0, 0}},       // strafing right
        {{0, -0.5f}, 180, {0, 0, 1.5f}},
    };
    Joystick* stick = MakeStick();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.deflection.x << "," << c.deflection.y << " yaw " << c.yaw);
        MakePlayer({0, 50, 0}, c.yaw);  // high in the air: no friction to blur the speed
        HoldStick(c.deflection);
        env.Frame();
        // Checks the stick's own reading first, so that a wrong touch position shows up here and
        // not as a wrong walking speed.
        ASSERT_NEAR(stick->Direction().magnitude(), c.deflection.magnitude(), 1e-4f);
        Vector3 v = Flat(body->velocity());
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-3f);
        // The stick outlives the player of a case, so it has to be let go before the next case
        // presses it again with the same finger.
        ReleaseStick();
        env.Frame();
        Destroy(player->gameObject());
    }
}

TEST_F(PlayerControllerTest, ReleasingTheStickStopsAtTheNextStepEvenInMidAir) {
    MakeStick();
    MakePlayer({0, 50, 0});
    HoldStick({0, 1});
    env.Frame();
    // Without this the test could pass with a player that never moved at all.
    ASSERT_GT(Flat(body->velocity()).magnitude(), 2.9f);
    ReleaseStick();
    engine().Step(0.02f);  // one physics step
    EXPECT_NEAR(Flat(body->velocity()).magnitude(), 0, 1e-4f);
    EXPECT_LT(body->velocity().y, 0) << "still falling: the stop is horizontal only";
    // The body began at 50, so being above 40 shows that it stopped in the air and not by touching
    // something.
    EXPECT_GT(body->transform()->position().y, 40);
}

TEST_F(PlayerControllerTest, JumpNeedsGroundOutsideThePlayerLayers) {
    struct Case {
        const char* layer;  // of a block right under the feet; null: no block
        bool grounded;
    };
    const Case cases[] = {{"Default", true}, {"NetPlayer", false}, {"Player", false}, {nullptr, false}};
    // One player serves all the cases. No frame runs inside the loop, so it stays at y = 20 even
    // after a jump has given it an upward speed.
    MakePlayer({0, 20, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer ? c.layer : "none");
        // Clears the speed left by the previous case. Otherwise the jump from the "Default" block
        // would still show in the "NetPlayer" case, where zero is expected.
        body->SetVelocity(Vector3::zero);
        SceneObject* block = nullptr;
        if (c.layer) {
            block = CreateObject("Block");
            block->layer = Layers::NameToLayer(c.layer);
            // The block is 0.2 high, so it reaches from 18.8 to 19.0, and its top is exactly 1 m
            // below the player's centre at 20.
            block->transform()->SetPosition({0, 18.9f, 0});  // touches the probe 1 m below the centre
            block->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
        }
        // The body's own capsule reaches the probe too: it must not count as ground.
        EXPECT_EQ(player->isGrounded(), c.grounded);
        player->Jump();
        EXPECT_FLOAT_EQ(body->velocity().y, c.grounded ? player->JumpForce : 0);
        if (block) Destroy(block);
    }
}

TEST_F(PlayerControllerTest, JumpFromStandingKeepsTheHorizontalSpeed) {
    MakeGround();
    MakePlayer({0, 1.05f, 0});
    // The capsule starts 5 cm above its resting height and needs these frames to settle before it
    // counts as grounded.
    env.Frames(10);
    ASSERT_TRUE(player->isGrounded());
    // No frame runs between setting this speed and the check, so neither friction nor the walking
    // code can change it and the jump alone accounts for the difference.
    body->SetVelocity({1, 0, -2});
    player->Jump();
    EXPECT_EQ(body->velocity(), Vector3(1, 3, -2));
    env.Frames(4);
    EXPECT_FALSE(player->isGrounded()) << "a jump lifts the probe off the ground";
}

TEST_F(PlayerControllerTest, TouchDragTurnsTheViewAndPitchStopsAtTheVertical) {
    struct Case {
        Vector2 drag;  // pixels per frame
        int frames;
        float pitch, yaw;
    };
    // At a multiplier of 0.7 a drag of 100 pixels turns the view by 35 degrees, which is 0.35
    // degrees per pixel. Negative pitch looks up. Four frames downwards ask for 140 degrees and
    // end at 90.
    const Case cases[] = {
        {{0, 100}, 1, -35, 0},   // up turns the view up
        {{0, -100}, 1, 35, 0},
        {{100, 0}, 1, 0, 35},
        {{0, 100}, 3, -90, 0},   // 105 degrees asked, stops at the vertical
        {{0, -100}, 4, 90, 0},
    };
    SettingsManager::SensetivityMultip = 0.7f;
    SceneObject* fieldObject = CreateObject("Look");
    auto* field = fieldObject->AddComponent<TouchField>();
    fieldObject->AddComponent<TouchLook>();
    MakePlayer({0, 50, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag.x << "," << c.drag.y << " x" << c.frames);
        look->x = look->y = 0;
        // The field is filled in directly, without touch events, so this covers the path from the
        // field to the view. The same drag counts again in each frame that runs.
        field->Pressed = true;
        field->TouchDist = c.drag;
        env.Frames(c.frames);
        EXPECT_NEAR(look->x, c.pitch, 1e-3f);
        EXPECT_NEAR(look->y, c.yaw, 1e-3f);
        // The two angles land on different objects: pitch turns the camera child, while yaw turns
        // the whole body and with it the walking direction.
        EXPECT_LT(Quaternion::Angle(look->transform()->localRotation(), Quaternion::Euler(c.pitch, 0, 0)), 0.01f);
        EXPECT_LT(Quaternion::Angle(player->transform()->localRotation(), Quaternion::Euler(0, c.yaw, 0)), 0.01f);
    }
    // A field that is not pressed reports nothing, whatever it held.
    field->Pressed = false;
    const float before = look->x;
    env.Frame();
    EXPECT_EQ(TouchLook::TouchDist, Vector2::zero);
    EXPECT_FLOAT_EQ(look->x, before);
}

// Here the drag passes through the input service and the touch field. The result must show after
// one frame, whatever order the components involved are updated in.
TEST_F(PlayerControllerTest, ARoutedDragTurnsTheViewInTheSameFrame) {
    SettingsManager::SensetivityMultip = 0.7f;
    // The look field marked with a TouchLook, or a plain TouchField under the HUD.
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "TouchLook" : "HUD field");
        SceneObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        if (!marked) canvas->AddComponent<UiButtons>();
        SceneObject* area = CreateObject("Look", canvas->transform());
        auto* rt = area->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = Vector2::zero;
        // Centred here with a size of 1000 by 1080, the area covers x from 900 to 1900 and y from
        // 0 to 1080, so the touch at (1200, 400) falls inside it.
        rt->anchoredPosition = {1400, 540};
        rt->sizeDelta = {1000, 1080};
        area->AddComponent<TouchField>();
        if (marked) area->AddComponent<TouchLook>();
        MakePlayer({0, 50, 0});
        Input().QueueTouch(2, TouchPhase::Began, {1200, 400});
        env.Frame();
        Input().QueueTouch(2, TouchPhase::Moved, {1200, 500});
        env.Frame();
        // The finger moved up by 100 pixels, which at 0.7 is the same 35 degrees as in the test
        // that fills the field directly.
        EXPECT_NEAR(look->x, -35, 1e-3f);
        // A finger at rest must add nothing. If the last movement were kept for another frame, the
        // pitch would go on to -70.
        env.Frame();  // held still
        EXPECT_NEAR(look->x, -35, 1e-3f);
        Input().QueueTouch(2, TouchPhase::Ended, {1200, 500});
        env.Frame();
        EXPECT_EQ(TouchLook::TouchDist, Vector2::zero);
        Destroy(canvas);
        Destroy(player->gameObject());
        env.Frame();
    }
}

// Shift and the mouse look around at a pace a hand can aim with: a quarter turn for a comfortable movement at the
// default "sens" of 70%, and the setting still scales it.
TEST_F(PlayerControllerTest, ShiftMouseLookTurnsAQuarterForAHandMovementAtTheDefaultSensitivity) {
    struct Case {
        float multiplier;
        Vector2 mouse;  // pixels moved in one frame
        float pitch, yaw;
    };
    // The turn is pixels times multiplier times 0.3 degrees: 430 * 0.7 * 0.3 = 90.3 and 180 * 1.0
    // * 0.3 = 54. A touch drag turns further, at 0.5 in place of 0.3.
    const Case cases[] = {
        {0.7f, {430, 0}, 0, 90.3f},
        {1.0f, {180, 0}, 0, 54},    // the old pace turned the player round with this
        {0.7f, {0, 100}, -21, 0},   // mouse up looks up
        {2.0f, {-100, 0}, 0, -60},
    };
    MakePlayer({0, 50, 0});
    // Gives the mouse a known starting point, so that the first case measures its movement from
    // (500, 500).
    Input().QueueMouseMove({500, 500});
    env.Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplier << " " << c.mouse.x << "," << c.mouse.y);
        SettingsManager::SensetivityMultip = c.multiplier;
        look->x = look->y = 0;
        // Key and movement arrive in the same frame, so Shift has to count for the movement it
        // comes with.
        Input().QueueKey(KeyCode::LeftShift, true);
        Input().QueueMouseMove(Vector2(500, 500) + c.mouse);
        env.Frame();
        EXPECT_NEAR(look->x, c.pitch, 1e-2f);
        EXPECT_NEAR(look->y, c.yaw, 1e-2f);
        Input().QueueKey(KeyCode::LeftShift, false);
        // Moving back does two jobs: it is an equally large movement without Shift, which must
        // leave the yaw alone, and it restores the starting point for the next case.
        Input().QueueMouseMove({500, 500});
        env.Frame();
        EXPECT_NEAR(look->y, c.yaw, 1e-2f) << "without Shift the mouse does not look";
    }
}

TEST_F(PlayerControllerTest, DevelopmentKeysStandInForTheStickWhileItIsNotHeld) {
    struct Case {
        KeyCode key;
        Vector3 expected;
    };
    const Case cases[] = {{KeyCode::W, {0, 0, 3}}, {KeyCode::S, {0, 0, -3}}, {KeyCode::D, {3, 0, 0}}};
    engine().SetDevelopment(true);
    // The stick exists but is never touched here, so a stick at rest must not hold the player at
    // zero against the keys.
    MakeStick();
    MakePlayer({0, 50, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        Input().QueueKey(c.key, true);
        env.Frame();
        EXPECT_LT((Flat(body->velocity()) - c.expected).magnitude(), 1e-3f);
        Input().QueueKey(c.key, false);
        env.Frame();
        EXPECT_LT(Flat(body->velocity()).magnitude(), 1e-3f);
    }
}

// The mouse drags the on-screen stick in the development environment: the stick moves the player while held,
// also against a key, and the keys take over again once it is let go.
TEST_F(PlayerControllerTest, AHeldStickMovesThePlayerInTheDevelopmentEnvironment) {
    engine().SetDevelopment(true);
    MakeStick();
    MakePlayer({0, 50, 0});
    HoldStick({0, 0.5f});
    env.Frame();
    EXPECT_LT((Flat(body->velocity()) - Vector3(0, 0, 1.5f)).magnitude(), 1e-3f);
    Input().QueueKey(KeyCode::D, true);
    env.Frame();
    EXPECT_LT((Flat(body->velocity()) - Vector3(0, 0, 1.5f)).magnitude(), 1e-3f) << "the held stick wins";
    ReleaseStick();
    // The check comes two frames after the release is queued, which leaves a frame of delay
    // between letting go and the key taking over.
    env.Frame();
    env.Frame();
    EXPECT_LT((Flat(body->velocity()) - Vector3(3, 0, 0)).magnitude(), 1e-3f) << "the key once the stick is free";
    Input().QueueKey(KeyCode::D, false);
}

TEST_F(PlayerControllerTest, StartMovesToASpawnPointExceptOnSiegeClients) {
    struct Case {
        GamemodeManager::Gamemode mode;
        const char* tag;
        bool moved;
    };
    const Case cases[] = {{GamemodeManager::Gamemode::Demolition, "Spawnpoint", true},
                          {GamemodeManager::Gamemode::Demolition, "Untagged", false},
                          // Without a hosted game this peer is no host: the supply crate places it later.
                          {GamemodeManager::Gamemode::Siege, "SiegeSpawnpoint", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The mode and the spawn point are set up before the player is built, because the move
        // happens when the player starts.
        GamemodeManager::CurrentGamemode = c.mode;
        SceneObject* point = CreateObject("Spawn");
        point->tag = c.tag;
        point->transform()->SetPosition({5, 2, -4});
        MakePlayer({0, 50, 0});
        // A single short frame lets the player start while it falls by only a few millimetres, far
        // less than the 0.1 tolerance below. A player that was not moved is still about 48 m away.
        env.Frame(0.02f);
        EXPECT_EQ((player->transform()->position() - Vector3(5, 2, -4)).magnitude() < 0.1f, c.moved);
        Destroy(player->gameObject());
        // A point left behind could be found by a later case: the "Untagged" case would then move
        // to the "Spawnpoint" of the first one.
        Destroy(point);
    }
}

TEST_F(PlayerControllerTest, RecoilLiftsTheViewAndWearsOffWithoutMovingTheAim) {
    MakePlayer({0, 50, 0});
    env.Frame(1.0f / 60);
    PlayerCameraControl::Recoil = {2, 0};
    env.Frame(1.0f / 60);
    // 0.3 per second at 60 fps: 0.005 of the offset per frame.
    EXPECT_NEAR(PlayerCameraControl::Recoil.x, 2 * 0.995f, 1e-5f);
    // The view uses the offset after this frame's share has worn off, so it is lifted by 1.99
    // degrees and not by 2. The sign is negative because looking up is negative pitch.
    EXPECT_LT(Quaternion::Angle(look->transform()->localRotation(), Quaternion::Euler(-2 * 0.995f, 0, 0)), 0.01f);
    // Starts at 1 because one frame has already passed since the shot, which makes 60 in total. By
    // then 2 * 0.995^60, about 1.48, is left.
    for (int i = 1; i < 60; ++i) env.Frame(1.0f / 60);
    const float left = 2 * std::pow(0.995f, 60.0f);
    EXPECT_NEAR(PlayerCameraControl::Recoil.x, left, 1e-3f);
    EXPECT_NEAR(1 - left / 2, 0.26f, 0.01f) << "about a quarter worked off in the first second";
    EXPECT_FLOAT_EQ(look->x, 0) << "the aim itself never moves";
    // A second shot adds to what is left.
    PlayerCameraControl::Recoil += Vector2(2, 1);
    env.Frame(1.0f / 60);
    // About 1.48 is left and 2 is added, and the sum then loses its share for one frame: 3.48 *
    // 0.995 is about 3.46.
    EXPECT_NEAR(PlayerCameraControl::Recoil.x, (left + 2) * 0.995f, 1e-3f);
    EXPECT_LT(Quaternion::Angle(player->transform()->localRotation(), Quaternion::Euler(0, -0.995f, 0)), 0.01f)
        << "sideways recoil turns the body left";
}

// Adds a HUD and vehicles to the player rig. The HUD pointers stay null until MakeHud has run, so
// a test that reads the health bar or the car controls must call it first.
class PlayerVehicleTest : public PlayerControllerTest {
protected:
    UiButtons* hud = nullptr;
    Image* healthFill = nullptr;
    SceneObject* carUi = nullptr;

    void MakeHud() {
        SceneObject* o = CreateObject("Hud");
        hud = o->AddComponent<UiButtons>();
        healthFill = CreateObject("HealthFill", o->transform())->AddComponent<Image>();
        healthFill->type = ImageType::Filled;
        hud->HealthFill = healthFill;
        carUi = CreateObject("CarUi", o->transform());
        // Starts hidden, so that finding it active later shows that entering a vehicle turned it
        // on.
        carUi->SetActive(false);
        hud->CarUi = carUi;
    }

    Vehicle* MakeVehicle(const char* name, const Vector3& exit) {
        SceneObject* o = CreateObject(name);
        o->SetActive(false);  // as when loaded: fields are in place before the vehicle wakes
        o->transform()->SetPosition({10, 0, 0});
        SceneObject* cam = CreateObject("VehicleCamera", o->transform());
        cam->AddComponent<Camera>();
        SceneObject* exitPoint = CreateObject("Exit", o->transform());
        // This sets a world position although the exit is a child of the vehicle at x = 10. Tests
        // can therefore compare the player's final position with the same numbers.
        exitPoint->transform()->SetPosition(exit);
        auto* v = o->AddComponent<Vehicle>();
        v->Camera = cam->GetComponent<Camera>();
        v->ExitPos = exitPoint->transform();
        o->SetActive(true);
        return v;
    }
};

TEST_F(PlayerVehicleTest, DamageLowersHealthAndShowsItOnTheBar) {
    MakeHud();
    MakePlayer({0, 50, 0});
    env.Frame();
    // The third argument is the amount: a full health of 100 drops to 99, and the 2 before it
    // takes nothing off.
    player->Damage(RaycastHit{}, 2, 1, nullptr);
    EXPECT_FLOAT_EQ(player->Health, 99);
    EXPECT_NEAR(healthFill->fillAmount, 0.99f, 1e-6f);
    player->Damage(RaycastHit{}, 0, 150, nullptr);
    EXPECT_FLOAT_EQ(player->Health, -51) << "nothing stops health below zero";
    // The stored fill follows health below zero, while the part of the bar that is drawn stops at
    // empty.
    EXPECT_FLOAT_EQ(healthFill->effectiveFill(), 0);
}

TEST_F(PlayerVehicleTest, TheNetworkedBodyCarriesMovementAndItsDamageReachesTheHud) {
    struct Case {
        bool single;
        Vector3 velocity;  // what the networked body carries
        float spine;
    };
    // The stick at {0.6, 0.8} times 3 m/s gives 1.8 sideways and 2.4 forwards. In single player
    // the networked body keeps its zero speed and pitch, yet damage to it still reaches the player
    // in both cases.
    const Case cases[] = {{false, {1.8f, 0, 2.4f}, 20}, {true, {0, 0, 0}, 0}};
    MakeHud();
    MakeStick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single ? "single player" : "multiplayer");
        Networking::RunningSingleplayer = c.single;
        SceneObject* netBody = CreateObject("NetPlayer");
        auto* damagable = netBody->AddComponent<Damagable>();
        auto* net = netBody->AddComponent<NetworkPlayer>();
        // Set before the player is built, so that the controller can find this body and link to it
        // through nply.
        NetworkPlayer::ClientPlayer = net;
        MakePlayer({0, 50, 0});
        look->x = 20;  // looking down
        HoldStick({0.6f, 0.8f});
        env.Frame();
        EXPECT_EQ(player->nply.get(), net);
        EXPECT_LT((net->Velocity.Value() - c.velocity).magnitude(), 1e-3f) << "body-local speeds";
        EXPECT_NEAR(net->SpineRotation.Value(), c.spine, 1e-3f);

        const float health = player->Health;
        // The hit lands on the networked body's own Damagable, not on the controller. Health and
        // the bar change only if the damage is passed on.
        damagable->Damage(RaycastHit{}, 1, 10, nullptr);
        EXPECT_FLOAT_EQ(player->Health, health - 10);
        EXPECT_NEAR(healthFill->fillAmount, (health - 10) / 100, 1e-6f);
        ReleaseStick();
        env.Frame();
        Destroy(player->gameObject());
        Destroy(netBody);
        env.Frame();
    }
}

TEST_F(PlayerVehicleTest, EnteringSwitchesToTheVehicleCameraAndASecondEnterIsIgnored) {
    MakeHud();
    MakePlayer({0, 1, 0}, 30);
    Vehicle* car = MakeVehicle("Car", {12, 0.5f, 0});
    Vehicle* other = MakeVehicle("Other", {20, 0.5f, 0});
    env.Frame();
    ASSERT_FALSE(car->Camera->gameObject()->activeSelf()) << "a vehicle's camera starts hidden";
    // Read before entering and after the frame, because the player has no ground here and falls a
    // little while that frame runs.
    const Vector3 eyes = player->Camera->transform()->position();

    player->EnterVehicle(car);
    EXPECT_TRUE(player->InVehicle);
    EXPECT_FALSE(player->gameObject()->activeSelf());
    EXPECT_TRUE(car->Camera->gameObject()->activeSelf());
    // Compared before another frame runs, so it is the position set on entering that is tested.
    EXPECT_LT((car->Camera->transform()->position() - eyes).magnitude(), 1e-4f) << "the view starts at the eyes";
    EXPECT_TRUE(carUi->activeSelf());

    player->EnterVehicle(other);
    EXPECT_EQ(player->vehicleIn.get(), car);
    EXPECT_FALSE(other->Camera->gameObject()->activeSelf());
}

TEST_F(PlayerVehicleTest, LeavingPutsThePlayerAtTheExitNoLowerThanTheFloorHeight) {
    struct Case {
        float exitHeight, expected;
    };
    // The player is placed at the exit's height or at 1.6, whichever is greater: 0.5 and -3 are
    // raised to 1.6, while 4 stays as it is. The exit's x and z are kept.
    const Case cases[] = {{0.5f, 1.6f}, {-3, 1.6f}, {1.6f, 1.6f}, {4, 4}};
    MakeHud();
    MakePlayer({0, 1, 0});
    env.Frame();
    // The same player enters and leaves a new vehicle in each case, so leaving has to clear its
    // state completely. Otherwise the next EnterVehicle would be ignored as a second entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitHeight);
        Vehicle* car = MakeVehicle("Car", {12, c.exitHeight, 3});
        env.Frame();
        player->EnterVehicle(car);
        env.Frame();
        // Leaves through the HUD's button handler, so the path from the HUD to the player is
        // covered as well.
        hud->ExitVehicleButton();
        EXPECT_FALSE(player->InVehicle);
        EXPECT_FALSE(player->vehicleIn);
        EXPECT_TRUE(player->gameObject()->activeSelf());
        EXPECT_FALSE(car->Camera->gameObject()->activeSelf());
        EXPECT_FALSE(carUi->activeSelf());
        // An exact comparison works because no frame has run since the player left, so gravity has
        // not moved it yet.
        EXPECT_EQ(player->transform()->position(), Vector3(12, c.expected, 3));
        Destroy(car->gameObject());
    }
}

}  // namespace
