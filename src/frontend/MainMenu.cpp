/*
 * Runs the main menu by switching four groups of objects together and handing control to the
 * settings, the server browser or the map selection. Awake ends any running network game,
 * publishes the menu through `instance` and loads the stored name; Start then draws the version,
 * shows the menu and lets a waiting notification cover it. Those three screens are opened first
 * and the menu is hidden afterwards, so a missing screen does not leave the player with nothing to
 * press. The statics are per thread and outlive the menu object, so a message left in
 * NotificationString survives a scene change.
 */
#include "frontend/MainMenu.h"

#include "frontend/LanguageManager.h"
#include "frontend/LoadingScreen.h"
#include "frontend/MapSelectionScreen.h"
#include "frontend/NetGameHooks.h"
#include "frontend/PreferenceKeys.h"
#include "frontend/SettingsManager.h"
#include "game/MatchMode.h"
#include "platform/app/SystemServices.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

thread_local Ref<MainMenu> MainMenu::instance;
thread_local bool MainMenu::MenuWasLoaded = false;
thread_local std::string MainMenu::PlayerName;
thread_local std::string MainMenu::NotificationString;
thread_local std::function<void()> MainMenu::ServerBrowserToggle;

namespace {
const auto reg = ComponentType<MainMenu>("MainMenu")
                     .Field("Title", &MainMenu::Title)
                     .Field("Version", &MainMenu::Version)
                     .Field("Buttons", &MainMenu::Buttons)
                     .Field("BgDarkening", &MainMenu::BgDarkening)
                     .Field("webButtons", &MainMenu::webButtons)
                     .Field("NotificationView", &MainMenu::NotificationView)
                     .Field("NotificationMessage", &MainMenu::NotificationMessage)
                     .Field("TestIp", &MainMenu::TestIp);

// The comma operator runs each Define in turn and yields the final true, so one static initialiser
// registers the whole list.
const bool actions = (UiActions::Define<MainMenu>("MainMenu", "ShowMenu", &MainMenu::ShowMenu),
                      UiActions::Define<MainMenu>("MainMenu", "HideMenu", &MainMenu::HideMenu),
                      UiActions::Define<MainMenu>("MainMenu", "Notify", &MainMenu::Notify),
                      UiActions::Define<MainMenu>("MainMenu", "CloseNotification", &MainMenu::CloseNotification),
                      UiActions::Define<MainMenu>("MainMenu", "OpenSettings", &MainMenu::OpenSettings),
                      UiActions::Define<MainMenu>("MainMenu", "OpenServerBrowser", &MainMenu::OpenServerBrowser),
                      UiActions::Define<MainMenu>("MainMenu", "OpenDemolitionMode", &MainMenu::OpenDemolitionMode),
                      UiActions::Define<MainMenu>("MainMenu", "OpenSiegeMode", &MainMenu::OpenSiegeMode),
                      UiActions::Define<MainMenu>("MainMenu", "OpenMapSelectionScreen", &MainMenu::OpenMapSelectionScreen),
                      UiActions::Define<MainMenu>("MainMenu", "StartLoadingScreen", &MainMenu::StartLoadingScreen),
                      UiActions::Define<MainMenu>("MainMenu", "Quit", &MainMenu::Quit), true);

// A null reference is skipped, so a layout may leave out a group such as webButtons.
void SetShown(const Ref<SceneObject>& o, bool visible) {
    if (SceneObject* obj = o.get()) obj->SetActive(visible);
}
}  // namespace

void MainMenu::SetNickname(const std::string& s) {
    // The length counts UTF-16 units, not bytes. A two-letter Cyrillic name is 4 bytes in UTF-8
    // but counts as 2 and is refused; with three letters it counts as 3 and passes.
    if (Utf::Utf16Length(s) <= 2) {
        Log::Error("Name is shorter than 3 letters");
        return;
    }
    // The static and the preference are written together, so GetPlayerName and the next Awake
    // agree on the name.
    PlayerName = s;
    Preferences::Current().SetString(PreferenceKeys::PlayerName, s);
}

void MainMenu::Awake() {
    // Coming back from a game: its network game ends here.
    NetGameHooks::StopNet();
    MenuWasLoaded = true;
    instance = this;
    PlayerName = Preferences::Current().GetString(PreferenceKeys::PlayerName, "");
    // The handler captures `this`, so its id is kept for OnDestroy; left registered, it would call
    // into a destroyed menu on the next change of language.
    languageHandler = LanguageManager::LanguageChanged.Add([this] { ShowVersion(); });
}

void MainMenu::ShowVersion() {
    if (SceneObject* v = Version.get())
        if (Text* t = v->GetComponent<Text>())
            t->SetText(LanguageManager::GetLocalizedString("Version") + " " + SystemServices::Version());
}

void MainMenu::Start() {
    ShowVersion();
    ShowMenu();
    if (!NotificationString.empty()) {
        // Copying first lets the static be cleared before the message is shown, so it appears
        // once. Notify has to follow ShowMenu, because it hides the menu again behind the box.
        const std::string message = NotificationString;
        NotificationString.clear();
        Notify(message);
    }
}

void MainMenu::OnDestroy() {
    LanguageManager::LanguageChanged.Remove(languageHandler);
    // Another menu may have taken `instance` by now, so it is cleared only while it still points
    // here.
    if (instance.get() == this) instance = nullptr;
}

// Version is not among the groups, so the version line keeps its state while the menu is hidden.
void MainMenu::SetMenuVisible(bool visible) {
    SetShown(Title, visible);
    SetShown(Buttons, visible);
    SetShown(BgDarkening, visible);
    SetShown(webButtons, visible);
}

void MainMenu::ShowMenu() { SetMenuVisible(true); }
void MainMenu::HideMenu() { SetMenuVisible(false); }

void MainMenu::Notify(const std::string& message) {
    HideMenu();
    if (Text* t = NotificationMessage.get()) t->SetText(LanguageManager::GetLocalizedString(message));
    SetShown(NotificationView, true);
}

void MainMenu::CloseNotification() {
    SetShown(NotificationView, false);
    ShowMenu();
}

void MainMenu::OpenSettings() {
    SettingsManager* settings = SettingsManager::instance.get();
    if (!settings) return Log::Warning("The main menu has no settings screen", gameObject());
    settings->OpenSettings();
    HideMenu();
}

void MainMenu::OpenServerBrowser() {
    // The name is checked before the toggle, so a player without one is asked for it even when no
    // browser is bound.
    if (PlayerName.empty()) {
        Notify("Please enter your name in the settings tab first");
        return;
    }
    if (!ServerBrowserToggle) {
        Log::Warning("There is no server browser to open", gameObject());
        Notify("In development");
        return;
    }
    ServerBrowserToggle();
    HideMenu();
}

void MainMenu::OpenMapSelectionScreen(int gamemode) {
    // The range is checked before the cast: a value such as 2 logs a warning and leaves
    // CurrentGamemode unchanged.
    if (gamemode != 0 && gamemode != 1) return Log::Warning("No game mode " + std::to_string(gamemode), gameObject());
    // The mode must be set before the map selection opens, because that screen filters its icons
    // by it.
    MatchMode::CurrentGamemode = static_cast<MatchMode::Gamemode>(gamemode);
    MapSelectionScreen* maps = MapSelectionScreen::instance.get();
    if (!maps) return Log::Warning("The main menu has no map selection", gameObject());
    maps->OpenMapSelecteionScreen();
    HideMenu();
}

void MainMenu::StartLoadingScreen() {
    if (LoadingScreen* loading = LoadingScreen::instance.get()) loading->StartLoading();
}

void MainMenu::Quit() { SystemServices::Quit(); }

void MainMenu::ResetState() {
    instance = nullptr;
    MenuWasLoaded = false;
    PlayerName.clear();
    NotificationString.clear();
    // After this the browser has to bind its toggle again before OpenServerBrowser can reach it.
    ServerBrowserToggle = nullptr;
}
