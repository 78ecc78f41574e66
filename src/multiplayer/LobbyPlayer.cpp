/*
 * Fills one lobby row from a player record and turns a press of its button into a kick of that
 * player. Setup has to run first, because the button acts on the record and the flag stored there.
 */
#include "multiplayer/LobbyPlayer.h"

#include "frontend/LanguageManager.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<LobbyPlayer>("LobbyPlayer")
                     .Field("PlayerName", &LobbyPlayer::PlayerName)
                     .Field("ButtonText", &LobbyPlayer::ButtonText)
                     .Field("customColor", &LobbyPlayer::customColor)
                     .Field("Button", &LobbyPlayer::Button);
const bool actions = UiActions::Define<LobbyPlayer>("LobbyPlayer", "OnButtonPressed", &LobbyPlayer::OnButtonPressed);
}  // namespace

void LobbyPlayer::Setup(const PlayerData& ply, bool IsOwner, bool canBeKicked, const std::string& estr) {
    // The owner's row is never kickable, even when the caller passes canBeKicked as true.
    canbekicked = canBeKicked && !IsOwner;
    if (Text* name = PlayerName.get()) {
        if (estr == "1") {
            name->color = customColor;
            name->shadow = true;
        }
        name->SetText(ply.Name);
    }
    data = ply;
    // An empty label also hides the button further down, so a row shows OWNER, KICK or no button.
    std::string label = IsOwner ? LanguageManager::GetLocalizedString("OWNER")
                        : canbekicked ? LanguageManager::GetLocalizedString("KICK")
                                      : std::string();
    if (Text* t = ButtonText.get()) t->SetText(label);
    if (SceneObject* b = Button.get()) b->SetActive(!label.empty());
}

void LobbyPlayer::OnButtonPressed() {
    // The owner's button is visible too, so a press there has to be ignored.
    if (canbekicked) Networking::KickPlayer(data.Id);
}
