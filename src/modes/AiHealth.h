// How much an operator takes: the host counts the hits on its damage receiver, and at none left every peer
// drops a ragdoll where it stood and the operator goes.
#pragma once

#include <memory>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/RaycastHit.h"

class Collider;
class Template;

class AiHealth final : public NetworkBehaviour {
public:
    using Self = AiHealth;

    float Health = 6;                    // one point per hit, more for wide blasts
    float RadiusDamage = 3;              // extra points per metre of a hit's damage radius
    std::shared_ptr<Template> Ragdoll;   // dropped on every peer

    void Damaged(const RaycastHit& hit, float radius, float force, Collider* collider);
    ClientRpc<Vector3, Quaternion> Died_ClientRpc{this, "Died_ClientRpc", &Self::OnDied};
    bool Dead() const { return dead; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnDied(const Vector3& position, const Quaternion& rotation);

    uint64_t damageHandler = 0;
    bool dead = false;
};
