/*
 * Checks the HUD component against stand-alone widgets, without a player or weapons in the scene.
 * MakeHud builds a canvas, adds the HUD and fills its fields; tests then call its operations
 * directly, press a button by touch or change a setting, and read back which widgets are active
 * and what they show. Game mode, network mode and settings are static, so the fixture resets them
 * around the tests. Tests that build several HUDs destroy the canvas and run a frame before the
 * next, because the HUD also registers itself as a single shared instance.
 */
#include <string>

#include "frontend/SettingsManager.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "platform/input/InputService.h"
#include "platform/prefs/Preferences.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/scene/Behaviour.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/UiButtons.h"
#include "sandbox/SpawnMenu.h"
#include "support/EngineFixture.h"

namespace {

// Reads the interaction flag where game code would: during Update and LateUpdate of the frame.
class InteractProbe final : public Behaviour {
public:
    // Recorded separately, because a flag cleared too early in the frame would be seen by Update
    // and missed by LateUpdate.
    bool seenInUpdate = false, seenInLateUpdate = false;

protected:
    // The instance is checked first, since it is empty while no HUD lives.
    void Update() override { seenInUpdate = UiButtons::instance && UiButtons::instance->Interacted; }
    void LateUpdate() override { seenInLateUpdate = UiButtons::instance && UiButtons::instance->Interacted; }
};

class UiButtonsTest : public EngineTest {
protected:
    // A fresh store per test, so settings saved by one test cannot reach another through it.
    Preferences prefs;
    SceneObject* canvas = nullptr;
    UiButtons* hud = nullptr;

    // The store must be current before ResetState; TearDown goes the other way round and resets
    // before taking the store away.
    void SetUp() override {
        Preferences::SetCurrent(&prefs);
        SettingsManager::ResetState();
        Networking::RunningSingleplayer = true;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
    }
    void TearDown() override {
        SettingsManager::ResetState();
        // One test leaves the static mode at Siege, so it is put back here.
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
        Preferences::SetCurrent(nullptr);
    }

    // Builds an active child of the canvas, which must therefore exist already. By default the
    // widgets lie on top of each other at (100, 100), so a test that presses one has to move it
    // clear first.
    SceneObject* Widget(const char* name, Vector2 centre = {100, 100}, Vector2 size = {100, 100}) {
        SceneObject* o = CreateObject(name, canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        // With both anchors in the canvas corner, the position is a plain offset from that corner
        // and does not depend on the canvas size.
        rt->anchorMin = rt->anchorMax = Vector2::zero;
        rt->anchoredPosition = centre;
        rt->sizeDelta = size;
        o->AddComponent<Image>();
        return o;
    }

    // Every piece the HUD switches, as in the maps' HUD; created before the HUD's first frame.
    void MakeHud() {
        canvas = CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        // The HUD is added to an active canvas and its fields are filled afterwards. A test about
        // what happens on waking has to build its canvas inactive instead.
        hud = canvas->AddComponent<UiButtons>();
        hud->LeftShootButton = Widget("LeftShoot");
        hud->RightShootButton = Widget("RightShoot");
        hud->crosshair = Widget("Crosshair")->GetComponent<Image>();
        hud->AmmunitionHud = Widget("Ammo");
        hud->JumpButton = Widget("Jump");
        hud->WeaponsList = Widget("Weapons");
        hud->CarUi = Widget("CarUi");
        hud->SpawnMenuButton = Widget("SpawnButton");
        hud->SpawnMenuBackground = Widget("SpawnBackground");
        hud->spawnMenu = Widget("SpawnMenu");
        hud->ResupplyButton = Widget("Resupply");
        hud->InteractButton = Widget("Interact");
        hud->HealthFill = Widget("Health")->GetComponent<Image>();
        // A filled image draws only a fraction of itself, and the health test reads that fraction
        // back.
        hud->HealthFill->type = ImageType::Filled;
        hud->BloodScreen = Widget("Blood")->GetComponent<Image>();
        hud->fpsCounter = Widget("Fps")->AddComponent<Text>();
        hud->SiegeText = Widget("Siege")->AddComponent<Text>();
    }
};

TEST_F(UiButtonsTest, LeavingAVehicleShowsTheSpawnButtonInEveryMode) {
    for (auto mode : {GamemodeManager::Gamemode::Demolition, GamemodeManager::Gamemode::Siege}) {
        const bool siege = mode == GamemodeManager::Gamemode::Siege;
        SCOPED_TRACE(siege ? "Siege" : "Demolition");
        GamemodeManager::CurrentGamemode = mode;
        // Switched off before the HUD exists, so leaving the vehicle must respect the setting
        // instead of turning both shoot buttons back on.
        SettingsManager::LeftShootButtonEnabled = false;
        MakeHud();
        env.Frame();
        // Siege starts without the spawn button and with its own text; Demolition is the reverse.
        EXPECT_EQ(hud->SpawnMenuButton->activeSelf(), !siege);
        EXPECT_EQ(hud->SiegeText->gameObject()->activeSelf(), siege);

        hud->OnEnterVehicle();
        for (SceneObject* o : {hud->LeftShootButton.get(), hud->RightShootButton.get(), hud->crosshair->gameObject(),
                               hud->AmmunitionHud.get(), hud->JumpButton.get(), hud->WeaponsList.get(),
                               hud->SpawnMenuButton.get(), hud->SpawnMenuBackground.get(), hud->spawnMenu.get(),
                               hud->ResupplyButton.get(), hud->InteractButton.get()})
            EXPECT_FALSE(o->activeSelf()) << o->name;
        EXPECT_TRUE(hud->CarUi->activeSelf());

        hud->ExitVehicleButton();  // no player in this scene: the HUD half must still switch back
        // The spawn button is expected here in both modes, so in Siege it appears after a ride
        // although it was hidden at the start.
        for (SceneObject* o : {hud->RightShootButton.get(), hud->crosshair->gameObject(), hud->AmmunitionHud.get(),
                               hud->JumpButton.get(), hud->WeaponsList.get(), hud->SpawnMenuButton.get()})
            EXPECT_TRUE(o->activeSelf()) << o->name;
        EXPECT_FALSE(hud->LeftShootButton->activeSelf()) << "the setting keeps the left button away";
        // The panels and the context buttons stay closed: leaving a vehicle does not undo
        // everything that entering it hid.
        for (SceneObject* o : {hud->CarUi.get(), hud->spawnMenu.get(), hud->SpawnMenuBackground.get(),
                               hud->ResupplyButton.get(), hud->InteractButton.get()})
            EXPECT_FALSE(o->activeSelf()) << o->name;
        Destroy(canvas);
        // Destruction is completed by the frame, so the next pass starts without the old HUD.
        env.Frame();
    }
}

TEST_F(UiButtonsTest, FrameCounterReadsHalfSecondsAndKeepsItsColourOnTheBorders) {
    const Color blue{0, 0, 1, 1}, green{0, 1, 0, 1}, yellow{1, 1, 0, 1}, red{1, 0, 0, 1};
    struct Case {
        int firstRate;
        Color firstColour;
        int secondRate;  // a border value: the colour stays
    };
    // The borders 61, 40 and 25 are each approached from both sides. For example 100 then 61 stays
    // blue while 50 then 61 stays green, so a value on the border belongs to neither colour and
    // the last one is kept.
    const Case cases[] = {{100, blue, 61}, {50, green, 61}, {50, green, 40}, {30, yellow, 40},
                          {30, yellow, 25}, {10, red, 25}};
    SettingsManager::EnableFrameCounter = true;
    MakeHud();
    Text* fps = hud->fpsCounter.get();
    // Until the first reading the rate is 0.
    for (int i = 0; i < 24; ++i) {
        env.Frame(0.02f);
        ASSERT_EQ(fps->text, "0 fps") << "frame " << i;
    }
    ASSERT_TRUE(fps->gameObject()->activeSelf());

    auto runAt = [&](int rate) {
        // Clearing both counters starts a new measuring window, so frames run at the previous rate
        // do not mix into the reading.
        hud->m_frameCounter = 0;
        hud->m_timeCounter = 0;
        // The extra frame takes the run past a full second, for example 11 frames of 0.1 s at rate
        // 10, so at least one half-second window is completed.
        for (int i = 0; i <= rate; ++i) env.Frame(1.0f / static_cast<float>(rate));  // one reading or two, all at `rate`
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstRate << " then " << c.secondRate);
        runAt(c.firstRate);
        EXPECT_EQ(fps->text, std::to_string(c.firstRate) + " fps");
        EXPECT_EQ(fps->color, c.firstColour);
        runAt(c.secondRate);
        EXPECT_EQ(fps->text, std::to_string(c.secondRate) + " fps");
        EXPECT_EQ(fps->color, c.firstColour);
    }
}

TEST_F(UiButtonsTest, HealthDrivesTheBarTheBloodAndTheSaturation) {
    struct Case {
        float fill;
        float bar, blood, saturation, shownSaturation;
    };
    // Blood is 1 - fill and saturation is -100 times that: a fill of 0.5 gives 0.5 and -50, and
    // -0.2 gives 1.2 and -120.
    const Case cases[] = {
        {1, 1, 0, 0, 0},
        {0.5f, 0.5f, 0.5f, -50, -50},
        {-0.2f, 0, 1.2f, -120, -100},  // below zero health: empty bar, the volume limits the grey
    };
    auto* settings = CreateObject("Settings")->AddComponent<SettingsManager>();
    SceneObject* volume = CreateObject("Grading");
    auto* grading = volume->AddComponent<ColorAdjustments>();
    // This field is the link between the HUD and the picture: UpdateHealth is called on the HUD
    // alone, yet the result has to arrive in this volume.
    settings->ColorAdjPp = volume;
    MakeHud();
    env.Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        hud->UpdateHealth(c.fill);
        // The effective value is read because a negative fill must be drawn as an empty bar.
        EXPECT_FLOAT_EQ(hud->HealthFill->effectiveFill(), c.bar);
        EXPECT_NEAR(hud->BloodScreen->color.a, c.blood, 1e-6f);
        EXPECT_EQ(hud->BloodScreen->color.r, 1);
        EXPECT_NEAR(grading->saturation, c.saturation, 1e-4f);
        // The stored value may run past the range; the limit of -100 applies only to what is
        // shown.
        EXPECT_NEAR(grading->effectiveSaturation(), c.shownSaturation, 1e-4f);
    }
}

TEST_F(UiButtonsTest, InteractionPressIsSeenDuringItsFrameOnly) {
    MakeHud();
    auto* probe = CreateObject("Probe")->AddComponent<InteractProbe>();
    SceneObject* button = hud->InteractButton.get();
    button->GetComponent<RectTransform>()->anchoredPosition = {1500, 800};  // clear of the other widgets
    auto* b = button->AddComponent<Button>();
    // The press reaches the HUD by object, component and operation name, so the whole path from
    // touch to flag is exercised.
    b->onPressCalls.push_back(UiCall{canvas, "UiButtons", "OnInteract", ""});
    env.Frame();
    ASSERT_FALSE(probe->seenInUpdate);

    auto& input = *engine().GetService<InputService>();
    // The touch hits the spot the button was moved to; being queued, it takes effect in the next
    // frame.
    input.QueueTouch(4, TouchPhase::Began, {1500, 800});
    env.Frame();
    EXPECT_TRUE(probe->seenInUpdate);
    EXPECT_TRUE(probe->seenInLateUpdate);
    EXPECT_FALSE(hud->Interacted) << "cleared at the end of the frame of the press";
    env.Frame();  // still held: a hold is not a new press
    EXPECT_FALSE(probe->seenInUpdate);
    // Letting go must not raise the flag either.
    input.QueueTouch(4, TouchPhase::Ended, {1500, 800});
    env.Frame();
    EXPECT_FALSE(hud->Interacted);
}

TEST_F(UiButtonsTest, InteractButtonShowsItsTranslatedLabelAndHides) {
    MakeHud();
    // The label is never handed to the HUD, which has to find it below the button by itself.
    Text* label = CreateObject("Label", hud->InteractButton->transform())->AddComponent<Text>();
    env.Frame();
    hud->EnableInteractButton("Enter vehicle");
    EXPECT_TRUE(hud->InteractButton->activeSelf());
    EXPECT_EQ(label->text, "Enter vehicle");
    hud->DisableInteractButton();
    EXPECT_FALSE(hud->InteractButton->activeSelf());
}

TEST_F(UiButtonsTest, PedalsAndThrottle) {
    struct Case {
        bool accelerate, reverse;
        float throttle;
    };
    // With both pedals down the accelerator wins, giving 1 rather than 0.
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, -1}, {true, true, 1}};
    MakeHud();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accelerate << c.reverse);
        // Each case sends either down or up for both pedals, so a pedal held in the previous case
        // is released here.
        c.accelerate ? hud->CarAccelerateDown() : hud->CarAccelerateUp();
        c.reverse ? hud->CarDecelerateDown() : hud->CarDecelerateUp();
        EXPECT_FLOAT_EQ(hud->GetAcceleration(), c.throttle);
    }
    hud->CarBrakeDown();
    EXPECT_FLOAT_EQ(hud->CarBrakes, 1);
    hud->CarBrakeUp();
    EXPECT_FLOAT_EQ(hud->CarBrakes, 0);
}

TEST_F(UiButtonsTest, SpawnMenuButtonTogglesThePanelAndItsBackdrop) {
    // With the sandbox's spawn menu (its panel is its first child), or the HUD's own panel alone.
    for (bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "SpawnMenu" : "HUD panel");
        MakeHud();
        SceneObject* panel = hud->spawnMenu.get();
        SceneObject* backdrop = hud->SpawnMenuBackground.get();
        if (withMenu) {
            SceneObject* menuObject = CreateObject("SpawnMenuRoot", canvas->transform());
            // Kept inactive until the panel and the backdrop are in place, so the menu wakes with
            // everything it needs and can close its panel at once.
            menuObject->SetActive(false);
            panel = CreateObject("Panel", menuObject->transform());
            backdrop = CreateObject("Backdrop", canvas->transform());
            menuObject->AddComponent<SpawnMenu>()->backGround = backdrop;
            menuObject->SetActive(true);
            EXPECT_FALSE(panel->activeSelf()) << "starts closed";
        } else {
            panel->SetActive(false);
        }
        backdrop->SetActive(false);
        // The third step shows that the button keeps toggling, and no frame runs in between, so
        // each press must act immediately.
        for (bool open : {true, false, true}) {
            hud->OpenSpawnMenu();
            if (withMenu) {
                EXPECT_EQ(SpawnMenu::SpawnMenuOpened(), open);
            }
            EXPECT_EQ(panel->activeSelf(), open);
            EXPECT_EQ(backdrop->activeSelf(), open);
        }
        Destroy(canvas);
        env.Frame();
    }
}

TEST_F(UiButtonsTest, CreationHidesResupplyAndShowsChatOnlyInMultiplayer) {
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "single player" : "multiplayer");
        Networking::RunningSingleplayer = single;
        canvas = CreateObject("Canvas");
        // The fields are filled while the canvas sleeps; SetActive(true) then wakes the HUD, and
        // the checks follow without a frame.
        canvas->SetActive(false);  // as when loaded: every field set before the HUD wakes
        hud = canvas->AddComponent<UiButtons>();
        hud->ResupplyButton = CreateObject("Resupply", canvas->transform());
        hud->ChatButton = CreateObject("Chat", canvas->transform());
        hud->ChatButton->SetActive(!single);  // the opposite of what it should become
        canvas->SetActive(true);
        EXPECT_FALSE(hud->ResupplyButton->activeSelf());
        EXPECT_EQ(hud->ChatButton->activeSelf(), !single);
        EXPECT_EQ(UiButtons::instance.get(), hud);
        Destroy(canvas);
        env.Frame();
        // The shared instance must turn empty with its HUD, or later code would use a destroyed
        // object.
        EXPECT_FALSE(UiButtons::instance);
    }
}

TEST_F(UiButtonsTest, SettingsReachTheHudWhileItLives) {
    engine().SetDevelopment(true);  // the memory display's row exists only there
    auto* settings = CreateObject("Settings")->AddComponent<SettingsManager>();
    MakeHud();
    hud->memDisplay = Widget("Mem")->AddComponent<Text>();
    SceneObject* stick = Widget("Stick");
    hud->Joystick = stick;
    env.Frame();
    struct Case {
        const char* key;
        SceneObject* shown;
    };
    const Case cases[] = {{"fpsCount", hud->fpsCounter->gameObject()},
                          {"lsb", hud->LeftShootButton.get()},
                          {"memDisp", hud->memDisplay->gameObject()}};
    for (const Case& c : cases)
        for (int on : {1, 0, 1}) {
            // Going on, off and on again covers both directions whatever the widget's first state
            // was. No frame follows ChangeSetting, so the HUD has to be told at once rather than
            // poll.
            SCOPED_TRACE(testing::Message() << c.key << "=" << on);
            settings->ChangeSetting(c.key, on);
            EXPECT_EQ(c.shown->activeSelf(), on == 1);
        }
    settings->ChangeSetting("jstick", 0);
    EXPECT_FALSE(stick->GetComponent<Image>()->enabled()) << "the stick's pictures go";
    EXPECT_TRUE(stick->activeSelf()) << "the stick itself stays";
    settings->ChangeSetting("jstick", 1);
    EXPECT_TRUE(stick->GetComponent<Image>()->enabled());
}

TEST_F(UiButtonsTest, MemoryReadoutOnlyInTheDevelopmentEnvironment) {
    struct Case {
        bool development, enabled, shown;
    };
    // The readout needs both the development environment and its setting; the first two cases each
    // lack one.
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    MakeHud();
    Text* mem = Widget("Mem")->AddComponent<Text>();
    hud->memDisplay = mem;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.development << c.enabled);
        engine().SetDevelopment(c.development);
        SettingsManager::EnableMemoryDisplay = c.enabled;
        // A marker text: if it survives the frame, the HUD did not write the readout at all.
        mem->text = "untouched";
        env.Frame();
        if (!c.shown) {
            EXPECT_EQ(mem->text, "untouched");
            continue;
        }
        // The shortest valid text has 7 characters: "MEM:", one digit and "mb".
        ASSERT_GE(mem->text.size(), 7u);
        EXPECT_EQ(mem->text.substr(0, 4), "MEM:");
        EXPECT_EQ(mem->text.substr(mem->text.size() - 2), "mb");
        // Cuts the 4 leading and 2 trailing characters, so "MEM:123mb" with length 9 leaves the 3
        // characters "123".
        const std::string digits = mem->text.substr(4, mem->text.size() - 6);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << mem->text;
    }
}

TEST_F(UiButtonsTest, OperationsWithoutTheirTargetsDoNothing) {
    MakeHud();
    env.Frame();
    // Operations are called by name, as buttons do, in a scene with no player, weapons or sandbox
    // menu to receive them.
    for (const char* op : {"ShootDown", "ShootUp", "Jump", "Reload", "SelectNextWeapon", "SelectPreviousWeapon",
                           "OnResupplyButtonClicked", "Pause", "OpenSpawnMenu", "ExitVehicleButton"})
        UiCall{canvas, "UiButtons", op, ""}.Invoke();
    env.Frame();
    // A missing target may pass silently, but an unknown operation name would be logged, so this
    // also proves that the listed names exist.
    EXPECT_FALSE(log().Contains("no operation", LogLevel::Warning));
}

}  // namespace
