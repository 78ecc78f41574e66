#include "frontend/WebButton.h"

#include "platform/app/SystemServices.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<WebButton>("WebButton").Field("link", &WebButton::link);
const bool actions = UiActions::Define<WebButton>("WebButton", "OnClicked", &WebButton::OnClicked);
}  // namespace

void WebButton::OnClicked() {
    if (!SystemServices::OpenURL(link)) Log::Warning("Could not open the link '" + link + "'", gameObject());
}
