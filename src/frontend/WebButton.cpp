/*
 * Turns the button's link into something the browser can open and hands it over on a click. Web
 * links pass through unchanged, while content pages are checked and converted to file URLs. An
 * empty target means the reason is already logged, so the click ends quietly.
 */
#include "frontend/WebButton.h"

#include <filesystem>

#include "platform/app/SystemServices.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<WebButton>("WebButton").Field("link", &WebButton::link);
const bool actions = UiActions::Define<WebButton>("WebButton", "OnClicked", &WebButton::OnClicked);
}  // namespace

std::string WebButton::Target() const {
    // Searching backwards from position 0 can match only at the start, making this a
    // case-sensitive prefix test.
    if (link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0) return link;
    if (link.empty() || !ContentPaths::IsSafeRelative(link)) {
        Log::Warning("The link '" + link + "' is neither a web address nor a page of the game", gameObject());
        return {};
    }
    std::error_code ec;
    // The error_code overloads turn a file system failure into the warning below instead of an
    // exception.
    const std::filesystem::path page = std::filesystem::absolute(ContentPaths::Resolve(link), ec);
    if (ec || !std::filesystem::is_regular_file(page, ec)) {
        Log::Warning("The page '" + link + "' is not in the content folder", gameObject());
        return {};
    }
    return SystemServices::FileUrl(page.lexically_normal().string());
}

void WebButton::OnClicked() {
    const std::string target = Target();
    if (target.empty()) return;
    if (!SystemServices::OpenURL(target)) Log::Warning("Could not open the link '" + link + "'", gameObject());
}
