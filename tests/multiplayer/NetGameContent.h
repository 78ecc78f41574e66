// Small stand-ins for the game's network templates (body, network game, mode manager) and peer helpers.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/NetworkManager.h"
#include "player/NetworkPlayer.h"
#include "support/PeerGroup.h"

// A player body: NetworkObject, NetworkPlayer, Damagable, a character child, a "Pistol" and a "Knife" model
// (the knife shows no muzzle flash), muzzle flash, blood and flame systems, and a name plate with a text.
nlohmann::json NetBodyJson();

// Registers "Test/NetBody" (the player template), "Network/Networking" and "Test/Gamemode" on a manager.
void AddNetGamePrefabs(NetworkManager& manager);

// Multiplayer peers: approval through Networking, the test templates, the player name of each peer.
PeerGroup::Setup MultiplayerSetup();

// Host only: spawns the network-game object kept across scenes, as the lobby does.
void SpawnNetworkGame();

// The body of a client id on this peer; null when it has not arrived.
NetworkPlayer* FindBody(uint64_t owner);

// "peer1@@0" style payload for a peer's name.
std::string PeerName(int peer);
