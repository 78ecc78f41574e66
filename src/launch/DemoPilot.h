// Plays a Demolition game by itself for about a minute: walks down the street, turns to the houses on either side,
// fires every weapon at their walls, reloads and switches weapons, then prints a summary of the run and quits.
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
    static constexpr float kSiegeDuration = 150;  // a siege needs its countdown and the operators' walk in

    // The next map scene that loads gets a pilot.
    static void Arm();

    float duration = kDuration;
    int legs = 0;           // stops along the street where a weapon was used
    int shotsFired = 0;     // frames on which a shot started (see onShot)
    int reloads = 0;
    int weaponSwitches = 0;
    int mostOperators = 0;  // operators on this peer at once (a joined client spawns none itself)

    std::string Summary() const;
    // The siege's own lines: operators, breaches, the crate and the navigation figures; empty outside Siege.
    std::string SiegeSummary() const;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    FrameStats stats;
    long long startCreated = 0, startDeleted = 0;
    float played = 0;
    float walkedIn = 0;  // seconds walked towards the last target
    bool finished = false;
    bool siege = false;
    uint64_t shotSubscription = 0;
    Vector3 routeAxis = Vector3(1, 0, 0);  // the way along the map: from the nearest spawn point to the farthest

    Coroutine Route();
    // Siege: stay by the crate and take on the nearest operator with the hammer.
    Coroutine Defend();
    // Siege: every ten seconds, a log line per operator saying what it does and where.
    Coroutine ReportOperators();
    Coroutine Walk(KeyCode key, float seconds);
    Coroutine CloseIn(float reach, float maxSeconds);
    void ChooseRouteAxis();
    void Finish();
};
