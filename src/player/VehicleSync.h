// Shares a vehicle's motion in a network game: the peer whose player drives it owns it and simulates it (its
// NetworkTransform sends the pose); everyone else holds it kinematic and follows. Idle vehicles are the host's.
#pragma once

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"

class Vehicle;

class VehicleSync final : public NetworkBehaviour {
public:
    using Self = VehicleSync;

    ServerRpc<> DriveVehicle_ServerRpc{this, "DriveVehicle_ServerRpc", &Self::OnDriveRequest, RequireOwnership::No};
    ServerRpc<> LeaveVehicle_ServerRpc{this, "LeaveVehicle_ServerRpc", &Self::OnLeaveRequest, RequireOwnership::No};

protected:
    void Update() override;

private:
    bool driving = false;  // this peer's player was in the vehicle last frame
    void OnDriveRequest(const ServerRpcParams& params);
    void OnLeaveRequest(const ServerRpcParams& params);
};
