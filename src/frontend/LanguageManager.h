// Translates the game's texts at display time: a lower-cased lookup in the Russian table when Russian is chosen.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/core/Event.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class LanguageManager final : public Behaviour {
public:
    static thread_local Ref<LanguageManager> instance;
    // 0: texts as written; any other value: Russian.
    static thread_local int Language;
    // Raised after a change of language re-translated the registered texts, for texts made up of
    // several parts (the menu's version line) to rebuild themselves.
    static thread_local Event<> LanguageChanged;

    // Lower-case key to Russian text; built once, read-only afterwards.
    static const std::unordered_map<std::string, std::string>& RussianLanguage();

    // The text to show for `original`: itself unless Russian is chosen and the table has its lower case.
    static std::string GetLocalizedString(const std::string& original);
    // Switches language, rebuilds the settings screen and re-translates every registered text; same id: nothing.
    static void ChangeLanguage(int id);

    // Belarusian, Russian and Ukrainian speakers get Russian (two-letter codes as SystemServices gives them).
    static int LanguageForSystem(const std::string& languageCode);
    // First start only: with no stored language, stores the one the environment's language asks for.
    static void ChooseFirstStartLanguage();

private:
    void Awake() override;
};
