/*
 * Adds up frame time and, once it reaches the limit, hides or destroys the object; clients leave
 * networked objects to the host.
 */
#include "structures/DestroyTimer.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
const auto reg = ComponentType<DestroyTimer>("DestroyTimer")
                     .Field("seconds", &DestroyTimer::seconds)
                     .Field("Disable", &DestroyTimer::Disable);
}

void DestroyTimer::Awake() { networkIdentity = GetComponent<NetworkObject>(); }

void DestroyTimer::Update() {
    // The host removes networked objects for everyone.
    if (networkIdentity) {
        NetworkManager* net = NetworkManager::Singleton;
        if (net && !net->IsHost()) return;
    }
    if (seconds == -1) {
        Destroy(this);
        return;
    }
    // With seconds 5, the frame that lifts elapsed to 5 still returns; expiry comes at the next
    // update.
    if (seconds > elapsed) {
        elapsed += Time::deltaTime;
        return;
    }
    // Time keeps counting while paused; only the expiry waits for Resume.
    if (paused) return;
    if (Disable) {
        gameObject()->SetActive(false);
        elapsed = 0;
    } else {
        Destroy(gameObject());
    }
}
