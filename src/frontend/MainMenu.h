// The main menu of scene 0: the player's name, the button groups, the notification box and the way into games.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class InputField;
class SceneObject;
class Text;

class MainMenu final : public Behaviour {
public:
    static thread_local Ref<MainMenu> instance;
    static thread_local bool MenuWasLoaded;
    static thread_local std::string PlayerName;          // from the "PlayerName" preference, empty when absent
    static thread_local std::string NotificationString;  // shown once when the main menu next starts
    // The server browser's toggle, bound by the browser while it exists; unbound, the browser cannot open.
    static thread_local std::function<void()> ServerBrowserToggle;

    Ref<SceneObject> Title;
    Ref<SceneObject> Version;  // carries the version text
    Ref<SceneObject> Buttons;
    Ref<SceneObject> BgDarkening;
    Ref<SceneObject> webButtons;
    Ref<SceneObject> NotificationView;
    Ref<Text> NotificationMessage;
    Ref<InputField> TestIp;  // part of the layout; nothing reads it

    // Stores a name of 3 or more characters; shorter ones are logged and change nothing.
    static void SetNickname(const std::string& s);
    static std::string GetPlayerName() { return PlayerName; }

    void ShowMenu();
    void HideMenu();
    // Hides the menu and shows the localised message in the notification box.
    void Notify(const std::string& message);
    // The notification box's button: hides the box and brings the menu back.
    void CloseNotification();
    void OpenSettings();
    // Needs a player name; without one the notification asks for it.
    void OpenServerBrowser();
    void OpenDemolitionMode() { OpenMapSelectionScreen(0); }
    void OpenSiegeMode() { OpenMapSelectionScreen(1); }
    // Sets the game mode (0 Demolition, 1 Siege), opens the map selection and hides the menu.
    void OpenMapSelectionScreen(int gamemode);
    void StartLoadingScreen();
    void Quit();

    // Restores the statics to their starting values (a fresh peer, tests).
    static void ResetState();

private:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void SetMenuVisible(bool visible);
    // The version line: the localised "Version" and the application's version, again after a change of language.
    void ShowVersion();

    uint64_t languageHandler = 0;
};
