/*
 * Fills a grid button from a menu item and, when pressed, passes its stored copy of that item to
 * the current SpawnMenu, which decides where and on which peer it is created.
 */
#include "sandbox/SpawnMenuItemButton.h"

#include "frontend/LanguageManager.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"
#include "sandbox/SpawnMenu.h"

namespace {
const auto reg = ComponentType<SpawnMenuItemButton>("SpawnMenuItemButton");
const bool actions = UiActions::Define<SpawnMenuItemButton>("SpawnMenuItemButton", "OnClicked", &SpawnMenuItemButton::OnClicked);
}  // namespace

void SpawnMenuItemButton::SetItem(const SpawnMenuItem& itm) {
    item = itm;
    Transform* t = transform();
    // Children are found by position, so their order in the template matters; a missing child or
    // component is skipped.
    if (t->childCount() > 0)
        if (Image* img = t->GetChild(0)->gameObject()->GetComponent<Image>()) img->sprite = item.Image;
    if (t->childCount() > 1)
        if (Text* label = t->GetChild(1)->gameObject()->GetComponent<Text>())
            label->SetText(LanguageManager::GetLocalizedString(item.Name));
}

void SpawnMenuItemButton::OnClicked() {
    SpawnMenu* menu = SpawnMenu::instance.get();
    if (!menu) return;
    // Stays 0 in single player, where SpawnItem ignores it. In a network game the host files its
    // own objects under this id for undo.
    uint64_t client = 0;
    if (!Networking::RunningSingleplayer)
        if (NetworkManager* nm = NetworkManager::Singleton) client = nm->LocalClientId();
    menu->SpawnItem(item, std::nullopt, client);
}
