// A fire on flammable structures: on the host it ticks, renews itself while it finds fuel, burns holes and spreads.
#pragma once

#include <vector>

#include "platform/core/Vector3.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Transform;

class Fire final : public Behaviour {
public:
    // The fires burning on this peer, used to keep fires from crowding together. Emptied whenever any fire is
    // removed; later fires are added as they are lit.
    static thread_local std::vector<Ref<Transform>> fireBalls;

    // Most fires the host keeps burning at once. Each stands at the centre of a structure or where flames hit,
    // so this lets the two wooden houses next to each other in Town burn whole (about 20 structures each) while
    // a street of wood cannot grow fires, particles and network objects without end.
    static constexpr int kMaxFires = 48;

    float LifeTimeLeft = 0;  // seconds until the fire goes out unless renewed

    // True when a burning fire lies strictly closer than a third of the fire radius to `point`.
    static bool HasFireNearby(const Transform* point);
    static constexpr float FireRadius() { return 1.25f; }
    void ResetLifeTime();
    void DestroyFire();

    // Lights a fire from "Effects/Fire" at `point` (the host's or single player's call). None when a fire already
    // burns within a third of the fire radius of it, when the cap is reached (logged once until a fire goes out)
    // or when the template is missing.
    static SceneObject* Create(const Vector3& point);
    // Fires with their life cycle running on this peer.
    static int Burning();

private:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    Coroutine LifeCycle();
    void Tick(std::vector<Ref<SceneObject>>& collected);
    bool Running() const { return running; }

    bool running = false;  // this copy runs the fire's logic (host or single player)
};
