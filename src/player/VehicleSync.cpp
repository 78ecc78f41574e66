/*
 * Turns the local player's getting in or out into ownership requests, which the server grants or
 * refuses, and keeps the rigidbody kinematic wherever this peer is not the owner.
 */
#include "player/VehicleSync.h"

#include <string>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/SceneObject.h"
#include "player/Vehicle.h"

namespace {
const auto reg = ComponentType<VehicleSync>("VehicleSync");
}

void VehicleSync::Update() {
    if (!IsSpawned()) return;
    Vehicle* v = GetComponent<Vehicle>();
    const bool now = v && v->DrivenLocally();
    // Acts on a change only, so a request goes out once and not every frame.
    if (now != driving) {
        driving = now;
        // The host owns every vehicle nobody else drives, so it never needs to ask.
        if (!IsServer()) {
            if (now) DriveVehicle_ServerRpc();
            else LeaveVehicle_ServerRpc();
        }
    }
    // Follows the ownership actually held, not the request: a client's body stays kinematic until
    // the grant arrives.
    if (Rigidbody* rb = GetComponent<Rigidbody>(); rb && rb->isKinematic == IsOwner()) rb->SetKinematic(!IsOwner());
}

void VehicleSync::OnDriveRequest(const ServerRpcParams& params) {
    NetworkObject* no = GetNetworkObject();
    if (!IsServer() || !no) return;
    const uint64_t sender = params.SenderClientId;
    // Only ownership by another client refuses the request; a vehicle the server owns is handed
    // over.
    if (no->OwnerClientId() != NetworkManager::ServerClientId && no->OwnerClientId() != sender) {
        Log::Warning("Vehicle: client " + std::to_string(sender) + " asked to drive a vehicle client " +
                         std::to_string(no->OwnerClientId()) + " drives; refused",
                     gameObject());
        return;
    }
    if (no->OwnerClientId() != sender) no->ChangeOwnership(sender);
}

void VehicleSync::OnLeaveRequest(const ServerRpcParams& params) {
    NetworkObject* no = GetNetworkObject();
    if (!IsServer() || !no) return;
    // A leave request from a client that is not the owner, such as one refused earlier, changes
    // nothing.
    if (no->OwnerClientId() == params.SenderClientId) no->ChangeOwnership(NetworkManager::ServerClientId);
}
