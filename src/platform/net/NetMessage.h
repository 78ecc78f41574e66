// Message kinds on the wire: every message is one transport packet starting with one of these bytes.
#pragma once

#include <cstdint>

enum class NetMessage : uint8_t {
    ConnectionRequest = 1,   // client -> server: blob payload; the first and only message of a pending client
    ConnectionApproved = 2,  // server -> client: client id, network scene name, host information
    Spawn = 3,               // server -> client: one object with its state
    Despawn = 4,             // server -> client: object id
    ServerRpc = 5,           // client -> server: object id, behaviour index, 16-bit name hash, arguments
    ClientRpc = 6,           // server -> client: same layout
    VariableDelta = 7,       // both ways: object id, behaviour index, variable index, change
    SceneLoad = 8,           // server -> client: scene name, sequence
    SceneLoaded = 9,         // client -> server: sequence
    TransformState = 10,     // both ways, unreliable: object id, behaviour index, sequence, pose
    OwnershipChange = 11,    // server -> client: object id, new owner
    SceneObjectGone = 12,    // server -> joining client: hash of a scene-placed object the host has destroyed
};
