/*
 * Fills one row of the server browser's list and passes a click on it to the browser. Registration
 * ties the row's fields and its click action to names that content can refer to. Setup stores the
 * plain texts and writes them to the labels; a click then hands the whole row to the current
 * ServerBrowser, if there is one.
 */
#include "multiplayer/ServerUi.h"

#include "frontend/LanguageManager.h"
#include "multiplayer/ServerBrowser.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<ServerUi>("ServerUi")
                     .Field("OwnerName", &ServerUi::OwnerName)
                     .Field("LobbyName", &ServerUi::LobbyName)
                     .Field("Map", &ServerUi::Map)
                     .Field("Players", &ServerUi::Players)
                     .Field("Gamemode", &ServerUi::Gamemode)
                     .Field("lockImg", &ServerUi::lockImg)
                     .Field("locked", &ServerUi::locked);
const bool actions = UiActions::Define<ServerUi>("ServerUi", "OnClicked", &ServerUi::OnClicked);

void Show(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->SetText(s);
}
}  // namespace

void ServerUi::Setup(const std::string& n, const std::string& o, const std::string& ip, const std::string& m,
                     const std::string& p, bool isLocked, const std::string& port, const std::string& g) {
    locked = isLocked;
    if (SceneObject* lock = lockImg.get()) lock->SetActive(locked);
    name = n;
    owner = o;
    map = m;
    // The count arrives as text and the limit is appended, so "3" becomes "3/8".
    players = p + "/8";
    mode = g;
    Show(OwnerName, owner);
    Show(LobbyName, name);
    // The member keeps the untranslated mode; the label alone gets the localized text.
    Show(Gamemode, LanguageManager::GetLocalizedString(mode));
    Show(Map, map);
    Show(Players, players);
    Port = port;
    Ip = ip;
}

void ServerUi::OnClicked() {
    if (ServerBrowser* browser = ServerBrowser::instance.get()) browser->OnServerChosen(this);
}
