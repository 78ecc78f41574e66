// Shared set-up for front-end tests: a fresh in-memory preference store and reset statics.
#pragma once

#include <string>

#include "frontend/LanguageManager.h"
#include "frontend/LocalizedText.h"
#include "frontend/MainMenu.h"
#include "frontend/SettingsManager.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "multiplayer/ServerLobbyUi.h"
#include "platform/app/SystemServices.h"
#include "platform/prefs/Preferences.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiCall.h"
#include "support/EngineFixture.h"

// Stands in for a part of a scene that binds settings targets (the touch HUD).
class FakeTarget final : public Component {};

class FrontendTest : public EngineTest {
protected:
    Preferences prefs;

    void SetUp() override {
        Preferences::SetCurrent(&prefs);
        LanguageManager::instance = nullptr;
        LanguageManager::Language = 0;
        SettingsManager::ResetState();
        LocalizedText::localizedTexts.clear();
        ResetGameState();
    }
    void TearDown() override {
        LocalizedText::localizedTexts.clear();
        SettingsManager::ResetState();
        ResetGameState();
        LanguageManager::Language = 0;
        SystemServices::targetFrameRate = -1;
        SystemServices::vSyncCount = 1;
        Preferences::SetCurrent(nullptr);
    }

    Text* MakeText(const std::string& name, const std::string& text) {
        SceneObject* o = CreateObject(name);
        auto* w = o->AddComponent<Text>();
        w->text = text;
        o->AddComponent<LocalizedText>();
        return w;
    }
    SettingsManager* MakeSettings() { return CreateObject("Settings")->AddComponent<SettingsManager>(); }

    static void ResetGameState() {
        MainMenu::ResetState();
        Networking::RunningSingleplayer = true;
        ServerLobbyUi::GameStarted = false;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
        SystemServices::ResetQuit();
    }

    // The game's own build list and its main menu, as the application starts them.
    void LoadMainMenu() {
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(0));
        env.Frame();  // Start of the menu's behaviours
    }

    // The object at `path` below the root object named `root` ("MenuCanvas", "Buttons/MainButtons/Play"). A
    // missing one fails the test and stands in as an empty object, so the test goes on to report more.
    SceneObject* At(const std::string& root, const std::string& path) {
        for (SceneObject* o : engine().AllObjects(true)) {
            if (o->name != root || o->transform()->parent()) continue;
            Transform* t = path.empty() ? o->transform() : o->transform()->Find(path);
            if (t) return t->gameObject();
        }
        ADD_FAILURE() << "no object " << root << "/" << path;
        return CreateObject("missing " + path);
    }

    // Runs what a click on the button calls, as the content wires it; false when it has none.
    bool Click(SceneObject* o) {
        Button* b = o ? o->GetComponent<Button>() : nullptr;
        if (!b || b->onClickCalls.empty()) return false;
        UiCall::InvokeAll(b->onClickCalls);
        return true;
    }
};
