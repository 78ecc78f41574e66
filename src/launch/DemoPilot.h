// Plays a Demolition game by itself for about a minute: walks from structure to structure, fires every weapon at
// them, reloads and switches weapons, then prints a summary of the run and quits.
#pragma once

#include <string>
#include <vector>

#include "launch/FrameStats.h"
#include "platform/core/Vector3.h"
#include "platform/input/KeyCode.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"

class Scene;
class SceneObject;

class DemoPilot final : public Behaviour {
public:
    static constexpr float kDuration = 60;  // seconds of play before the summary

    // The next map scene that loads gets a pilot.
    static void Arm();

    float duration = kDuration;
    int legs = 0;           // structures walked to and shot at
    int shotsFired = 0;     // frames on which a shot started (see onShot)
    int reloads = 0;
    int weaponSwitches = 0;

    std::string Summary() const;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    FrameStats stats;
    long long startCreated = 0, startDeleted = 0;
    float played = 0;
    bool finished = false;
    std::vector<const SceneObject*> visited;
    uint64_t shotSubscription = 0;

    Coroutine Route();
    Coroutine TurnTowards(Vector3 point, float seconds);
    Coroutine WalkTowards(Vector3 point, float stopDistance, float maxSeconds);
    Coroutine FireFor(float seconds);
    SceneObject* NextTarget() const;
    void Key(KeyCode key, bool down);
    void Finish();
};
