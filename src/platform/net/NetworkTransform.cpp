#include "platform/net/NetworkTransform.h"

#include <algorithm>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace {
static const auto reg = ComponentType<NetworkTransform>("NetworkTransform")
                            .Field("OwnerAuthoritative", &NetworkTransform::OwnerAuthoritative)
                            .Field("SendRate", &NetworkTransform::SendRate)
                            .Field("InterpolationDelay", &NetworkTransform::InterpolationDelay);
constexpr size_t kMaxPoses = 32;
constexpr double kKeepAliveSeconds = 1.0;  // a still object is re-sent now and then: the channel may lose poses
constexpr uint16_t kSequenceLead = 100;    // five seconds of poses
}  // namespace

bool NetworkTransform::HasAuthority() const {
    if (!IsSpawned()) return false;
    return OwnerAuthoritative ? IsOwner() : IsServer();
}

void NetworkTransform::OnNetworkSpawn() {
    poses.clear();
    haveSequence = false;
    sentVersion = ~0ull;
}

void NetworkTransform::OnGainedOwnership() {
    // Go on from the last driver's count, well past its poses still on their way, so that every peer takes this
    // peer's poses as the newer ones, also a peer that saw the last driver's final pose after the handover.
    if (haveSequence) sendSequence = static_cast<uint16_t>(lastSequence + kSequenceLead);
}

void NetworkTransform::LateUpdate() {
    if (!IsSpawned()) return;
    if (HasAuthority()) SendPose();
    else Interpolate();
}

void NetworkTransform::SendPose() {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm) return;
    // A pose is taken on the frames that send, so it leaves as fresh as it was read and poses stay evenly spaced;
    // within a quarter tick of its time counts as due, as the tick itself does.
    if (!nm->Tick().SendsThisFrame()) return;
    double now = Time::realtimeSinceStartupAsDouble;
    if (now + 0.25 * nm->Tick().Period() < nextSend) return;
    uint64_t version = transform()->worldVersion();
    if (version == sentVersion && now - lastSend < kKeepAliveSeconds) return;
    float rate = std::clamp(SendRate, 20.0f, 30.0f);
    nextSend = now + 1.0 / rate;
    lastSend = now;
    sentVersion = version;
    PoseRecord pose{NetworkObjectId(), BehaviourIndex(), ++sendSequence, transform()->position(), transform()->rotation()};
    if (!PoseWire::Sendable(pose.position, pose.rotation)) {
        // Kept here and not sent: receivers keep the last good pose.
        if (!warnedUnsendable) Log::Warning("A pose that is not finite or far off the map is not sent", gameObject());
        warnedUnsendable = true;
        return;
    }
    if (nm->IsServer())
        nm->SendPoseToAllClients(pose, OwnerAuthoritative ? OwnerClientId() : NetworkManager::ServerClientId);
    else
        nm->SendPoseToServer(pose);
}

bool NetworkTransform::ReceivePose(const PoseRecord& pose, uint64_t sender) {
    NetworkManager* nm = NetworkManager::Singleton;
    if (nm->IsServer() && (!OwnerAuthoritative || sender != OwnerClientId())) return SentBeforeOwnerChanged(sender);
    if (HasAuthority()) return true;  // our own pose echoed back: nothing to do
    if (nm->IsServer() && !ownerPoses.Take(Time::realtimeSinceStartupAsDouble)) return true;  // faster than sent
    // Each authority numbers its poses on its own: a new driver's count says nothing against the last one's.
    const uint64_t author = OwnerAuthoritative ? OwnerClientId() : NetworkManager::ServerClientId;
    if (author != sequenceAuthor) haveSequence = false;
    sequenceAuthor = author;
    if (haveSequence && static_cast<int16_t>(pose.sequence - lastSequence) <= 0) return true;  // late: superseded
    bool successor = haveSequence && pose.sequence == static_cast<uint16_t>(lastSequence + 1);
    haveSequence = true;
    lastSequence = pose.sequence;
    // Poses leave on the sender's network ticks, one tick apart; a relay through the host may hold one back a tick
    // and let the next catch up with it. A direct successor keeps that spacing, within a tick of its arrival, so
    // such jitter does not make the body stall and jump.
    double at = Time::realtimeSinceStartupAsDouble;
    const double period = nm->Tick().Period();
    if (successor && !poses.empty()) at = std::clamp(poses.back().time + period, at - period, at + period);
    poses.push_back({at, pose.position, pose.rotation});
    ++posesTaken;
    while (poses.size() > kMaxPoses) poses.pop_front();
    // The host forwards the owner's pose to everyone else, unchanged.
    if (nm->IsServer()) nm->SendPoseToAllClients(pose, OwnerClientId());
    return true;
}

// A pose from the owner before last, sent before it heard that it no longer owns the object (a driver leaving a
// car): honest, and dropped. Any other sender without authority is not.
bool NetworkTransform::SentBeforeOwnerChanged(uint64_t sender) const {
    const NetworkObject* o = GetNetworkObject();
    return OwnerAuthoritative && o && sender == o->PreviousOwnerClientId() && sender != o->OwnerClientId() &&
           NetworkManager::Now() - o->OwnerChangedAt() < NetworkManager::kInFlightGraceSeconds;
}

void NetworkTransform::Interpolate() {
    if (poses.empty()) return;
    double renderTime = Time::realtimeSinceStartupAsDouble - std::max(0.0f, InterpolationDelay);
    while (poses.size() > 2 && poses[1].time <= renderTime) poses.pop_front();
    const Pose& a = poses.front();
    if (poses.size() == 1 || renderTime <= a.time) {
        if (poses.size() == 1 || InterpolationDelay <= 0) {
            const Pose& last = poses.back();
            transform()->SetPositionAndRotation(last.position, last.rotation);
        } else {
            transform()->SetPositionAndRotation(a.position, a.rotation);
        }
        return;
    }
    const Pose& b = poses[1];
    double span = b.time - a.time;
    float t = span > 1e-9 ? static_cast<float>(std::clamp((renderTime - a.time) / span, 0.0, 1.0)) : 1.0f;
    transform()->SetPositionAndRotation(Vector3::Lerp(a.position, b.position, t), Quaternion::Slerp(a.rotation, b.rotation, t));
}
