/*
 * Connects the on-screen controls to the player, and game state back to the screen. Button events
 * arrive by name through UiActions and are passed to whichever controller, inventory or menu
 * instance exists, and are dropped when there is none. In the other direction, settings hooks,
 * health, vehicle and match mode decide which parts are shown. Awake publishes the instance and
 * binds the hooks before stored settings are applied; Start then sets what depends on the match
 * mode. The remaining updates drive the frame-rate and memory texts.
 */
#include "player/UiButtons.h"

#include <malloc.h>

#include "frontend/Ad.h"
#include "frontend/LanguageManager.h"
#include "frontend/PauseMenu.h"
#include "frontend/PreferenceKeys.h"
#include "frontend/SettingsManager.h"
#include "game/MatchMode.h"
#include "multiplayer/Chat.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"
#include "platform/input/Input.h"
#include "platform/render/ColorAdjustments.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"
#include "player/PlayerController.h"
#include "player/PlayerInventory.h"
#include "player/WeaponController.h"

// One per thread, empty until a HUD wakes on that thread.
thread_local Ref<UiButtons> UiButtons::instance;

namespace {
// The chat sits below the HUD and finds its button through this.
[[maybe_unused]] const bool showsChatButton = Chat::HudChatButton.Bind([]() -> SceneObject* {
    UiButtons* hud = UiButtons::instance.get();
    return hud ? hud->ChatButton.get() : nullptr;
});
}  // namespace

static const auto reg = ComponentType<UiButtons>("UiButtons")
                            .Field("LeftShootButton", &UiButtons::LeftShootButton)
                            .Field("RightShootButton", &UiButtons::RightShootButton)
                            .Field("Joystick", &UiButtons::Joystick)
                            .Field("ResupplyButton", &UiButtons::ResupplyButton)
                            .Field("weaponsUi", &UiButtons::weaponsUi)
                            .Field("crosshair", &UiButtons::crosshair)
                            .Field("AmmunitionHud", &UiButtons::AmmunitionHud)
                            .Field("JumpButton", &UiButtons::JumpButton)
                            .Field("WeaponsList", &UiButtons::WeaponsList)
                            .Field("CarUi", &UiButtons::CarUi)
                            .Field("InteractButton", &UiButtons::InteractButton)
                            .Field("ammotext", &UiButtons::ammotext)
                            .Field("fpsCounter", &UiButtons::fpsCounter)
                            .Field("memDisplay", &UiButtons::memDisplay)
                            .Field("SpawnMenuButton", &UiButtons::SpawnMenuButton)
                            .Field("SpawnMenuBackground", &UiButtons::SpawnMenuBackground)
                            .Field("spawnMenu", &UiButtons::spawnMenu)
                            .Field("ChatButton", &UiButtons::ChatButton)
                            .Field("BloodScreen", &UiButtons::BloodScreen)
                            .Field("HealthFill", &UiButtons::HealthFill)
                            .Field("SiegeText", &UiButtons::SiegeText)
                            .Field("m_refreshTime", &UiButtons::m_refreshTime);

// Runs once during static initialisation; the returned true only gives the variable a value. The
// strings are the names by which actions are found, so renaming a method does not require changing
// its string, but changing a string breaks whatever refers to it.
static const bool actions = [] {
    using U = UiButtons;
    const char* t = "UiButtons";
    UiActions::Define<U>(t, "ShootDown", &U::ShootDown);
    UiActions::Define<U>(t, "ShootUp", &U::ShootUp);
    UiActions::Define<U>(t, "Jump", &U::Jump);
    UiActions::Define<U>(t, "Reload", &U::Reload);
    UiActions::Define<U>(t, "SelectNextWeapon", &U::SelectNextWeapon);
    UiActions::Define<U>(t, "SelectPreviousWeapon", &U::SelectPreviousWeapon);
    UiActions::Define<U>(t, "OnInteract", &U::OnInteract);
    UiActions::Define<U>(t, "OnResupplyButtonClicked", &U::OnResupplyButtonClicked);
    UiActions::Define<U>(t, "ExitVehicleButton", &U::ExitVehicleButton);
    UiActions::Define<U>(t, "CarBrakeDown", &U::CarBrakeDown);
    UiActions::Define<U>(t, "CarBrakeUp", &U::CarBrakeUp);
    UiActions::Define<U>(t, "CarAccelerateDown", &U::CarAccelerateDown);
    UiActions::Define<U>(t, "CarAccelerateUp", &U::CarAccelerateUp);
    UiActions::Define<U>(t, "CarDecelerateDown", &U::CarDecelerateDown);
    UiActions::Define<U>(t, "CarDecelerateUp", &U::CarDecelerateUp);
    UiActions::Define<U>(t, "OpenSpawnMenu", &U::OpenSpawnMenu);
    UiActions::Define<U>(t, "Pause", &U::Pause);
    UiActions::Define<U>(t, "EnableInteractButton", &U::EnableInteractButton);
    UiActions::Define<U>(t, "DisableInteractButton", &U::DisableInteractButton);
    UiActions::Define<U>(t, "OnEnterVehicle", &U::OnEnterVehicle);
    UiActions::Define<U>(t, "OnExitVehicle", &U::OnExitVehicle);
    UiActions::Define<U>(t, "UpdateHealth", &U::UpdateHealth);
    return true;
}();

namespace {
// An unset or destroyed reference is skipped, so a HUD lacking some of its parts still works.
void Show(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* obj = o.get()) obj->SetActive(on);
}
template <class T>
void ShowOwner(const Ref<T>& c, bool on) {
    // Switches the whole object that carries the component, children included, rather than the
    // component alone.
    if (T* comp = c.get()) comp->gameObject()->SetActive(on);
}

const Color kFast{0, 0, 1, 1};     // above 61
const Color kSmooth{0, 1, 0, 1};   // 41 to 60
const Color kPlayable{1, 1, 0, 1}; // 26 to 39
const Color kSlow{1, 0, 0, 1};     // below 25
}  // namespace

void UiButtons::Awake() {
    Show(ResupplyButton, false);
    instance = this;
    // Reaches only an inventory that already exists at this moment.
    if (PlayerInventory* inventory = PlayerInventory::instance.get()) inventory->AmmoText = ammotext;
    Show(ChatButton, !Networking::RunningSingleplayer);

    // The settings screen reaches the HUD through these hooks while this HUD lives.
    SettingsManager::HudFrameCounter.Bind(this, [this](bool on) { ShowFrameCounter(on); });
    SettingsManager::HudLeftShootButton.Bind(this, [this](bool on) { Show(LeftShootButton, on); });
    SettingsManager::HudMemoryDisplay.Bind(this, [this](bool on) { ShowOwner(memDisplay, on); });
    SettingsManager::HudJoystick.Bind(this, [this](bool on) {
        // Only the pictures go: the stick keeps working.
        if (SceneObject* stick = Joystick.get())
            for (Image* image : stick->GetComponentsInChildren<Image>(true)) image->SetEnabled(on);
    });
    // Must follow the binds above, so that a stored choice finds its hook in place. With no
    // settings manager nothing is applied here.
    if (SettingsManager* settings = SettingsManager::instance.get())
        for (const char* key : {PreferenceKeys::FrameCounter, PreferenceKeys::LeftShootButton,
                                PreferenceKeys::MemoryDisplay, PreferenceKeys::Joystick})
            settings->ApplyStored(key);
}

void UiButtons::Start() {
    ShowFrameCounter(SettingsManager::EnableFrameCounter);
    // Demolition alone starts with the spawn menu button, and Siege alone with its text.
    Show(SpawnMenuButton, MatchMode::CurrentGamemode == MatchMode::Gamemode::Demolition);
    ShowOwner(SiegeText, MatchMode::CurrentGamemode == MatchMode::Gamemode::Siege);
}

void UiButtons::OnDestroy() {
    // A newer HUD may already have taken the slot; clearing it without this test would drop the
    // live one.
    if (instance.get() == this) instance = nullptr;
}

void UiButtons::ShowFrameCounter(bool on) { ShowOwner(fpsCounter, on); }

void UiButtons::Update() {
    // While the counter is off its tallies stand still and go on from there when it is switched on
    // again.
    if (SettingsManager::EnableFrameCounter) UpdateFrameCounter();
}

// Averages over a window instead of showing single frames. Frames and unscaled time add up until
// m_refreshTime is reached, then the next call divides them and starts a new window. With a window
// of 0.5 s, 30 frames in 0.5 s give 60 fps, shown in green. The call that divides is not itself
// counted, and between divisions the last rate is written again.
void UiButtons::UpdateFrameCounter() {
    float rate = m_lastFramerate;
    if (m_timeCounter < m_refreshTime) {
        // Unscaled time keeps the rate true when the game is slowed or paused.
        m_timeCounter += Time::unscaledDeltaTime;
        ++m_frameCounter;
    } else {
        // The test avoids dividing by zero when m_refreshTime is 0 and no time has been gathered.
        m_lastFramerate = m_timeCounter > 0 ? static_cast<float>(m_frameCounter) / m_timeCounter : 0;
        m_frameCounter = 0;
        m_timeCounter = 0;
        rate = m_lastFramerate;
    }
    Text* text = fpsCounter.get();
    if (!text) return;
    const int r = Mathf::RoundToInt(rate);
    text->SetText(std::to_string(r) + " fps");
    // The borders themselves (25, 40, 61) keep the previous colour.
    if (r > 61) text->color = kFast;
    else if (r > 40 && r < 61) text->color = kSmooth;
    else if (r > 25 && r < 40) text->color = kPlayable;
    else if (r < 25) text->color = kSlow;
}

void UiButtons::FixedUpdate() {
    // Both conditions are needed: a development build and the setting switched on.
    if (!Engine::current()->IsDevelopment() || !SettingsManager::EnableMemoryDisplay) return;
    Text* text = memDisplay.get();
    if (!text) return;
    // The heap in use stands in for the managed memory of a garbage-collected runtime.
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps separately are not part of uordblks, so hblkhd is added. The
    // text uses decimal megabytes and drops the fraction: 150,400,000 plus 50,000,000 bytes shows
    // as 200.
    const size_t bytes = info.uordblks + info.hblkhd;
    text->SetText("MEM:" + std::to_string(bytes / 1000000) + "mb");
}

void UiButtons::ShootDown() {
    if (WeaponController* w = WeaponController::instance.get()) {
        // Shooting stays set until ShootUp, which covers a held button. shotSemi marks the press
        // itself, and ShootUp leaves it alone.
        w->Shooting = true;
        w->shotSemi = true;
    }
}

void UiButtons::ShootUp() {
    if (WeaponController* w = WeaponController::instance.get()) w->Shooting = false;
}

void UiButtons::Jump() {
    if (PlayerController* p = PlayerController::instance.get()) p->Jump();
}

void UiButtons::Reload() {
    if (WeaponController* w = WeaponController::instance.get()) w->Reload();
}

void UiButtons::SelectNextWeapon() {
    // The position is passed on unchecked, so from the last of four weapons (id 3) this asks for
    // 4, and SelectPreviousWeapon asks for -1 from id 0. The flag gives the direction of the
    // switch.
    if (PlayerInventory* inv = PlayerInventory::instance.get()) inv->SelectWeapon(inv->selctedWeaponid + 1, true);
}

void UiButtons::SelectPreviousWeapon() {
    if (PlayerInventory* inv = PlayerInventory::instance.get()) inv->SelectWeapon(inv->selctedWeaponid - 1, false);
}

void UiButtons::OnInteract() {
    Interacted = true;
    // Readers later in this frame see the press; the next frame starts without it.
    StartCoroutine([](Ref<UiButtons> self) -> Coroutine {
        // self is a parameter and not a capture on purpose: parameters are copied into the
        // coroutine's frame, while captures live in the temporary lambda, which is gone by the
        // time this resumes. The reference is tested afterwards because the HUD may have been
        // destroyed meanwhile.
        co_await WaitForEndOfFrame();
        if (self) self->Interacted = false;
    }(Ref<UiButtons>(this)));
}

void UiButtons::OnResupplyButtonClicked() {
    if (PlayerInventory* inv = PlayerInventory::instance.get()) inv->Resupply();
}

void UiButtons::ExitVehicleButton() {
    // The player leaves the vehicle first, then the HUD returns to its on-foot layout, which
    // happens even with no player present.
    if (PlayerController* p = PlayerController::instance.get()) p->OnExitVehicle();
    OnExitVehicle();
}

void UiButtons::OpenSpawnMenu() {
    Ad::ShowAdWithDelay();
    // A true result means the toggle was handled, and the HUD's own panel must then stay
    // untouched.
    if (SpawnMenuToggle()) return;
    // No spawn menu component in this map: the HUD's own panel and backdrop open and close alike.
    const bool open = spawnMenu && spawnMenu->activeSelf();
    // The panel's state was read once beforehand, so both parts get the same value. The backdrop's
    // own state is not consulted, which brings the two back in step if they ever differ.
    Show(SpawnMenuBackground, !open);
    Show(spawnMenu, !open);
}

void UiButtons::Pause() {
    if (PauseMenu* menu = PauseMenu::instance.get()) menu->ResumeOrPauseButton();
}

// Expects a fill from 0 to 1 and does not clamp it. At 0.25 the bar is a quarter full, the blood
// overlay has an opacity of 0.75 and saturation is -75; at 1 the overlay is invisible and the
// colours are unchanged.
void UiButtons::UpdateHealth(float fill) {
    if (Image* bar = HealthFill.get()) bar->SetFillAmount(fill);
    if (Image* blood = BloodScreen.get()) blood->color = Color(1, 1, 1, 1 - fill);
    if (SettingsManager* settings = SettingsManager::instance.get())
        if (SceneObject* volume = settings->ColorAdjPp.get())
            if (auto* grading = volume->GetComponent<ColorAdjustments>()) grading->SetSaturation(fill * 100 - 100);
}

// The text is a localisation key, not the words to show. The label is searched for among inactive
// children too, since the button is normally hidden at this point, and is filled in before the
// button appears.
void UiButtons::EnableInteractButton(const std::string& text) {
    SceneObject* button = InteractButton.get();
    if (!button) return;
    if (Text* label = button->GetComponentInChildren<Text>(true))
        label->SetText(LanguageManager::GetLocalizedString(text));
    button->SetActive(true);
}

void UiButtons::DisableInteractButton() { Show(InteractButton, false); }

void UiButtons::OnEnterVehicle() {
    ShowOwner(crosshair, false);
    // The open spawn menu and its backdrop are closed along with the buttons, so neither covers
    // the driving controls. Parts not listed, such as the health bar, stay as they are.
    for (auto* o : {&LeftShootButton, &RightShootButton, &AmmunitionHud, &JumpButton, &WeaponsList, &SpawnMenuButton,
                    &SpawnMenuBackground, &spawnMenu, &ResupplyButton, &InteractButton})
        Show(*o, false);
    Show(CarUi, true);
}

// Not an exact reverse of OnEnterVehicle: the spawn menu, its backdrop and the resupply and
// interact buttons stay hidden until something else shows them. The left shoot button returns only
// if the player's setting allows it.
void UiButtons::OnExitVehicle() {
    ShowOwner(crosshair, true);
    Show(LeftShootButton, SettingsManager::LeftShootButtonEnabled);
    // The spawn menu button comes back in every mode, Siege included.
    for (auto* o : {&RightShootButton, &AmmunitionHud, &JumpButton, &WeaponsList, &SpawnMenuButton}) Show(*o, true);
    Show(CarUi, false);
}

float UiButtons::GetAcceleration() const {
    // Development builds take the input axis and ignore the touch pedals.
    if (Engine::current()->IsDevelopment()) return Input::GetAxis("Vertical");
    // Accelerating wins: with both values at 1 the result is 1. With Acceleration at 0, a
    // Deceleration of 1 gives -1.
    return Acceleration == 1 ? 1.0f : -Deceleration;
}
