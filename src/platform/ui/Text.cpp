/*
 * Registers the text component's fields and guards its setter against malformed UTF-8.
 */
#include "platform/ui/Text.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Utf.h"

// The explicit types go with the inherited fields: &Text::color points to a member of a base
// class, unlike the fields declared in Text itself.
static const auto reg = ComponentType<Text>("Text")
                            .Field<Color>("color", &Text::color)
                            .Field<bool>("raycastTarget", &Text::raycastTarget)
                            .Field("text", &Text::text)
                            .Field("fontSize", &Text::fontSize)
                            .Field("alignment", &Text::alignment)
                            .Field("wrap", &Text::wrap)
                            .Field("shadow", &Text::shadow)
                            .Field("shadowColor", &Text::shadowColor)
                            .Field("shadowDistance", &Text::shadowDistance);

// Rejected input leaves the previous text in place. Code that assigns the public text field
// directly, as InputField::Refresh does, bypasses this check.
void Text::SetText(const std::string& utf8) {
    if (!Utf::IsValidUtf8(utf8)) {
        Log::Warning("Text: ignored text that is not valid UTF-8", gameObject());
        return;
    }
    text = utf8;
}
