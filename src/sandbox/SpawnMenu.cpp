/*
 * Runs the spawn menu on each peer: fills its grid with item buttons, opens and closes the panel,
 * and creates, undoes and cleans up objects. Single player and the host create objects directly in
 * SpawnItem; a client sends the item's number and a position, which reach SpawnClientItem on the
 * host, are checked there and then go through the same SpawnItem. Created objects are recorded in
 * undoList in single player and in UndoLists, keyed by client, in a network game. Undo and Cleanup
 * work from those lists, which may still hold references to objects destroyed meanwhile.
 */
#include "sandbox/SpawnMenu.h"

#include <string>

#include "multiplayer/Networking.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiActions.h"
#include "player/ClientReach.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "sandbox/SpawnMenuItemButton.h"

thread_local Ref<SpawnMenu> SpawnMenu::instance;

namespace {
// The network game, below the sandbox, hands the host's spawn menu what clients ask for.
[[maybe_unused]] const bool placesClientItems =
    Networking::PlaceClientItem.Bind([](const Vector3& pos, int32_t id, uint64_t sender) {
        // The result only says that a menu was there to take the request; a refused item still
        // gives true.
        SpawnMenu* menu = SpawnMenu::instance.get();
        if (menu) menu->SpawnClientItem(pos, id, sender);
        return menu != nullptr;
    });
// The HUD, below the sandbox, opens and closes the spawn menu through this.
[[maybe_unused]] const bool opensFromHud = UiButtons::SpawnMenuToggle.Bind([] {
    SpawnMenu* menu = SpawnMenu::instance.get();
    if (menu) menu->ToggleSpawnMenu();
    return menu != nullptr;
});

const auto reg = ComponentType<SpawnMenu>("SpawnMenu")
                     .Field("itemsData", &SpawnMenu::itemsData)
                     .Field("backGround", &SpawnMenu::backGround)
                     .Field("GridViewParent", &SpawnMenu::GridViewParent)
                     .Field("CleanupButton", &SpawnMenu::CleanupButton);
// The comma expression ends in true so that the Define calls can run as the initialiser of a
// constant.
const bool actions = (UiActions::Define<SpawnMenu>("SpawnMenu", "ToggleSpawnMenu", &SpawnMenu::ToggleSpawnMenu),
                      UiActions::Define<SpawnMenu>("SpawnMenu", "OpenSpawnMenu", &SpawnMenu::OpenSpawnMenu),
                      UiActions::Define<SpawnMenu>("SpawnMenu", "CloseSpawnMenu", &SpawnMenu::CloseSpawnMenu),
                      UiActions::Define<SpawnMenu>("SpawnMenu", "Undo", &SpawnMenu::Undo),
                      UiActions::Define<SpawnMenu>("SpawnMenu", "Cleanup", &SpawnMenu::Cleanup), true);

// The network manager while this peer is the server, null on a client or when there is no manager.
NetworkManager* Hosting() {
    NetworkManager* nm = NetworkManager::Singleton;
    return nm && nm->IsServer() ? nm : nullptr;
}

// A networked object goes on every peer; anything else only here.
void Remove(SceneObject* o) {
    if (!o) return;
    if (auto* no = o->GetComponent<NetworkObject>(); no && no->IsSpawned() && Hosting()) no->Despawn(true);
    else Engine::current()->Destroy(o);
}

// Keeps the order of the remaining entries, so the last one is still the newest.
void DropDestroyed(std::vector<Ref<SceneObject>>& list) {
    std::erase_if(list, [](const Ref<SceneObject>& o) { return !o; });
}

// Null entries need no filtering first, because Remove ignores them.
void RemoveAll(std::vector<Ref<SceneObject>>& list) {
    for (const Ref<SceneObject>& o : list) Remove(o.get());
    list.clear();
}

// The newest object of `list` that still exists goes; its entry is filtered out at the next undo.
void UndoNewest(std::vector<Ref<SceneObject>>& list) {
    DropDestroyed(list);
    if (!list.empty()) Remove(list.back().get());
}
}  // namespace

// Decides whether this peer creates objects itself or has to ask the host.
bool SpawnMenu::HostOrSingle() { return Networking::RunningSingleplayer || Hosting(); }

// Looked up on each call; null while this object has no children, which the callers check for.
SceneObject* SpawnMenu::Panel() const {
    Transform* t = transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr;
}

bool SpawnMenu::SpawnMenuOpened() {
    SpawnMenu* menu = instance.get();
    SceneObject* panel = menu ? menu->Panel() : nullptr;
    return panel && panel->activeSelf();
}

void SpawnMenu::Awake() {
    instance = this;
    // A panel left active in the scene starts closed, and its background is hidden with it.
    if (SceneObject* panel = Panel(); panel && panel->activeSelf()) CloseSpawnMenu();
    LoadItems();
    // Only a peer that may clean up sees the button; OnNetworkSpawn decides this again, in both
    // directions.
    if (!HostOrSingle())
        if (SceneObject* cleanup = CleanupButton.get()) cleanup->SetActive(false);
}

// A map loaded before the network game started learns its side only now.
void SpawnMenu::OnNetworkSpawn() {
    if (SceneObject* cleanup = CleanupButton.get()) cleanup->SetActive(HostOrSingle());
}

void SpawnMenu::OnDestroy() {
    // A newer menu may already have taken over the instance in its Awake; the old one must not
    // clear it then.
    if (instance.get() == this) instance = nullptr;
}

// The grid is emptied before the data is checked, so without itemsData no old buttons remain.
void SpawnMenu::LoadItems() {
    Transform* grid = GridViewParent.get();
    if (!grid) return;
    while (grid->childCount() > 0) Engine::current()->Destroy(grid->GetChild(grid->childCount() - 1)->gameObject());
    if (!itemsData) return;
    auto buttonTemplate = Resources::Load("Ui/SpawnItem");
    if (!buttonTemplate) return;
    for (const SpawnMenuItem& item : itemsData->Items) {
        SceneObject* b = Instantiate(*buttonTemplate, grid);
        if (!b) continue;
        if (auto* button = b->GetComponent<SpawnMenuItemButton>()) button->SetItem(item);
        else Log::Warning("Ui/SpawnItem has no SpawnMenuItemButton", b);
    }
}

void SpawnMenu::ToggleSpawnMenu() {
    SceneObject* panel = Panel();
    // Both take the state the menu had before the call.
    SetOpen(!(panel && panel->activeSelf()));
}

void SpawnMenu::SetOpen(bool open) {
    if (SceneObject* bg = backGround.get()) bg->SetActive(open);
    if (SceneObject* panel = Panel()) panel->SetActive(open);
}

// An absent position is worked out on the asking peer, from its own camera, before the request is
// sent. The host therefore receives a finished position and never uses its own view for a client's
// item.
SceneObject* SpawnMenu::SpawnItem(const SpawnMenuItem& item, std::optional<Vector3> pos, uint64_t clnt) {
    if (!pos) {
        RaycastHit hit;
        if (WeaponController* wc = WeaponController::instance.get()) hit = wc->GetCameraHit(kPlaceReach);
        // The offset follows the surface normal: a floor hit at height 0 with normal (0, 1, 0)
        // places the item at height 0.5, and a wall hit moves it away from the wall.
        pos = hit.point + hit.normal * kSurfaceOffset;
    }
    // Only the index travels, so the item must be found in this peer's list first. The null result
    // here does not mean failure: the object is created later by the host, if it accepts.
    if (!HostOrSingle()) {
        int index = itemsData ? itemsData->IndexOf(item) : -1;
        if (index < 0) {
            Log::Warning("Spawn menu: item '" + item.Name + "' is not in the menu's list");
            return nullptr;
        }
        if (Networking* net = Networking::instance.get()) net->SpawnClientItem_ServerRpc(*pos, index);
        return nullptr;
    }
    if (!item.Template) {
        Log::Warning("Spawn menu: item '" + item.Name + "' has no template");
        return nullptr;
    }
    // Created where it goes, so that clients get their copy in place.
    SceneObject* o = Instantiate(*item.Template, *pos, item.Template->Root() ? item.Template->Root()->transform()->rotation()
                                                                            : Quaternion::identity);
    if (!o) return nullptr;
    if (Hosting())
        if (auto* no = o->GetComponent<NetworkObject>(); no && !no->IsSpawned()) {
            // The path is filled in before Spawn, so the object already carries it when it goes on
            // the network; a path set in the template itself is kept.
            if (no->TemplatePath.empty()) no->TemplatePath = item.Template->path;
            no->Spawn();
        }
    // In single player clnt is unused. Otherwise the indexing creates the player's list at the
    // first spawn.
    if (Networking::RunningSingleplayer) undoList.emplace_back(o);
    else UndoLists[clnt].emplace_back(o);
    return o;
}

void SpawnMenu::SpawnClientItem(const Vector3& pos, int32_t id, uint64_t sender) {
    if (!Hosting()) return;
    const std::string who = "Spawn request from client " + std::to_string(sender);
    // The number comes from another peer, so it is checked before it indexes the list: with 10
    // items, 0 to 9 pass, and -1 or 10 is logged and earns a strike.
    if (!itemsData || id < 0 || static_cast<size_t>(id) >= itemsData->Items.size()) {
        Log::Warning(who + " for item " + std::to_string(id) + " dropped: the menu has " +
                     std::to_string(itemsData ? itemsData->Items.size() : 0) + " items");
        if (NetworkManager* nm = NetworkManager::Singleton) nm->Strike(sender, "refused spawn request");
        return;
    }
    // No real menu asks for these: they count against the client like other bad input.
    if (!ClientReach::WithinReach(sender, pos, kPlaceReach + ClientReach::kSlack, "Spawn")) {
        if (NetworkManager* nm = NetworkManager::Singleton) nm->Strike(sender, "refused spawn request");
        return;
    }
    auto& list = UndoLists[sender];
    // Destroyed objects must not count towards the limit: 64 entries of which 3 are gone leave 61,
    // and the request passes.
    DropDestroyed(list);
    // Reaching the limit is ordinary play, so unlike the refusals above it brings no strike.
    if (list.size() >= kMaxObjectsPerClient) {
        Log::Warning(who + " dropped: it has " + std::to_string(kMaxObjectsPerClient) + " spawned objects standing");
        return;
    }
    SpawnItem(itemsData->Items[static_cast<size_t>(id)], pos, sender);
}

void SpawnMenu::Undo() {
    if (!Networking::RunningSingleplayer) {
        // The host takes this way too, so that UndoFor picks the list by the sender's id for
        // everyone.
        Undo_ServerRpc();
        return;
    }
    UndoNewest(undoList);
}

void SpawnMenu::UndoFor(const ServerRpcParams& params) {
    if (!Hosting()) return;
    // Uses find rather than indexing, so a client that has spawned nothing does not get an empty
    // list.
    auto it = UndoLists.find(params.SenderClientId);
    if (it == UndoLists.end()) return;
    UndoNewest(it->second);
}

void SpawnMenu::Cleanup() {
    if (Networking::RunningSingleplayer) {
        RemoveAll(undoList);
        return;
    }
    if (!Hosting()) {
        Log::Warning("Spawn menu: cleanup is the host's; ignored on a client");
        return;
    }
    // Empties every player's list, the host's own included; the map keeps its keys.
    for (auto& [client, list] : UndoLists) RemoveAll(list);
}
