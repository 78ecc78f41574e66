/*
 * Implements the body that the network tests replicate, and builds its templates from JSON for a
 * peer's manager. On spawn the body starts recording what changes, and tests read those records
 * later. FindTestPlayer looks only in the current peer's engine, so its answer depends on where it
 * is called.
 */
#include "NetTestPlayer.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

namespace {
// Runs during static initialisation and ties the type name in the JSON documents to the class.
static const auto reg = ComponentType<NetTestPlayer>("NetTestPlayer");
}

void NetTestPlayer::OnNetworkSpawn() {
    ++spawnCalls;
    // Read before the callbacks are attached, so it keeps the value the body spawned with, and
    // healthChanges holds only later changes.
    healthAtSpawn = Health.Value();
    Health.OnValueChanged.Add([this](int a, int b) { healthChanges.push_back({a, b}); });
    Weapon.OnValueChanged.Add([this](const std::string&, const std::string& b) { weaponChanges.push_back(b); });
    Items.OnListChanged.Add([this](const NetworkListEvent<int>& e) { itemEvents.push_back(e); });
}

void AddNetTestTemplates(NetworkManager& manager) {
    std::string error;
    nlohmann::json doc = {{"name", "Player"},
                          {"components", {{{"type", "NetworkObject"}}, {{"type", "NetTestPlayer"}}}},
                          {"children", {{{"name", "Body"}}}}};
    auto tpl = SceneLoader::LoadTemplateFromJson(doc, "Test/Player", error);
    manager.AddNetworkTemplate("Test/Player", tpl);
    nlohmann::json mover = {{"name", "Mover"},
                            {"components", {{{"type", "NetworkObject"}}, {{"type", "NetworkTransform"}, {"InterpolationDelay", 0}}}}};
    manager.AddNetworkTemplate("Test/Mover", SceneLoader::LoadTemplateFromJson(mover, "Test/Mover", error));
    manager.PlayerTemplate = "Test/Player";
}

void AddOwnedMoverTemplate(NetworkManager& manager) {
    std::string error;
    // Unlike Test/Mover, its owner has authority over the pose. PlayerTemplate stays as it was.
    nlohmann::json mover = {{"name", "OwnedMover"},
                            {"components",
                             {{{"type", "NetworkObject"}},
                              {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}, {"InterpolationDelay", 0}}}}};
    manager.AddNetworkTemplate("Test/OwnedMover", SceneLoader::LoadTemplateFromJson(mover, "Test/OwnedMover", error));
}

NetTestPlayer* FindTestPlayer(uint64_t owner) {
    // A client can own other spawned bodies made from the same template, so ownership alone would
    // not single out its player.
    for (NetTestPlayer* p : Engine::current()->FindObjectsOfType<NetTestPlayer>(true))
        if (p->IsSpawned() && p->OwnerClientId() == owner && p->GetNetworkObject()->IsPlayerObject()) return p;
    return nullptr;
}
