/*
 * Keeps the siege's closing title hidden until Show is called, then reveals the panel with
 * translated text. The untranslated title is stored in shown, which serves both to detect repeats
 * and to answer Shown.
 */
#include "modes/SiegeEndTitle.h"

#include "frontend/LanguageManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"

thread_local Ref<SiegeEndTitle> SiegeEndTitle::instance;

namespace {
const auto reg = ComponentType<SiegeEndTitle>("SiegeEndTitle")
                     .Field("Panel", &SiegeEndTitle::Panel)
                     .Field("Title", &SiegeEndTitle::Title)
                     .Field("Hint", &SiegeEndTitle::Hint);
}

void SiegeEndTitle::Awake() {
    instance = this;
    if (Panel) Panel->SetActive(false);
}

void SiegeEndTitle::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void SiegeEndTitle::Show(const std::string& title) {
    SiegeEndTitle* self = instance.get();
    // Without a title component in the scene the message only reaches the log, and Shown stays
    // empty.
    if (!self) {
        Log::Info("Siege: " + title);
        return;
    }
    // Repeats are compared before translation, so the same title does not log or redraw again.
    if (self->shown == title) return;
    self->shown = title;
    Log::Info("Siege title: " + title);
    if (self->Panel) self->Panel->SetActive(true);
    if (self->Title) self->Title->SetText(LanguageManager::GetLocalizedString(title));
    if (self->Hint) self->Hint->SetText(LanguageManager::GetLocalizedString("Restart from the pause menu"));
}

std::string SiegeEndTitle::Shown() {
    SiegeEndTitle* self = instance.get();
    return self ? self->shown : std::string();
}
