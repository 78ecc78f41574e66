#include "modes/GamemodeManager.h"

#include <algorithm>

#include "frontend/LanguageManager.h"
#include "modes/SiegeAiManager.h"
#include "modes/SiegeEndTitle.h"
#include "modes/SiegeSupply.h"
#include "modes/SpawnPointChoice.h"
#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Utf.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "player/InventoryItem.h"
#include "player/MatchRules.h"
#include "player/NetworkPlayer.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"

thread_local Ref<GamemodeManager> GamemodeManager::instance;

namespace {
const auto reg = ComponentType<GamemodeManager>("GamemodeManager");

// The player rig sits below the modes and asks them through these.
[[maybe_unused]] const bool rulesThePlayer =
    MatchRules::PlayerReady.Bind([] {
        if (GamemodeManager* gm = GamemodeManager::instance.get()) gm->PlayerReady();
    }) &&
    MatchRules::SpawnPoint.Bind(&GamemodeManager::GetSpawnPoint) && MatchRules::Loadout.Bind(&GamemodeManager::GetLoadout);

// The title this peer shows when there is no HUD text to compare with.
thread_local std::string shownTitle;
// Building hammer records whose magazine was doubled already: a second loadout in the same map doubles nothing.
thread_local std::vector<std::weak_ptr<WeaponData>> doubledRecords;

// A title with a number in it ("... in 7s") is translated through its row with "{0}" in the number's place.
std::string Translate(const std::string& title) {
    std::string direct = LanguageManager::GetLocalizedString(title);
    if (direct != title) return direct;
    size_t first = title.find_first_of("0123456789");
    if (first == std::string::npos) return direct;
    size_t last = title.find_first_not_of("0123456789", first);
    if (last == std::string::npos) last = title.size();
    std::string pattern = title.substr(0, first) + "{0}" + title.substr(last);
    std::string translated = LanguageManager::GetLocalizedString(pattern);
    if (translated == pattern) return direct;
    size_t at = translated.find("{0}");
    if (at != std::string::npos) translated.replace(at, 3, title.substr(first, last - first));
    return translated;
}

bool PeerIsHost() { return NetworkManager::Singleton && NetworkManager::Singleton->IsServer(); }

bool AlreadyDoubled(const std::shared_ptr<WeaponData>& w) {
    std::erase_if(doubledRecords, [](const std::weak_ptr<WeaponData>& p) { return p.expired(); });
    for (auto& p : doubledRecords)
        if (p.lock() == w) return true;
    return false;
}

InventoryItem Item(WeaponData* w) {
    InventoryItem item;
    item.WeaponData = w;
    item.Ammo = w->MaxAmmo;
    item.ReserveAmmo = w->StartReserveAmmo;
    return item;
}
}  // namespace

void GamemodeManager::Awake() {
    instance = this;
    // The handler touches only shared state; it goes with this manager so that no call outlives it.
    if (NetworkManager* nm = NetworkManager::Singleton) {
        connectManager = nm;
        connectHandler = nm->OnClientConnectedCallback.Add([](uint64_t id) {
            if (GamemodeManager* m = instance.get()) m->ClientDisconencted(id);
        });
        disconnectHandler = nm->OnClientDisconnectCallback.Add([](uint64_t id) {
            if (GamemodeManager* m = instance.get()) m->ClientLeft(id);
        });
    }
}

void GamemodeManager::OnDestroy() {
    if (connectManager) {
        connectManager->OnClientConnectedCallback.Remove(connectHandler);
        connectManager->OnClientDisconnectCallback.Remove(disconnectHandler);
    }
    if (instance.get() == this) instance = nullptr;
}

void GamemodeManager::ClientDisconencted(uint64_t) {
    if (CurrentGamemode != Gamemode::Demolition) CheckForGameReady();
}

void GamemodeManager::ClientLeft(uint64_t) {
    if (CurrentGamemode == Gamemode::Demolition || !PeerIsHost()) return;
    // The network game drops the leaver's record in its own handler, which may run after this one.
    StartCoroutine(CheckAfterLeave());
}

Coroutine GamemodeManager::CheckAfterLeave() {
    co_await NextFrame{};
    CheckForGameReady();
}

void GamemodeManager::PlayerReady() {
    if (CurrentGamemode == Gamemode::Demolition) return;
    if (PeerIsHost()) {
        if (Networking* n = Networking::instance.get())
            if (PlayerData* p = n->GetPlayer(NetworkManager::Singleton->LocalClientId())) p->Ready = true;
        CheckForGameReady();
        return;
    }
    PlayerReadyServerRpc();
}

void GamemodeManager::OnPlayerReadyServer(const ServerRpcParams& params) {
    if (!PeerIsHost()) return;
    Networking* n = Networking::instance.get();
    PlayerData* p = n ? n->GetPlayer(params.SenderClientId) : nullptr;
    if (!p) {
        Log::Info("Ready report from client " + std::to_string(params.SenderClientId) + " without a player record");
        return;
    }
    p->Ready = true;
    CheckForGameReady();
}

void GamemodeManager::CheckForGameReady() {
    if (CurrentGamemode == Gamemode::Demolition) return;
    // Only the host knows who is ready; a client's list may still be empty when its connected event fires.
    if (!PeerIsHost()) return;
    Networking* n = Networking::instance.get();
    if (!n) {
        Log::Warning("Ready check without a network game");
        return;
    }
    for (const PlayerData& p : n->Players)
        if (!p.Ready) {
            SiegeSetTitle("Waiting for players");
            return;
        }
    if (SiegeAiManager* waves = SiegeAiManager::instance.get()) waves->Begin();
    else Log::Warning("Every player is ready but the map has no siege manager");
}

void GamemodeManager::SiegeSetTitle(const std::string& title) {
    Engine* e = Engine::current();
    if (!e || e->Scenes().GetActiveScene().buildIndex == 0 || CurrentGamemode != Gamemode::Siege) return;
    std::string translated = Translate(title);
    Text* hud = UiButtons::instance ? UiButtons::instance->SiegeText.get() : nullptr;
    const std::string& shown = hud ? hud->text : shownTitle;
    if (shown == translated) return;
    if (hud) hud->SetText(translated);
    shownTitle = translated;
    // Clients translate the title into their own language.
    if (PeerIsHost() && instance && instance->IsSpawned()) instance->UpdateSiegeTitle_ClientRpc(title);
}

void GamemodeManager::OnSiegeTitle(const std::string& txt) {
    if (PeerIsHost()) return;
    if (!Utf::IsValidUtf8(txt)) {
        Log::Warning("Siege title from the host is not valid UTF-8; dropped");
        return;
    }
    SiegeSetTitle(txt);
}

void GamemodeManager::SiegeLost(const std::string& Reason) {
    // The siege goes on: the title says it was lost, the operators keep attacking.
    SiegeEndTitle::Show(Reason);
}

namespace {
std::vector<Vector3> PositionsOf(const std::vector<SceneObject*>& objects) {
    std::vector<Vector3> out;
    for (SceneObject* o : objects) out.push_back(o->transform()->position());
    return out;
}

// Where the other peers' bodies stand (this peer's own body follows its rig and is left out).
std::vector<Vector3> OtherPlayersPositions() {
    std::vector<Vector3> out;
    Engine* e = Engine::current();
    if (!e) return out;
    for (NetworkPlayer* body : e->FindObjectsOfType<NetworkPlayer>())
        if (body->IsSpawned() && !body->IsOwner()) out.push_back(body->transform()->position());
    return out;
}

// Players in a network game take the points in the order they joined, so that two who arrive at once differ;
// alone, any point.
size_t SpawnSlot(size_t points) {
    NetworkManager* nm = NetworkManager::Singleton;
    Networking* net = Networking::instance.get();
    if (nm && net && !Networking::RunningSingleplayer)
        for (int i = 0; i < net->Players.Count(); ++i)
            if (net->Players[i].Id == nm->LocalClientId()) return static_cast<size_t>(i);
    return static_cast<size_t>(Random::Range(0, static_cast<int>(points)));
}
}  // namespace

Vector3 GamemodeManager::GetSpawnPoint() {
    Engine* e = Engine::current();
    if (!e) return Vector3{};
    bool siege = CurrentGamemode != Gamemode::Demolition;
    std::vector<SceneObject*> points = e->FindGameObjectsWithTag(siege ? "SiegeSpawnpoint" : "Spawnpoint");
    if (siege && SiegeSupply::MainSupplies) {
        SceneObject* crate = SiegeSupply::MainSupplies->gameObject();
        std::erase_if(points, [crate](SceneObject* o) { return o->ParentObject() != crate; });
    }
    if (points.empty()) return Vector3{};
    return SpawnPointChoice::Choose(PositionsOf(points), OtherPlayersPositions(), SpawnSlot(points.size()));
}

std::vector<InventoryItem> GamemodeManager::GetLoadout() {
    std::vector<InventoryItem> items;
    WeaponController* wc = WeaponController::instance.get();
    if (!wc) {
        Log::Warning("No weapon controller: the loadout is empty");
        return items;
    }
    bool siege = CurrentGamemode != Gamemode::Demolition;
    for (const std::shared_ptr<WeaponData>& w : wc->weapons) {
        if (!w || w->WeaponDisabled) continue;
        if (siege) {
            if (w->name == "SledgeHammer" || w->name == "BuildingHammer") items.push_back(Item(w.get()));
            continue;
        }
        if (w->name == "BuildingHammer" && !AlreadyDoubled(w)) {
            // Written into the record, so reload and resupply use the doubled magazine too.
            w->MaxAmmo *= 2;
            doubledRecords.push_back(w);
        }
        items.push_back(Item(w.get()));
    }
    return items;
}
