/*
 * Each object remembers its widget's untranslated text and can reapply the translation whenever
 * the language changes. Awake and OnEnable capture that text, join the per-thread list and
 * translate; LocalizeAll later walks the list. The capture has to come before the first
 * translation, or translated text would become the lookup key.
 */
#include "frontend/LocalizedText.h"

#include <algorithm>

#include "frontend/LanguageManager.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"

thread_local std::vector<Ref<LocalizedText>> LocalizedText::localizedTexts;

namespace {
const auto reg = ComponentType<LocalizedText>("LocalizedText");
}  // namespace

void LocalizedText::Register() {
    // Awake and OnEnable both register, so the check keeps one entry per object.
    const bool present = std::any_of(localizedTexts.begin(), localizedTexts.end(),
                                     [this](const Ref<LocalizedText>& r) { return r.get() == this; });
    if (!present) localizedTexts.emplace_back(this);
}

void LocalizedText::Localize() {
    // Translates from original, not from what the widget shows, so returning to language 0
    // restores the source text.
    if (Text* widget = text.get()) widget->SetText(LanguageManager::GetLocalizedString(original));
}

void LocalizedText::LocalizeAll() {
    // Destroyed objects do not remove themselves; their empty references are dropped here.
    std::erase_if(localizedTexts, [](const Ref<LocalizedText>& r) { return !r; });
    // A snapshot: setting a text may create or destroy widgets.
    const auto snapshot = localizedTexts;
    // Each reference is resolved again on its turn, since an earlier Localize may have destroyed
    // the object.
    for (const Ref<LocalizedText>& r : snapshot)
        if (LocalizedText* t = r.get()) t->Localize();
}

void LocalizedText::Awake() {
    text = GetComponent<Text>();
    if (Text* widget = text.get()) original = widget->text;
    Register();
    Localize();
}

void LocalizedText::OnEnable() {
    text = GetComponent<Text>();
    // Captures only if nothing was captured before: on a later enable the widget may already show
    // a translation.
    if (Text* widget = text.get(); widget && original.empty()) original = widget->text;
    Register();
    Localize();
}
