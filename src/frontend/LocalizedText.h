// Keeps a UI text widget's static text translated: remembers the text as written and re-translates on a change of language.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Text;

class LocalizedText final : public Behaviour {
public:
    // Every registered text in registration order; dead entries are dropped on the next change of language.
    static thread_local std::vector<Ref<LocalizedText>> localizedTexts;

    std::string original;  // the widget's text as written, before any translation

    // Sets the widget's text to the translation of `original`.
    void Localize();
    // Localize on every live registered text, in registration order.
    static void LocalizeAll();

private:
    void Awake() override;
    void OnEnable() override;
    void Register();

    Ref<Text> text;  // the text widget on this object; a destroyed widget is left alone
};
