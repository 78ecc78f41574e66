// Synchronises a moving object's world pose: the authority sends it 20-30 times a second, on the network tick's
// frames, unreliable and sequenced; receivers interpolate a little behind the newest pose.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/core/Quaternion.h"
#include "platform/core/RateLimit.h"
#include "platform/core/Vector3.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/PoseWire.h"

class NetworkTransform : public NetworkBehaviour {
public:
    bool OwnerAuthoritative = false;  // false: the server moves it
    float SendRate = 25;               // poses a second, clamped to 20..30; never more than the network tick's
    float InterpolationDelay = 0.1f;   // seconds behind the newest pose; 0 snaps

    bool HasAuthority() const;
    // A pose from the wire; false when it comes from a peer without authority.
    bool ReceivePose(const PoseRecord& pose, uint64_t sender);
    // Poses taken from the network so far (statistics).
    uint64_t PosesTaken() const { return posesTaken; }

protected:
    void LateUpdate() override;
    void OnNetworkSpawn() override;
    void OnGainedOwnership() override;

private:
    struct Pose {
        double time;
        Vector3 position;
        Quaternion rotation;
    };
    std::deque<Pose> poses;
    uint16_t sendSequence = 0;
    uint16_t lastSequence = 0;
    bool haveSequence = false;
    uint64_t sequenceAuthor = 0;  // whose count lastSequence is
    double nextSend = 0;
    double lastSend = -1e9;
    uint64_t sentVersion = ~0ull;
    // Host: an owner's poses taken and forwarded at most at the highest send rate; a flood's extras are dropped.
    RateLimit ownerPoses{30, 3};
    uint64_t posesTaken = 0;
    bool warnedUnsendable = false;

    void SendPose();
    void Interpolate();
    bool SentBeforeOwnerChanged(uint64_t sender) const;
};
