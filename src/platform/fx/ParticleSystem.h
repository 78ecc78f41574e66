// CPU particles: emission by rate and bursts from a sphere or cone, lifetime, speed, size and colour ranges, gravity.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Component.h"

enum class ParticleShape { Sphere = 0, Cone = 1 };
enum class ParticleSimulationSpace { Local = 0, World = 1 };
// What happens once a stopped or finished system has no particles left.
enum class ParticleStopAction { None = 0, Disable = 1, Destroy = 2 };

// One live particle, in world space, as the renderer draws it (a camera-facing quad).
struct Particle {
    Vector3 position;
    Vector3 velocity;   // metres per second, in the simulation space
    Vector3 localPosition;  // in the system's space when it simulates locally
    float size = 1;     // metres
    Color color = Color::white;
    float startSize = 1;
    Color startColor = Color::white;
    float age = 0;      // seconds
    float lifetime = 1; // seconds
};

class ParticleSystem final : public Component {
public:
    float duration = 5;                 // seconds of one emission cycle
    bool looping = true;
    bool playOnAwake = true;            // plays whenever the system becomes enabled and active
    float rateOverTime = 10;            // particles per second
    std::vector<Vector2> bursts;        // (seconds into the cycle, count)
    Vector2 startLifetime{5, 5};        // (min, max) seconds
    Vector2 startSpeed{5, 5};           // (min, max) metres per second
    Vector2 startSize{1, 1};            // (min, max) metres
    Color startColor = Color::white;
    Color startColor2 = Color::white;   // with randomColor, each particle draws a colour between the two
    bool randomColor = false;
    Color endColor = Color::white;      // multiplies the colour towards the end of a particle's life
    float endSize = 1;                  // size multiplier at the end of a particle's life
    float gravityModifier = 0;          // times 9.81 m/s² downwards
    float drag = 0;                     // fraction of velocity lost per second
    ParticleShape shape = ParticleShape::Cone;
    float shapeRadius = 1;              // metres: the sphere, or the cone's base disc
    float coneAngle = 25;               // degrees from the system's forward axis
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::World;
    int maxParticles = 1000;
    bool emissionEnabled = true;        // off: no new particles; live ones play out
    ParticleStopAction stopAction = ParticleStopAction::None;
    uint32_t randomSeed = 0;            // 0: a different sequence per system

    // Starts (or resumes) emission from the start of a cycle, with the child systems by default.
    void Play(bool withChildren = true);
    // Stops emitting; live particles play out unless `clear`.
    void Stop(bool withChildren = true, bool clear = false);
    void Clear(bool withChildren = true);
    // Emits `count` particles at once, playing or not.
    void Emit(int count);

    bool isPlaying() const { return playing; }
    bool isStopped() const { return !playing && particles.empty(); }
    bool isEmitting() const;
    // Emitting, or particles still alive (in the children too by default).
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(particles.size()); }
    float time() const { return cycleTime; }  // seconds into the current cycle

    // World-space particles for drawing; read after the particle service's step in the frame's render phase.
    const std::vector<Particle>& Particles() const { return particles; }

    // The service calls this once per frame with the frame's scaled time.
    void Simulate(float seconds);

    static constexpr int kMaxParticlesCap = 100000;
    static constexpr float kGravity = 9.81f;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    std::vector<Particle> particles;
    bool playing = false;
    float cycleTime = 0;
    float emitCarry = 0;
    uint64_t rng = 0;
    bool registered = false;
    bool stopActionPending = false;  // played since the stop action last ran
    bool startPending = false;       // the cycle's bursts at time 0 are still to go out

    float NextFloat();  // [0, 1]
    float RangeOf(const Vector2& range);
    Vector3 InsideUnitSphere();
    void SpawnOne();
    void EmitBurstsBetween(float from, float to);
    void Register(bool on);
    void RunStopAction();
    void FinishIfStopped();
    std::vector<ParticleSystem*> Family(bool withChildren);
};
