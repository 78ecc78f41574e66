// Shared set-up for front-end tests: a fresh in-memory preference store and reset statics.
#pragma once

#include <string>

#include "frontend/LanguageManager.h"
#include "frontend/LocalizedText.h"
#include "frontend/SettingsManager.h"
#include "platform/app/SystemServices.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Text.h"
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
    }
    void TearDown() override {
        LocalizedText::localizedTexts.clear();
        SettingsManager::ResetState();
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
};
